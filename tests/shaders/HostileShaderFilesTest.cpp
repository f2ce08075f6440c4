// Shader files built to cost rather than to crash, through D3DXCompileShaderFromFileA: each is
// refused with a message naming its place, within the test's time and without a crash, and
// nothing of it is cached; shaders just inside the bounds still compile; includes stay in the
// shader's folder and each file is read once however it is spelt.
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ShaderFilesFixture.h"

namespace {

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

const char kHead[] = "float4 f(float4 x) { return x; }\nfloat4 main(float4 p : POSITION) : POSITION {\n";

// A vertex shader whose third line returns the expression.
std::string Returning(const std::string& expression) {
  return std::string(kHead) + "  return " + expression + ";\n}\n";
}

// A vertex shader whose third line holds the statements.
std::string Doing(const std::string& statements) {
  return std::string(kHead) + "  float4 a = p;\n" + statements + "\n  return a;\n}\n";
}

// "#define M0 <first>", then M1 to M<levels>, each <step> with '@' standing for the one before.
std::string Doubling(int levels, const std::string& first, const std::string& step) {
  std::string s = "#define M0 " + first + "\n";
  for (int i = 1; i <= levels; ++i) {
    std::string body = step;
    for (size_t at; (at = body.find('@')) != std::string::npos;) body.replace(at, 1, "M" + std::to_string(i - 1));
    s += "#define M" + std::to_string(i) + " " + body + "\n";
  }
  return s;
}

// The doubling macros, then a shader on the next line returning the last of them.
std::string ReturningDoubled(int levels, const std::string& first, const std::string& step) {
  return Doubling(levels, first, step) + "float4 main(float4 p : POSITION) : POSITION {\n  return M" +
         std::to_string(levels) + ";\n}\n";
}

class HostileShaderFiles : public ShaderFilesFixture {
protected:
  struct SCase {
    const char* what;
    std::string source;
    int line;             // where the message places the fault
    const char* message;  // what it says
    const char* file;     // the file it is in, when not the shader file
  };

