// A scratch folder for shader sources with the shader cache pointed inside it, and a helper that
// compiles through D3DXCompileShaderFromFileA and keeps everything it returned.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "d3dx9.h"
#include "d3dx9sim.h"
#include "shader_code.h"

// What one compile returned, copied so each COM object can be released inside Compile; parsed
// tells whether shadercode::Parse accepted the bytes, and hasTable whether a constant table came
// back.
struct SCompiled {
  HRESULT hr = E_FAIL;
  std::vector<uint8_t> bytes;  // the code buffer
  shadercode::SShaderCode code;
  bool parsed = false;
  std::string messages;  // the error buffer's text
  bool hasTable = false;
};

// On any fixture: the device fixtures of this area take the scratch folder too.
template <class Base>
class ShaderFilesFixtureOn : public Base {
protected:
  void SetUp() override {
    Base::SetUp();
    // Counts fixtures within this process; with the process id also in the name, neither two tests
    // nor two test processes run side by side share a folder.
    static int serial = 0;
    m_Folder = std::filesystem::temp_directory_path() /
               ("vela-shaders-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    // Clears anything left under the same name by an earlier process that had this id.
    std::filesystem::remove_all(m_Folder);
    std::filesystem::create_directories(m_Folder);
    // The old value is kept so TearDown can put it back, or unset the variable if there was none.
    const char* previous = std::getenv("XDG_CACHE_HOME");
    m_bHadCacheHome = previous != nullptr;
    if (previous) m_sCacheHome = previous;
    // Sends the shader cache into the scratch folder, so CacheFolder and CacheEntries see only
    // what this test's compiles wrote.
    setenv("XDG_CACHE_HOME", (m_Folder / "cache").c_str(), 1);
    // Starts the cache counters from zero for this test.
    d3dx9sim::ResetShaderCacheStats();
  }

  void TearDown() override {
    Base::TearDown();
    if (m_bHadCacheHome)
      setenv("XDG_CACHE_HOME", m_sCacheHome.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    // The error_code overload does not throw, so a folder that cannot be removed does not fail
    // teardown.
    std::error_code error;
    std::filesystem::remove_all(m_Folder, error);
  }

  // Writes a file under the scratch folder; `name` uses slashes.
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = m_Folder / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The place under the XDG_CACHE_HOME set in SetUp where the tests look for cache entries.
  std::filesystem::path CacheFolder() const { return m_Folder / "cache" / "vela" / "shaders"; }

  std::vector<std::filesystem::path> CacheEntries() const {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // A cache folder that does not exist sets error and gives an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(CacheFolder(), error))
      entries.push_back(entry.path());
    return entries;
  }

  static SCompiled Compile(const std::string& path, const char* profile, const D3DXMACRO* macros = nullptr) {
    SCompiled result;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* table = nullptr;
    // Compiles entry point main with no include handler and no flags; the macro array, when given,
    // is passed on unchanged.
    result.hr = D3DXCompileShaderFromFileA(path.c_str(), macros, nullptr, "main", profile, 0, &code, &errors, &table);
    if (code) {
      const uint8_t* data = static_cast<const uint8_t*>(code->GetBufferPointer());
      // The code is copied before Release, so the result stays valid after the buffer is gone.
      result.bytes.assign(data, data + code->GetBufferSize());
      result.parsed = shadercode::Parse(data, result.bytes.size(), &result.code);
      code->Release();
    }
    if (errors) {
      result.messages = static_cast<const char*>(errors->GetBufferPointer());
      errors->Release();
    }
    result.hasTable = table != nullptr;
    if (table) table->Release();
    return result;
  }

  std::filesystem::path m_Folder;

private:
  bool m_bHadCacheHome = false;
  std::string m_sCacheHome;
};

using ShaderFilesFixture = ShaderFilesFixtureOn<::testing::Test>;
