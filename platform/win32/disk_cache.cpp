// Entries of the user's cache folder.
#include "disk_cache.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace win32sim {

namespace {

namespace fs = std::filesystem;

// An entry: the magic, then the key and the payload, each after its 32-bit length.
constexpr size_t kHeaderBytes = 8 + 4;
// Keys hold sources, which the compilers read up to a few MB in all.
constexpr size_t kMaxKeyBytes = size_t(16) << 20;

// Names the file by the 64-bit hash of the key, as 16 hex digits followed by ".entry", which fits
// the 32-byte buffer. Distinct keys can share a file, and the stored key tells them apart.
std::string EntryPath(const std::string& folder, const std::string& key) {
  char name[32];
  std::snprintf(name, sizeof(name), "%016llx.entry",
                static_cast<unsigned long long>(CacheHash(key.data(), key.size())));
  return folder + "/" + name;
}

// Writes least significant byte first on any host. GetU32 reads the same order back.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char(uint8_t(v >> (8 * i))));
}

uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Learns the size by seeking to the end and refuses a file over maxBytes before reading anything.
// Every failure gives false, and an opened file is always closed.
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

std::string CacheFolder(const char* name) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vela/" + name;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/vela/" + name;
  return "";
}

uint64_t CacheHash(const void* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

ECacheRead ReadCacheEntry(const std::string& folder, const char (&magic)[8], const std::string& key,
                          size_t maxPayload, std::vector<uint8_t>* payload) {
  // An oversized key cannot match any entry that WriteCacheEntry would have written.
  if (folder.empty() || key.size() > kMaxKeyBytes) return ECacheRead::kMiss;
  std::vector<unsigned char> data;
  // The largest entry worth reading is the magic, the longest key, both length fields and
  // maxPayload. A larger file counts as a miss.
  if (!ReadFile(EntryPath(folder, key), kHeaderBytes + kMaxKeyBytes + 4 + maxPayload, &data))
    return ECacheRead::kMiss;
  // At least 12 bytes are needed so the key length at offset 8 can be read.
  bool sound = data.size() >= kHeaderBytes && std::memcmp(data.data(), magic, 8) == 0;
  size_t at = 8;
  if (sound) {
    const uint32_t keyBytes = GetU32(&data[at]);
    at += 4;
    // Checks that the key and the 4-byte payload length both fit before comparing the key. For key
    // "ab", at least 8 + 4 + 2 + 4 bytes are needed.
    sound = keyBytes == key.size() && data.size() - at >= size_t(keyBytes) + 4 &&
            std::memcmp(&data[at], key.data(), keyBytes) == 0;
    at += sound ? keyBytes : 0;
  }
  if (sound) {
    const uint32_t payloadBytes = GetU32(&data[at]);
    at += 4;
    // The payload must fill the rest of the file exactly. With key "ab" and a 3-byte payload, the
    // file is 21 bytes.
    sound = payloadBytes == data.size() - at && payloadBytes <= maxPayload;
  }
  if (!sound) return ECacheRead::kDamaged;
  payload->assign(data.begin() + long(at), data.end());
  return ECacheRead::kHit;
}

bool WriteCacheEntry(const std::string& folder, const char (&magic)[8], const std::string& key,
                     const void* payload, size_t size) {
  // Lengths are stored in 32 bits, hence the size limit.
  if (folder.empty() || key.size() > kMaxKeyBytes || size > UINT32_MAX) return false;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return false;

  std::string entry(magic, 8);
  PutU32(&entry, uint32_t(key.size()));
  entry += key;
  PutU32(&entry, uint32_t(size));
  entry.append(static_cast<const char*>(payload), size);

  // A name no other writer uses, in the same folder, so that the rename is atomic.
  static std::atomic<unsigned> gSerial{0};
  const std::string path = EntryPath(folder, key);
  // The process id and a per-process counter keep concurrent writers, across processes and
  // threads, from sharing one temporary file.
  const std::string temporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++gSerial);
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(entry.data(), 1, entry.size(), file) == entry.size();
  ok = std::fflush(file) == 0 && ok;
  // The bytes are flushed and synced before the rename, so a reader of the final name finds the
  // whole entry.
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) fs::rename(temporary, path, error);
  // Any failure removes the temporary file, so nothing is left behind.
  if (!ok || error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

void RemoveCacheEntry(const std::string& folder, const std::string& key) {
  if (folder.empty()) return;
  std::error_code error;
  // Errors such as a missing file are ignored.
  fs::remove(EntryPath(folder, key), error);
}

} // namespace win32sim