  void ExpectRefused(const SCase& c) {
    const std::string path = Write("Hostile.vsh", c.source);
    d3dx9sim::ResetShaderCacheStats();
    const SCompiled result = Compile(path, "vs_2_0");
    EXPECT_EQ(E_FAIL, result.hr) << c.what;
    EXPECT_TRUE(result.bytes.empty()) << c.what;
    const std::string file = c.file ? (m_Folder / c.file).string() : path;
    const std::string place = file + "(" + std::to_string(c.line) + "): error: ";
    EXPECT_NE(std::string::npos, result.messages.find(place + c.message)) << c.what << ": " << result.messages;
    // Refused before the compiler sees it: nothing compiled, nothing kept for the next run.
    EXPECT_EQ(0u, d3dx9sim::ShaderCacheStats().compiled) << c.what;
    EXPECT_EQ(0u, d3dx9sim::ShaderCacheStats().stored) << c.what;
  }
};

TEST_F(HostileShaderFiles, DeepNestingIsRefusedBeforeTheCompilerRecursesThroughIt) {
  const SCase kCases[] = {
      {"4 000 nested parentheses", Returning(Repeat("(", 4000) + "p" + Repeat(")", 4000)), 3,
       "brackets nest deeper than 64 levels", nullptr},
      {"50 000 nested calls", Returning(Repeat("f(", 50000) + "p" + Repeat(")", 50000)), 3,
       "brackets nest deeper than 64 levels", nullptr},
      {"50 000 nested blocks", std::string(kHead) + Repeat("{", 50000) + Repeat("}", 50000) + "\nreturn p;\n}\n", 3,
       "brackets nest deeper than 64 levels", nullptr},
      {"100 000 unary minus signs", Returning(Repeat("- ", 100000) + "p"), 3,
       "more than 64 unary operators and casts in a row", nullptr},
      {"10 000 casts", Returning(Repeat("(float4)", 10000) + "p"), 3, "more than 64 unary operators and casts in a row", nullptr},
      {"an else-if chain of 10 000", Doing(Repeat("if (p.x > 0) a = -a; else ", 10000) + "a = p;"), 4,
       "statements nest deeper than 128 levels", nullptr},
      {"10 000 ifs without braces", Doing(Repeat("if (p.x > 0) ", 10000) + "a = p;"), 4,
       "statements nest deeper than 128 levels", nullptr},
      {"a sum of 100 000 terms", Returning(Repeat("p + ", 100000) + "p"), 3, "an expression of more than 4096 operators", nullptr},
      {"100 000 chained assignments", Doing(Repeat("a = ", 100000) + "p;"), 4,
       "an expression of more than 4096 operators", nullptr},
      {"a conditional chain of 100 000", Returning(Repeat("p.x ? p : ", 100000) + "p"), 3,
       "an expression of more than 4096 operators", nullptr},
      {"100 000 swizzles", Returning("p" + Repeat(".xyzw", 100000)), 3, "an expression of more than 4096 operators", nullptr},
  };
  for (const SCase& c : kCases) ExpectRefused(c);
}

TEST_F(HostileShaderFiles, MacrosAndIncludesCannotGrowTheTextWithoutBound) {
  Write("Self.vsh", "#include \"./Self.vsh\"\n#include \".//Self.vsh\"\n");  // 39 bytes
  // Each header includes the next one twice, with no guard: 2^9 includes.
  for (int i = 0; i < 9; ++i)
    Write("tree" + std::to_string(i) + ".hlsl", Repeat("#include \"tree" + std::to_string(i + 1) + ".hlsl\"\n", 2));
  Write("tree9.hlsl", "// leaf\n");
  Write("Big.hlsl", "static const float K[] = {" + Repeat("1.0, ", 120000) + "1.0};\n");  // 600 kB
  const std::string nested = "#define D(x) x x\nfloat4 main(float4 p : POSITION) : POSITION {\n  return ";
  const SCase kCases[] = {
      {"#define Mk (Mk-1 + Mk-1), 20 levels", ReturningDoubled(20, "p", "(@ + @)"), 23,
       "an expression of more than 4096 operators", nullptr},
      {"#define Mk (Mk-1 + Mk-1), 40 levels", ReturningDoubled(40, "p", "(@ + @)"), 43,
       "an expression of more than 4096 operators", nullptr},
      {"#define Mk Mk-1 Mk-1 down to nothing, 40 levels", ReturningDoubled(40, "", "@ @"), 43,
       "macros expand to more than 1048576 tokens", nullptr},
      {"#define D(x) x x, called 40 deep", nested + Repeat("D(", 40) + "p" + Repeat(")", 40) + ";\n}\n", 3,
       "macros expand to more than 1048576 tokens", nullptr},
      {"#define D(x) x, called 1 000 deep", nested + Repeat("D(", 1000) + "p" + Repeat(")", 1000) + ";\n}\n", 3,
       "macro calls nest deeper than 64 levels in arguments", nullptr},
      {"a file that includes itself as ./f and .//f", "#include \"Self.vsh\"\n", 1,
       "#include \"./Self.vsh\": includes nest deeper than 32 files", "Self.vsh"},
      {"a tree of 512 includes", "#include \"tree0.hlsl\"\n", 2,
       "#include \"tree9.hlsl\": more than 256 includes", "tree8.hlsl"},
      {"600 kB included twice", "#include \"Big.hlsl\"\n#include \"Big.hlsl\"\n", 1,
       "the shader grows past 1 MB once its includes and macros are in", "Big.hlsl"},
  };
  for (const SCase& c : kCases) ExpectRefused(c);
}

TEST_F(HostileShaderFiles, ShadersJustInsideTheBoundsCompile) {
  Write("Guarded.hlsl", "#ifndef GUARDED\n#define GUARDED\nfloat4 Twice(float4 x) { return x * 2.0; }\n#endif\n");
  const struct {
    const char* what;
    std::string source;
  } kCases[] = {
      {"63 nested parentheses in the function's braces", Returning(Repeat("(", 63) + "p" + Repeat(")", 63))},
      {"64 unary minus signs", Returning(Repeat("- ", 64) + "p")},
      {"an else-if chain of 120", Doing(Repeat("if (p.x > 0) a = -a; else ", 120) + "a = p;")},
      {"a sum of 4 000 terms", Returning(Repeat("p + ", 3999) + "p")},
      // The deepest the bounds allow together, which would come close to overflowing an 8 MB stack.
      {"a sum of 4 000 terms in 60 parentheses in 3 blocks",
       std::string(kHead) + Repeat("{", 3) + "return " + Repeat("(", 60) + Repeat("p + ", 3999) + "p" +
           Repeat(")", 60) + ";" + Repeat("}", 3) + "\n}\n"},
      {"a guarded header included 200 times", Repeat("#include \"Guarded.hlsl\"\n", 200) + Returning("Twice(p)")},
      {"macros making 4 096 statements", Doubling(12, "a = a * 0.5 + 0.5;", "@ @") + Doing("M12")},
  };
  for (const auto& c : kCases) {
    const SCompiled result = Compile(Write("Fits.vsh", c.source), "vs_2_0");
    EXPECT_EQ(D3D_OK, result.hr) << c.what << ": " << result.messages;
  }
}

// A header outside the shader's folder that would compile if it were read.
TEST_F(HostileShaderFiles, IncludesStayInsideTheShaderFolder) {
  const char kSecret[] = "float4 Secret(float4 x) { return x; }\n";
  Write("secret.hlsl", kSecret);
  Write("shaders/b.hlsl", kSecret);
  Write("shaders/sub/a.hlsl", "#include \"../b.hlsl\"\n");
  Write("shaders/sub/up.hlsl", "#include \"../../secret.hlsl\"\n");
  const struct {
    std::string include;
    const char* refusedIn;  // the file whose line 1 is refused, or null when it compiles
  } kCases[] = {
      {"\"../secret.hlsl\"", "shaders/main.vsh"},
      {"<../secret.hlsl>", "shaders/main.vsh"},
      {"\"" + (m_Folder / "secret.hlsl").string() + "\"", "shaders/main.vsh"},
      {"\"C:\\secret.hlsl\"", "shaders/main.vsh"},
      {"\"\\secret.hlsl\"", "shaders/main.vsh"},
      {"\"sub/../../secret.hlsl\"", "shaders/main.vsh"},
      {"\"sub/up.hlsl\"", "shaders/sub/up.hlsl"},
      {"\"sub/a.hlsl\"", nullptr},  // which includes ../b.hlsl, still inside
      {"\"sub\\a.hlsl\"", nullptr},
      {"\"./sub/./a.hlsl\"", nullptr},
      {"\"sub/../b.hlsl\"", nullptr},
  };
  for (const auto& c : kCases) {
    const std::string path =
        Write("shaders/main.vsh", "#include " + c.include + "\nfloat4 main(float4 p : POSITION) : POSITION { return Secret(p); }\n");
    const SCompiled result = Compile(path, "vs_2_0");
    if (!c.refusedIn) {
      EXPECT_EQ(D3D_OK, result.hr) << c.include << ": " << result.messages;
      continue;
    }
    EXPECT_EQ(E_FAIL, result.hr) << c.include;
    EXPECT_NE(std::string::npos, result.messages.find((m_Folder / c.refusedIn).string() + "(1): error: #include "))
        << c.include << ": " << result.messages;
    EXPECT_NE(std::string::npos, result.messages.find("names a file outside the shader's folder"))
        << c.include << ": " << result.messages;
  }
}

// Opens of one file in a folder, counted by inotify while `work` runs.
int CountOpens(const std::filesystem::path& folder, const std::string& name, const std::function<void()>& work) {
  const int watch = inotify_init1(IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_OPEN) < 0) return -1;
  work();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
      const inotify_event* event = reinterpret_cast<inotify_event*>(p);
      if (event->len > 0 && name == event->name) ++opens;
    }
  close(watch);
  return opens;
}

