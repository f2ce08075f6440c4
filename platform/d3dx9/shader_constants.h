// How the constant table puts values into float4 registers.
#pragma once

#include "d3dx9.h"
#include "shader_code.h"

namespace d3dximpl {

// The registers of the first element of a matrix constant holding `matrix`, as Direct3D lays them
// out: one register per column of the matrix (HLSL's default packing; its vectors multiply from
// the left, mul(v, M), so a D3DXMATRIX reads as it does on the CPU) or per row (`row_major`), the
// constant's own rows and columns of the matrix, components beyond them 0; int and bool constants
// hold their values' bits. `count` receives the number of registers. False for a constant that
// is not a matrix.
bool EncodeMatrix(const shadercode::SConstant& constant, const D3DXMATRIX& matrix, float registers[4][4], UINT* count);

} // namespace d3dximpl
