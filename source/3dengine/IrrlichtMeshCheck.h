// Irrlicht's MD2 and Quake 3 level loaders trust the counts, offsets and indices in the file; a
// damaged or hostile file makes them read and write far outside their buffers. The back end
// reads those two formats through these checks first and refuses what does not hold together.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vel {

// True when the bytes are an MD2 model whose every count, offset and index stays inside the
// file and inside what Irrlicht's loader can hold.
bool IsSoundMD2(const uint8_t* pBytes, size_t iSize);

// True when the bytes are a Quake 3 level whose lumps lie inside the file and whose models,
// faces and mesh vertices point only at what the file holds.
bool IsSoundQuake3Level(const uint8_t* pBytes, size_t iSize);

} // namespace vel
