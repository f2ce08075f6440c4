#define M0 p
#define M1 (M0 + M0)
#define M2 (M1 + M1)
#define M3 (M2 + M2)
float4 main(float4 p : POSITION) : POSITION { return M3; }