TEST_F(HostileShaderFiles, EachIncludedFileIsReadOnceHoweverItIsSpelt) {
  Write("sub/keep.txt", "");
  Write("h.hlsl", "#ifndef H\n#define H\nfloat4 Twice(float4 x) { return x * 2.0; }\n#endif\n");
  const std::string path = Write("Spelt.vsh",
                                 "#include \"h.hlsl\"\n#include \"./h.hlsl\"\n#include \".//h.hlsl\"\n"
                                 "#include \"sub/../h.hlsl\"\n#include \"H.HLSL\"\n#include \"sub\\..\\h.hlsl\"\n" +
                                     Returning("Twice(p)"));
  SCompiled result;
  EXPECT_EQ(1, CountOpens(m_Folder, "h.hlsl", [&] { result = Compile(path, "vs_2_0"); }));
  EXPECT_EQ(D3D_OK, result.hr) << result.messages;
  // The cache entry follows the header's content.
  d3dx9sim::ResetShaderCacheStats();
  EXPECT_EQ(D3D_OK, Compile(path, "vs_2_0").hr);
  EXPECT_EQ(0u, d3dx9sim::ShaderCacheStats().compiled);
  Write("h.hlsl", "#pragma once\nfloat4 Twice(float4 x) { return x + x; }\n");
  EXPECT_EQ(D3D_OK, Compile(path, "vs_2_0").hr);
  EXPECT_EQ(1u, d3dx9sim::ShaderCacheStats().compiled);
}

