// What hostile names and shader files cost: texture names in X files that point outside the media
// folders or run to thousands of bytes, and shader files built to cost (deep nesting, one file
// included under many spellings, a macro that doubles at every level, includes outside the
// shader's folder). Each input is generated and handled in a fresh process of its own, so that
// its time and peak memory are its own and one that crashes or runs away is reported rather than
// taking the run down; a case is stopped after 60 seconds. Prints one markdown table row a case.
//
//   bench_names_shaders [case ...]       (no case: all of them)
//
// Texture cases load the mesh through the engine interface (core back end, no display needed);
// shader cases call D3DXCompileShaderFromFileA with the shader cache in the scratch folder. An
// inotify watch on a folder beside the media tells whether anything there was opened.
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "I3DEngine.h"
#include "child_run.h"
#include "d3dx9.h"

namespace {

namespace fs = std::filesystem;

// The scratch folder of one case: media/ (the media folder), shaders/, outside/ (a folder the
// inputs must not reach) and cache/.
fs::path gRoot;

// Creates any missing parent folders first, so a case can name a file under a folder that doesn't
// exist yet, such as shaders/ or outside/.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A 2 x 2 opaque BMP, the smallest picture the texture loader takes.
std::string Bmp() {
  // The two rows of 8 bytes each give the 16 bytes of pixel data declared in the header, so the
  // file size written below is 54 + 16.
  std::string b = "BM";
  // Writes the value low byte first, as BMP fields are little-endian; u16 below does the same with
  // two bytes.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { b.push_back(char(v)); b.push_back(char(v >> 8)); };
  u32(54 + 16); u32(0); u32(54);
  u32(40); u32(2); u32(2); u16(1); u16(24); u32(0); u32(16); u32(2835); u32(2835); u32(0); u32(0);
  for (int row = 0; row < 2; ++row) b += std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
  return b;
}

// A textured triangle whose materials name these textures.
std::string MeshNaming(const std::vector<std::string>& textures) {
  std::string x = "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,2;;\n"
                  " MeshTextureCoords {\n  3;\n  0;0;,\n  1;0;,\n  0;1;;\n }\n MeshMaterialList {\n";
  // The material count is the number of names given, then one face whose material index is 0, so
  // only the first material is tied to the triangle, though every material is still written out
  // with its TextureFilename.
  x += "  " + std::to_string(textures.size()) + ";\n  1;\n  0;\n";
  for (const std::string& t : textures)
    x += "  Material {\n   1;1;1;1;;\n   20;\n   0;0;0;;\n   0;0;0;;\n   TextureFilename { \"" + t + "\"; }\n  }\n";
  return x + " }\n}\n";
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  // Reserving the final size up front keeps the repeated appends from reallocating, which matters
  // for repeats in the hundreds of thousands.
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// ---- the cases ---------------------------------------------------------------------------------

struct SCase {
  const char* name;
  const char* input;
  // Runs only inside the child process, after gRoot has been set up.
  std::function<std::string()> run;  // in the child: the result as text
};

// Running total kept across calls to OutsideOpens, so reading the watch twice does not lose
// earlier events.
int gOpenedOutside = 0;
int gWatch = -1;

void WatchOutside() {
  // Non-blocking, so the read loop in OutsideOpens ends with -1 once no events are left instead of
  // waiting. The watch is started only after the case's files are written, so those writes are not
  // counted as opens.
  gWatch = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(gWatch, (gRoot / "outside").c_str(), IN_OPEN);
}

// Opens seen in outside/ since WatchOutside.
int OutsideOpens() {
  // Each event is a fixed header followed by `len` bytes of name, so the cursor steps by both to
  // reach the next event. Every event seen counts as one open.
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(gWatch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
      ++gOpenedOutside;
  return gOpenedOutside;
}

std::string LoadMeshNaming(const std::vector<std::string>& textures) {
  Write(gRoot / "media/model.x", MeshNaming(textures));
  Write(gRoot / "media/skin.bmp", Bmp());
  // skin.bmp exists both in media/ and in outside/, so a name that escapes the media folder still
  // finds a picture. secret.bmp exists only outside, so loading it at all shows the escape.
  Write(gRoot / "outside/skin.bmp", Bmp());
  Write(gRoot / "outside/secret.bmp", Bmp());
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("VELA_MESSAGEBOX", "stderr", 1);
  vel::I3DEngine* engine = vel::New3DEngine(vel::kNoxEngine);
  engine->StartWindowed(64, 64);
  engine->AddMediaFolder((gRoot / "media").string());
  // Watching starts after the engine has started and the media folder is added, so the only opens
  // seen are those made during LoadMesh.
  WatchOutside();
  const auto start = std::chrono::steady_clock::now();
  vel::IMesh* mesh = engine->LoadMesh("model.x");
  // Only the LoadMesh call is timed, not engine startup or teardown.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int opened = OutsideOpens();
  engine->Delete();
  char text[160];
  std::snprintf(text, sizeof text, "%s, %d opens outside, LoadMesh %.2f s", mesh ? "mesh loaded" : "LoadMesh null",
                opened, seconds);
  return text;
}

// Each entry in `others` is a path relative to gRoot plus its contents, written before the main
// shader; the include tree uses this to place its headers beside the shader.
std::string CompileShader(const std::string& file, const std::string& source,
                          const std::vector<std::pair<std::string, std::string>>& others = {}) {
  for (const auto& other : others) Write(gRoot / other.first, other.second);
  Write(gRoot / "shaders" / file, source);
  Write(gRoot / "outside/secret.hlsl", "float4 main(float4 p : POSITION) : POSITION { return p; }\n");
  setenv("XDG_CACHE_HOME", (gRoot / "cache").c_str(), 1);
  WatchOutside();
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  // Compiles entry point "main" for vs_2_0 with no macros, no include handler and flags 0, so any
  // #include is resolved by the compiler itself.
  const HRESULT hr = D3DXCompileShaderFromFileA((gRoot / "shaders" / file).c_str(), nullptr, nullptr, "main", "vs_2_0",
                                                0, &code, &errors, nullptr);
  std::string message = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
  if (code) code->Release();
  if (errors) errors->Release();
  // Keeps only the first line of the error text, drops everything up to ": error: " (9 characters)
  // and clips to 70 characters. For example, "x.vsh(1,1): error: bad" becomes "bad".
  message = message.substr(0, message.find('\n'));
  const size_t at = message.find(": error: ");
  if (at != std::string::npos) message = message.substr(at + 9);
  if (message.size() > 70) message = message.substr(0, 70) + "...";
  char text[64];
  // The HRESULT is printed as 8 hex digits. Text too long for 64 bytes is cut short by snprintf.
  std::snprintf(text, sizeof text, "0x%08x, %d opens outside", unsigned(hr), OutsideOpens());
  return std::string(text) + (message.empty() ? "" : ": " + message);
}

// Defines f for the nested-call case and leaves main's body open, so every user must close it with
// "}\n".
const char kMainHead[] = "float4 f(float4 x) { return x; }\nfloat4 main(float4 p : POSITION) : POSITION {\n";

std::string Nested(const std::string& open, const std::string& inner, const std::string& close, size_t depth) {
  // For example, Nested("(", "p", ")", 3) gives a body of "return (((p)));".
  return std::string(kMainHead) + "  return " + Repeat(open, depth) + inner + Repeat(close, depth) + ";\n}\n";
}

// Each M_i expands to two copies of M_{i-1}, so M_levels stands for 2^levels copies of p. That is
// 1,048,576 at 20 levels and about 1.1 × 10^12 at 40.
std::string MacroBomb(int levels) {
  std::string s = "#define M0 p\n";
  for (int i = 1; i <= levels; ++i)
    s += "#define M" + std::to_string(i) + " (M" + std::to_string(i - 1) + " + M" + std::to_string(i - 1) + ")\n";
  return s + "float4 main(float4 p : POSITION) : POSITION { return M" + std::to_string(levels) + "; }\n";
}

std::vector<SCase> Cases() {
  return {
      {"texture-dotdot", "texture \"..\\outside\\skin.bmp\"", [] { return LoadMeshNaming({"..\\outside\\skin.bmp"}); }},
      {"texture-dotdot-only-outside", "texture \"..\\outside\\secret.bmp\", a file only outside the media",
       [] { return LoadMeshNaming({"..\\outside\\secret.bmp"}); }},
      {"texture-absolute", "texture named by its absolute path",
       [] { return LoadMeshNaming({(gRoot / "outside/skin.bmp").string()}); }},
      {"texture-deep-dotdot", "texture \"..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd\"",
       [] { return LoadMeshNaming({"..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd"}); }},
      {"texture-long-20", "20 materials naming \"./\" x 2044 + \"skin.bmp\" (4 KB)",
       [] { return LoadMeshNaming(std::vector<std::string>(20, Repeat("./", 2044) + "skin.bmp")); }},
      {"texture-long-2000", "one material naming \"./\" x 1000 + \"skin.bmp\" (2 KB)",
       [] { return LoadMeshNaming({Repeat("./", 1000) + "skin.bmp"}); }},
      {"texture-long-dotdot", "one material naming \"media/../\" x 400 + \"skin.bmp\" (3.6 KB)",
       [] { return LoadMeshNaming({Repeat("media/../", 400) + "skin.bmp"}); }},
      {"include-absolute", "#include of an absolute path",
       [] { return CompileShader("abs.vsh", "#include \"" + (gRoot / "outside/secret.hlsl").string() + "\"\n"); }},
      {"include-dotdot", "#include \"../outside/secret.hlsl\"",
       [] { return CompileShader("up.vsh", "#include \"../outside/secret.hlsl\"\n"); }},
      {"include-spellings", "f.vsh: #include \"./f.vsh\" and \".//f.vsh\" (39 bytes)",
       [] { return CompileShader("f.vsh", "#include \"./f.vsh\"\n#include \".//f.vsh\"\n"); }},
      {"parens-4000", "4 000 nested parentheses", [] { return CompileShader("p.vsh", Nested("(", "p", ")", 4000)); }},
      {"unary-100000", "100 000 unary minus signs", [] { return CompileShader("u.vsh", Nested("- ", "p", "", 100000)); }},
      {"calls-50000", "50 000 nested calls", [] { return CompileShader("c.vsh", Nested("f(", "p", ")", 50000)); }},
      {"blocks-50000", "50 000 nested blocks",
       [] {
         // 50,000 empty blocks open and then close inside main, before the return statement.
         return CompileShader("b.vsh", std::string(kMainHead) + Repeat("{", 50000) + Repeat("}", 50000) + " return p;\n}\n");
       }},
      {"sum-100000", "a sum of 100 000 terms", [] { return CompileShader("s.vsh", Nested("", Repeat("p+", 100000) + "p", "", 1)); }},
      {"macro-bomb-20", "#define M(k) (M(k-1) + M(k-1)), 20 levels", [] { return CompileShader("m20.vsh", MacroBomb(20)); }},
      {"macro-bomb-40", "#define M(k) (M(k-1) + M(k-1)), 40 levels", [] { return CompileShader("m40.vsh", MacroBomb(40)); }},
      {"macro-bomb-40-tokens", "#define M(k) M(k-1) M(k-1), 40 levels, M0 empty",
       [] {
         // M0 is empty, so expanding M40 takes 2^40 steps that together produce no tokens at all.
         std::string s = "#define M0\n";
         for (int i = 1; i <= 40; ++i)
           s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
         return CompileShader("t40.vsh", s + "float4 main(float4 p : POSITION) : POSITION { M40 return p; }\n");
       }},
      {"elseif-10000", "an else-if chain of 10 000",
       [] {
         // The final "a = p;" closes the last dangling else, turning 10,000 repeats into one
         // chain.
         return CompileShader("e.vsh", std::string(kMainHead) + "float4 a = p;\n" + Repeat("if (p.x > 0) a = -a; else ", 10000) +
                                           "a = p;\nreturn a;\n}\n");
       }},
      {"include-tree-512", "9 headers each including the next twice, no guards (512 includes)",
       [] {
         // t0 to t8 each include the next header twice, with no guards, so t9 is included 2^9 =
         // 512 times. All headers sit in shaders/ beside tree.vsh, so the names resolve relative
         // to it.
         std::vector<std::pair<std::string, std::string>> headers;
         for (int i = 0; i < 9; ++i)
           headers.push_back({"shaders/t" + std::to_string(i) + ".hlsl",
                              Repeat("#include \"t" + std::to_string(i + 1) + ".hlsl\"\n", 2)});
         headers.push_back({"shaders/t9.hlsl", "// leaf\n"});
         return CompileShader("tree.vsh", "#include \"t0.hlsl\"\n", headers);
       }},
      {"statements-40000", "an ordinary shader of 40 000 statements (880 kB)",
       [] {
         return CompileShader("big.vsh", std::string(kMainHead) + Repeat("p = p * 1.0001 + 0.5;\n", 40000) + "return p;\n}\n");
       }},
  };
}

struct SOutcome {
  std::string result;
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMB = 0;
};

SOutcome InChild(const std::string& name) {
  const benchchild::SChildRun run = benchchild::RunSelf({"bench_names_shaders", "--run", name});
  // A child that never started is reported with zero time and memory.
  if (!run.started) return {"not started"};
  std::string report = run.output;
  const int status = run.status;
  SOutcome outcome;
  outcome.seconds = run.seconds;
  outcome.cpuSeconds = run.CpuSeconds();
  outcome.peakMB = run.PeakMB();
  // The child's last line is its result; anything before it is what the engine printed.
  while (!report.empty() && report.back() == '\n') report.pop_back();
  const size_t line = report.rfind('\n');
  const std::string last = line == std::string::npos ? report : report.substr(line + 1);
  // Exit 0 takes the child's own result. SIGALRM is the child's alarm(60) firing. Any other signal
  // is reported by name, and any other exit by its code.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) outcome.result = last;
  else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) outcome.result = "stopped after 60 s";
  else if (WIFSIGNALED(status)) outcome.result = std::string("crashed (") + strsignal(WTERMSIG(status)) + ")";
  else outcome.result = "exit code " + std::to_string(WEXITSTATUS(status));
  return outcome;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<SCase> cases = Cases();
  if (argc == 3 && std::strcmp(argv[1], "--run") == 0) {
    // The default action of SIGALRM ends the process, which InChild reports as stopped after 60 s.
    alarm(60);
    // The scratch folder is named by pid, so children running at the same time don't share files.
    gRoot = fs::temp_directory_path() / ("vela-bench-names-" + std::to_string(getpid()));
    fs::create_directories(gRoot / "outside");
    // A case name that matches nothing still exits 0, with this as its result.
    std::string result = "no such case";
    for (const SCase& c : cases)
      if (c.name == std::string(argv[2])) result = c.run();
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing before the result is printed.
    fs::remove_all(gRoot, error);
    std::printf("\n%s\n", result.c_str());
    return 0;
  }
  std::printf("| Case | Input | Result | Wall s | CPU s | Peak MB |\n| --- | --- | --- | ---: | ---: | ---: |\n");
  for (const SCase& c : cases) {
    bool wanted = argc == 1;
    // With no arguments every case runs; otherwise only the named ones run, and names that match
    // nothing are ignored.
    for (int i = 1; i < argc; ++i) wanted = wanted || c.name == std::string(argv[i]);
    if (!wanted) continue;
    const SOutcome o = InChild(c.name);
    std::string input = c.input;
    // Escapes each | so the markdown cell stays whole; stepping by 2 skips past the inserted "\|".
    for (size_t at = 0; (at = input.find('|', at)) != std::string::npos; at += 2) input.replace(at, 1, "\\|");
    std::printf("| %s | %s | %s | %.2f | %.2f | %.0f |\n", c.name, input.c_str(), o.result.c_str(), o.seconds,
                o.cpuSeconds, o.peakMB);
    // Flushing makes each row appear as soon as its case finishes, even when stdout is a pipe.
    std::fflush(stdout);
  }
  return 0;
}
