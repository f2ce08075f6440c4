// Files that only save time: entries kept under a key in a folder of the user's cache, each one
// holding the key itself (so a collision of the hashed file name is a miss, never a wrong answer)
// and a payload. Entries are written to a temporary file and renamed into place, so a reader never
// sees half of one, even with several processes at work; failures to read or write are misses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32sim {

// $XDG_CACHE_HOME/vela/<name>, else ~/.cache/vela/<name>; empty when the environment names no
// usable folder (relative values are ignored, as the base directory rules say).
std::string CacheFolder(const char* name);

enum class ECacheRead { kMiss, kHit, kDamaged };

// The payload stored under the key in the folder, refused unread when the file holds more than
// maxPayload bytes after the key. kDamaged for a file that is not an entry of this magic or holds
// another key; the caller removes it (RemoveCacheEntry) if the payload is no use either.
ECacheRead ReadCacheEntry(const std::string& folder, const char (&magic)[8], const std::string& key,
                          size_t maxPayload, std::vector<uint8_t>* payload);

// Writes the entry; false when it could not be written (nothing is left behind then).
bool WriteCacheEntry(const std::string& folder, const char (&magic)[8], const std::string& key,
                     const void* payload, size_t size);

void RemoveCacheEntry(const std::string& folder, const std::string& key);

// FNV-1a, 64 bits.
uint64_t CacheHash(const void* data, size_t size);

} // namespace win32sim
