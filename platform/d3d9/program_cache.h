// Linked GL programs kept on disk as the driver's own binaries, so that a program started again
// skips compiling and linking its shaders (on a software renderer a good part of its start-up).
// An entry's key is the driver's identity and both sources; the binary carries a checksum, and
// one the driver refuses (a damaged file, or a driver updated since) is removed, and the program
// linked from its sources and stored again.
#pragma once

#include <string>

#include <epoxy/gl.h>

namespace d3d9impl {

// The program the driver loads from the binary kept for these sources, or 0 (none kept, refused,
// or the driver keeps no binaries).
GLuint LoadProgramBinary(const std::string& vertex, const std::string& pixel);

// Keeps the binary of the program linked from these sources; failures only cost the next run time.
void StoreProgramBinary(const std::string& vertex, const std::string& pixel, GLuint program);

// Counts a program linked from its sources (for d3d9sim::ProgramCacheStats).
void CountProgramLinked();

} // namespace d3d9impl
