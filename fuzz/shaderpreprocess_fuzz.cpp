// Feeds arbitrary bytes to the shader preprocessor as a shader file; what follows a line "%%" is
// also a file it may include ("inc.hlsl" beside it). Any crash, sanitizer report, hang or
// oversized allocation is a fault, and so is text past the preprocessor's bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shader_preprocess.h"

namespace {

// A folder of this process's own, gone when it ends.
const std::string& Folder() {
  static const std::string s_Folder = [] {
    char name[] = "/tmp/vela-fuzz-preprocess-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made) std::abort();
    return std::string(made);
  }();
  static const bool s_bCleared = [] {
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(s_Folder, error);
    });
    return true;
  }();
  (void)s_bCleared;
  return s_Folder;
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n%%\n");
  const std::string source = input.substr(0, split);
  WriteFile(Folder() + "/inc.hlsl", split == std::string::npos ? "" : input.substr(split + 4));
  d3dximpl::SPreprocessed out;
  std::string messages;
  const HRESULT hr = d3dximpl::PreprocessShader(Folder() + "/main.vsh", source, {{"DEFINED", "1"}}, &out, &messages);
  if (hr == S_OK && (out.text.size() > d3dximpl::kMaxShaderBytes + 4096 || out.files.empty())) std::abort();
  if (hr != S_OK && hr != E_FAIL && hr != E_OUTOFMEMORY) std::abort();
  if (hr == E_FAIL && messages.empty()) std::abort();
  return 0;
}
