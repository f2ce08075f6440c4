// The disk cache of compiled shaders.
#include "shader_cache.h"

#include "d3dx9sim.h"
#include "disk_cache.h"
#include "shader_code.h"

namespace d3dximpl {

namespace {

// The tag handed to every read and write of an entry in the cache folder, together with the key.
constexpr char kMagic[8] = {'V', 'S', 'H', 'C', 'A', 'C', 'H', '1'};

// Counters shared by the functions below; d3dx9sim::ShaderCacheStats returns a copy of them and
// ResetShaderCacheStats zeroes them.
d3dx9sim::SShaderCacheStats gStats;

} // namespace

std::string ShaderCacheFolder() {
  return win32sim::CacheFolder("shaders");
}

bool LoadCachedShader(const std::string& key, std::vector<uint8_t>* code) {
  const std::string folder = ShaderCacheFolder();
  std::vector<uint8_t> data;
  // The read is capped at shadercode::kMaxCodeBytes, the same bound the code buffer must meet to
  // be used.
  const win32sim::ECacheRead read = win32sim::ReadCacheEntry(folder, kMagic, key, shadercode::kMaxCodeBytes, &data);
  if (read == win32sim::ECacheRead::kMiss) return false;
  shadercode::SShaderCode parsed;
  if (read == win32sim::ECacheRead::kDamaged || !shadercode::Parse(data.data(), data.size(), &parsed)) {
    // Another source with the same hash, or damage: either way the entry is rewritten.
    ++gStats.rejected;
    win32sim::RemoveCacheEntry(folder, key);
    return false;
  }
  // Swapping hands over the read buffer without a copy; on every false return `code` is left as it
  // was.
  code->swap(data);
  ++gStats.loaded;
  return true;
}

void StoreCachedShader(const std::string& key, const std::vector<uint8_t>& code) {
  // Only a write that WriteCacheEntry reports as done is counted as stored.
  if (win32sim::WriteCacheEntry(ShaderCacheFolder(), kMagic, key, code.data(), code.size())) ++gStats.stored;
}

void CountShaderCompiled() {
  ++gStats.compiled;
}

} // namespace d3dximpl

d3dx9sim::SShaderCacheStats d3dx9sim::ShaderCacheStats() {
  return d3dximpl::gStats;
}

void d3dx9sim::ResetShaderCacheStats() {
  d3dximpl::gStats = SShaderCacheStats();
}
