// Controls of the D3DX stand-in beyond the API, for tests.
#pragma once

namespace d3dx9sim {

// What D3DXCompileShaderFromFileA did with the disk cache of compiled shaders since the last reset
// (in this process): compiled from source, found in the cache, found there but refused as damaged
// or not for this source, and written to it.
struct SShaderCacheStats {
  unsigned compiled = 0;
  unsigned loaded = 0;
  unsigned rejected = 0;
  unsigned stored = 0;
};
SShaderCacheStats ShaderCacheStats();
void ResetShaderCacheStats();

} // namespace d3dx9sim
