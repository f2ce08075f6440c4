#include "inc.hlsl"
#define SQ(x) ((x) * (x))
#define CAT(a, b) a##b
#define STR(x) #x
#if defined(DEFINED) && DEFINED + 1 == 2
float4x4 CAT(World, Matrix);
#elif 0
#error never
#else
float4x4 Other;
#endif
float4 main(float4 p : POSITION) : POSITION {
  return mul(SQ(p), WorldMatrix) + __LINE__;
}
%%
#pragma once
#ifndef INC
#define INC
float4 Twice(float4 x) { return x * 2.0; }
#endif
