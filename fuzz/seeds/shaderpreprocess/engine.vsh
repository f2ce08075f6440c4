// Untextured geometry. The position goes through the world matrix and then the view-projection
// matrix (row vectors, as the matrices are laid out). With normals the colour is lit by one
// directional light over an ambient floor; without them the normal reads zero and the colour is
// drawn as it is. Without vertex colours the colour reads white.

float4x4 WorldMatrix;
float4x4 ViewProjMatrix;

// The way the light travels (unit length): down, into the scene and to the right.
static const float3 kLightDirection = float3(0.3713907, -0.7427814, 0.5570860);
static const float kAmbient = 0.4;

struct SVertex {
  float3 position : POSITION;
  float3 normal : NORMAL;
  float4 colour : COLOR0;
};

struct SShaded {
  float4 position : POSITION;
  float4 colour : COLOR0;
};

SShaded main(SVertex input) {
  SShaded output;
  float4 world = mul(float4(input.position, 1.0), WorldMatrix);
  output.position = mul(world, ViewProjMatrix);
  float3 normal = mul(input.normal, (float3x3)WorldMatrix);
  float lengthSquared = dot(normal, normal);
  float diffuse = saturate(dot(normal * rsqrt(max(lengthSquared, 1e-12)), -kLightDirection));
  float light = lengthSquared > 1e-12 ? kAmbient + (1.0 - kAmbient) * diffuse : 1.0;
  output.colour = float4(input.colour.rgb * light, input.colour.a);
  return output;
}