// A shader within every bound whose code is larger than a code buffer may be (its GLSL passes
// 2 MB): refused, and not kept, so that the next run does not find an entry it must throw away.
TEST_F(HostileShaderFiles, OnlyCodeThatReadsBackIsCached) {
  const std::string path = Write("Long.vsh", Doing(Repeat("a = a * 0.1 + 0.1;\n", 30000)));
  const SCompiled result = Compile(path, "vs_2_0");
  EXPECT_EQ(E_FAIL, result.hr);
  EXPECT_NE(std::string::npos, result.messages.find("the compiled code is not sound")) << result.messages;
  EXPECT_EQ(1u, d3dx9sim::ShaderCacheStats().compiled);
  EXPECT_EQ(0u, d3dx9sim::ShaderCacheStats().stored);
  EXPECT_TRUE(CacheEntries().empty());
}

long VirtualKilobytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  long kb = 0;
  char line[256];
  while (status && std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmSize:", 7) == 0) kb = std::atol(line + 7);
  if (status) std::fclose(status);
  return kb;
}

// In a process whose address space is nearly full: the compile answers E_OUTOFMEMORY, nothing is
// thrown, and once there is room again the compiler still works.
TEST_F(HostileShaderFiles, RunningOutOfMemoryIsAResultCode) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves the address space this test limits, and ends the process when "
                  "an allocation fails";
#endif
  const std::string large = Write("Large.vsh", Doing(Repeat("a = a * 0.5 + 0.5;\n", 20000)));
  const std::string small = Write("Small.vsh", Returning("p * 2.0"));
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    int failures = 0;
    for (long extraMB : {8L, 96L, 160L}) {
      limit.rlim_cur = rlim_t(VirtualKilobytes() + extraMB * 1024) * 1024;
      setrlimit(RLIMIT_AS, &limit);
      const SCompiled result = Compile(large, "vs_2_0");
      limit.rlim_cur = unlimited;
      setrlimit(RLIMIT_AS, &limit);
      if (result.hr == E_OUTOFMEMORY) ++failures;
      else if (result.hr != D3D_OK) _exit(2);
    }
    const SCompiled after = Compile(small, "vs_2_0");
    _exit(failures == 0 ? 3 : after.hr != D3D_OK ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "the compile ended the process";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "2: another failure, 3: never out of memory, 4: no compile afterwards";
}

} // namespace
