// The disk cache of compiled shaders.
#include "shader_cache.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "d3dx9sim.h"
#include "shader_code.h"

namespace d3dximpl {

namespace {

namespace fs = std::filesystem;

// An entry: the magic, then the key and the code buffer, each after its 32-bit length.
constexpr char kMagic[8] = {'V', 'S', 'H', 'C', 'A', 'C', 'H', '1'};
// Keys hold sources, which the compiler reads up to a few MB in all.
constexpr size_t kMaxKeyBytes = size_t(16) << 20;

d3dx9sim::SShaderCacheStats gStats;

uint64_t Hash(const std::string& key) {
  // FNV-1a: only picks the file; the key inside it decides.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string EntryPath(const std::string& folder, const std::string& key) {
  char name[32];
  std::snprintf(name, sizeof(name), "%016llx.shader", static_cast<unsigned long long>(Hash(key)));
  return folder + "/" + name;
}

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char(uint8_t(v >> (8 * i))));
}

uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadFile(const std::string& path, size_t maxBytes, std::vector<unsigned char>* data) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && size_t(size) <= maxBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    data->resize(size_t(size));
    ok = std::fread(data->data(), 1, data->size(), file) == data->size();
  }
  std::fclose(file);
  return ok;
}

} // namespace

std::string ShaderCacheFolder() {
  // Relative values are to be ignored, as the base directory rules say.
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vela/shaders";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/vela/shaders";
  return "";
}

bool LoadCachedShader(const std::string& key, std::vector<uint8_t>* code) {
  const std::string folder = ShaderCacheFolder();
  if (folder.empty() || key.size() > kMaxKeyBytes) return false;
  const std::string path = EntryPath(folder, key);
  std::vector<unsigned char> data;
  if (!ReadFile(path, sizeof(kMagic) + 8 + kMaxKeyBytes + shadercode::kMaxCodeBytes, &data)) return false;

  bool sound = data.size() >= sizeof(kMagic) + 8 && std::memcmp(data.data(), kMagic, sizeof(kMagic)) == 0;
  size_t at = sizeof(kMagic);
  if (sound) {
    const uint32_t keyBytes = GetU32(&data[at]);
    at += 4;
    sound = keyBytes == key.size() && data.size() - at >= size_t(keyBytes) + 4 &&
            std::memcmp(&data[at], key.data(), keyBytes) == 0;
    at += sound ? keyBytes : 0;
  }
  if (sound) {
    const uint32_t codeBytes = GetU32(&data[at]);
    at += 4;
    shadercode::SShaderCode parsed;
    sound = codeBytes == data.size() - at && shadercode::Parse(&data[at], codeBytes, &parsed);
  }
  if (!sound) {
    // Another source with the same hash, or damage: either way the entry is rewritten.
    ++gStats.rejected;
    std::error_code error;
    fs::remove(path, error);
    return false;
  }
  code->assign(data.begin() + long(at), data.end());
  ++gStats.loaded;
  return true;
}

void StoreCachedShader(const std::string& key, const std::vector<uint8_t>& code) {
  const std::string folder = ShaderCacheFolder();
  if (folder.empty() || key.size() > kMaxKeyBytes) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return;

  std::string entry(kMagic, sizeof(kMagic));
  PutU32(&entry, uint32_t(key.size()));
  entry += key;
  PutU32(&entry, uint32_t(code.size()));
  entry.append(reinterpret_cast<const char*>(code.data()), code.size());

  // A name no other writer uses, in the same folder, so that the rename is atomic.
  static std::atomic<unsigned> gSerial{0};
  const std::string path = EntryPath(folder, key);
  const std::string temporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++gSerial);
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return;
  bool ok = std::fwrite(entry.data(), 1, entry.size(), file) == entry.size();
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) fs::rename(temporary, path, error);
  if (!ok || error) {
    fs::remove(temporary, error);
    return;
  }
  ++gStats.stored;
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
