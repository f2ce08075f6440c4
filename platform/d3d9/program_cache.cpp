// The disk cache of linked programs.
#include "program_cache.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9sim.h"
#include "disk_cache.h"

namespace d3d9impl {

namespace {

constexpr char kMagic[8] = {'V', 'P', 'R', 'O', 'G', 'B', 'I', '1'};
// The payload: the binary's format and its checksum, then the binary. Real ones are tens of KB.
constexpr size_t kPrefixBytes = 4 + 8;
constexpr size_t kMaxBinaryBytes = size_t(16) << 20;

d3d9sim::SProgramCacheStats gStats;

std::string Text(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Everything the binary depends on: the driver that made it and both sources.
std::string Key(const std::string& vertex, const std::string& pixel) {
  std::string key = Text(GL_VENDOR) + '\n' + Text(GL_RENDERER) + '\n' + Text(GL_VERSION) + '\n';
  key += vertex;
  key += '\0';
  key += pixel;
  return key;
}

// Asked only of a context that knows program binaries: otherwise the query itself is an error,
// and the calls would not exist.
bool DriverKeepsBinaries() {
  if (epoxy_gl_version() < 41 && !epoxy_has_gl_extension("GL_ARB_get_program_binary")) return false;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

void PutBytes(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

uint64_t GetBytes(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
  return value;
}

// The program the driver loads from the binary kept under the key, or 0 (none kept, or refused).
GLuint LoadProgramBinary(const std::string& folder, const std::string& key) {
  std::vector<uint8_t> data;
  const win32sim::ECacheRead read =
      win32sim::ReadCacheEntry(folder, kMagic, key, kPrefixBytes + kMaxBinaryBytes, &data);
  if (read == win32sim::ECacheRead::kMiss) return 0;
  GLuint program = 0;
  if (read == win32sim::ECacheRead::kHit && data.size() > kPrefixBytes &&
      GetBytes(&data[4], 8) == win32sim::CacheHash(&data[kPrefixBytes], data.size() - kPrefixBytes)) {
    program = glCreateProgram();
    glProgramBinary(program, GLenum(GetBytes(&data[0], 4)), &data[kPrefixBytes], GLsizei(data.size() - kPrefixBytes));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      glDeleteProgram(program);
      program = 0;
      // A format the driver no longer offers is an error; the program is linked from its sources.
      while (glGetError() != GL_NO_ERROR) {
      }
    }
  }
  if (!program) {
    ++gStats.rejected;
    win32sim::RemoveCacheEntry(folder, key);
    return 0;
  }
  ++gStats.loaded;
  return program;
}

// Keeps the program's binary under the key; failures only cost the next run time.
void StoreProgramBinary(const std::string& folder, const std::string& key, GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || size_t(length) > kMaxBinaryBytes) return;
  std::vector<uint8_t> binary(static_cast<size_t>(length));
  GLsizei written = 0;
  GLenum format = 0;
  glGetProgramBinary(program, length, &written, &format, binary.data());
  if (written <= 0 || written > length) return;
  binary.resize(size_t(written));
  std::vector<uint8_t> data;
  data.reserve(kPrefixBytes + binary.size());
  PutBytes(&data, format, 4);
  PutBytes(&data, win32sim::CacheHash(binary.data(), binary.size()), 8);
  data.insert(data.end(), binary.begin(), binary.end());
  if (win32sim::WriteCacheEntry(folder, kMagic, key, data.data(), data.size())) ++gStats.stored;
}

std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  std::string text(size_t(length > 1 ? length : 1), '\0');
  if (program) glGetProgramInfoLog(object, GLsizei(text.size()), nullptr, &text[0]);
  else glGetShaderInfoLog(object, GLsizei(text.size()), nullptr, &text[0]);
  return text.c_str();
}

GLuint Compile(GLenum kind, const std::string& source, std::string* log) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  *log = std::string(kind == GL_VERTEX_SHADER ? "vertex stage: " : "pixel stage: ") + InfoLog(shader, false);
  glDeleteShader(shader);
  return 0;
}

} // namespace

GLuint LinkProgram(const std::string& vertex, const std::string& pixel, std::string* log) {
  // Binaries are kept when the driver offers them and the environment names a cache folder.
  const std::string folder = DriverKeepsBinaries() ? win32sim::CacheFolder("programs") : "";
  const bool keeping = !folder.empty();
  const std::string key = keeping ? Key(vertex, pixel) : "";
  if (keeping) {
    if (const GLuint kept = LoadProgramBinary(folder, key)) return kept;
  }
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
  const GLuint ps = vs ? Compile(GL_FRAGMENT_SHADER, pixel, log) : 0;
  GLuint program = 0;
  if (vs && ps) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    if (keeping) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      *log = "link: " + InfoLog(program, true);
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vs) glDeleteShader(vs);
  if (ps) glDeleteShader(ps);
  if (program) {
    ++gStats.linked;
    if (keeping) StoreProgramBinary(folder, key, program);
  }
  return program;
}

} // namespace d3d9impl

d3d9sim::SProgramCacheStats d3d9sim::ProgramCacheStats() {
  return d3d9impl::gStats;
}

void d3d9sim::ResetProgramCacheStats() {
  d3d9impl::gStats = SProgramCacheStats();
}
