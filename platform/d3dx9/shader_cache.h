// The disk cache of compiled shaders: code buffers kept under a key that holds everything the
// compilation depended on (compiler version, profile, entry point, flags and the preprocessed
// text, in which the source, every file it includes and the macros are already applied), so that
// only the first run of a shader pays for compiling it.
//
// Entries live in $XDG_CACHE_HOME/vela/shaders, else ~/.cache/vela/shaders, one file per key named
// by a hash of it. An entry holds the key itself, so a hash collision is a miss, never wrong code;
// its code buffer carries a checksum, and an entry that fails any check is deleted and rewritten.
// Entries are written to a temporary file and renamed into place, so a reader never sees half of
// one, even with several processes at work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d3dximpl {

// The cache folder; empty when the environment names none (no usable XDG_CACHE_HOME or HOME).
std::string ShaderCacheFolder();

// The code buffer stored under the key, checked with shadercode::Parse; false when there is none
// or it is refused.
bool LoadCachedShader(const std::string& key, std::vector<uint8_t>* code);

// Stores the code buffer under the key. The cache only saves time: failures are silent.
void StoreCachedShader(const std::string& key, const std::vector<uint8_t>& code);

// Counts a compilation from source (for d3dx9sim::ShaderCacheStats).
void CountShaderCompiled();

} // namespace d3dximpl
