// Linked GL programs kept on disk as the driver's own binaries, so that a program started again
// skips compiling and linking its shaders (on a software renderer a good part of its start-up).
// An entry's key is the driver's identity and both sources; the binary carries a checksum, and
// one the driver refuses (a damaged file, or a driver updated since) is removed, and the program
// linked from its sources and stored again.
#pragma once

#include <string>

#include <epoxy/gl.h>

namespace d3d9impl {

// The program linked from GLSL sources, or 0 with the reason in `log`: loaded from the binary
// kept from an earlier link of the same sources when there is one, else compiled and linked and
// its binary kept. Every program the device and its helpers draw with is made here, so that a
// run that finds all of them kept never starts the GLSL compiler.
GLuint LinkProgram(const std::string& vertex, const std::string& pixel, std::string* log);

} // namespace d3d9impl
