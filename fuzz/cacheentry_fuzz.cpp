// Feeds arbitrary bytes to the reader of the cache's entry files, as a damaged or planted file in
// the user's cache folder would reach it: the bytes become the file of a fixed key, and whatever
// the reader accepts must hold that key's payload within the size asked for. Any crash, sanitizer
// report, hang or oversized allocation is a fault.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_cache.h"

namespace {

constexpr char kMagic[8] = {'V', 'F', 'U', 'Z', 'Z', 'E', 'N', '1'};
const std::string kKey = "key";
constexpr size_t kMaxPayload = 1 << 16;

struct SFolder {
  std::string folder;
  std::string file;  // the entry file of kKey
  SFolder() {
    char name[] = "/tmp/vela-fuzz-cache-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = name;
    // The reader's own writer names the file; it is then overwritten with each input.
    if (!win32sim::WriteCacheEntry(folder, kMagic, kKey, "x", 1)) std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) file = entry.path().string();
    if (file.empty()) std::abort();
  }
  ~SFolder() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SFolder s_Folder;
  FILE* file = std::fopen(s_Folder.file.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  std::vector<uint8_t> payload;
  const win32sim::ECacheRead read = win32sim::ReadCacheEntry(s_Folder.folder, kMagic, kKey, kMaxPayload, &payload);
  if (read == win32sim::ECacheRead::kHit) {
    // Only a whole entry of this key is a hit: its payload is what follows the key.
    const size_t header = 8 + 4 + kKey.size() + 4;
    if (size != header + payload.size() || payload.size() > kMaxPayload) std::abort();
  } else if (!payload.empty()) {
    std::abort();
  }
  // A missing file is a miss, never anything else.
  if (size == 0 && read == win32sim::ECacheRead::kHit) std::abort();
  return 0;
}
