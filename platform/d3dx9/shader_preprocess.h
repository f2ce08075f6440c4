// The preprocessor of HLSL shader files: #include, #define with its # and ## operators, the
// conditionals, #line, #error and #pragma, applied before the compiler sees the text, so that
// nothing a file asks for can grow without bound or reach outside the shader's folder:
// - an #include names a file by a relative name, found beside the file that includes it, and
//   never above the folder of the shader file itself (no absolute names, no ".." out of it);
//   each file is read once however it is spelt; at most kMaxIncludes directives, kMaxIncludeDepth
//   files deep and kMaxIncludedBytes of included text;
// - macros expand to at most kMaxExpansionTokens tokens in all, and the text the compiler reads
//   is at most kMaxShaderBytes;
// - the compiler's parser recurses once per level of nesting: brackets, unary operators and
//   casts in a row, statements nested in statements (an else-if chain counts one per if) and
//   operators in one expression are bounded (kMaxNesting and the rest), each with a message
//   naming the place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "d3dx9.h"

namespace d3dximpl {

// A shader file, and the text the compiler reads once its includes and macros are in, are at
// most this long: real vs_2_0 and ps_2_0 shaders are a few kB.
constexpr size_t kMaxShaderBytes = size_t(1) << 20;
constexpr int kMaxIncludes = 256;
constexpr int kMaxIncludeDepth = 32;
constexpr size_t kMaxIncludedBytes = size_t(4) << 20;
constexpr size_t kMaxExpansionTokens = size_t(1) << 20;
constexpr int kMaxNesting = 64;            // brackets of any kind, open at once
constexpr int kMaxUnaryRun = 64;           // unary operators and casts in a row
constexpr int kMaxStatementNesting = 128;  // if, for, while, do and switch inside one another
constexpr int kMaxOperators = 4096;        // operators in one expression
constexpr int kMaxConditionalNesting = 64;

enum class ERead { kOk, kMissing, kTooLarge, kNotText };

// Reads a shader source of at most kMaxShaderBytes by its Windows name.
ERead ReadShaderFile(const std::string& windowsPath, std::string* text);

struct SShaderMacro {
  std::string name;
  std::string definition;
};

struct SPreprocessed {
  // What the compiler reads: the tokens of each line on a line of their own, "#line N K" where the
  // numbering or the file changes (K indexes `files`) and the #pragma lines. No file is named in
  // it, so that the same shader under another name is the same text.
  std::string text;
  std::vector<std::string> files;  // the names messages give; 0 is the shader file
};

// S_OK; E_FAIL with messages "file(line): error: text"; E_OUTOFMEMORY.
HRESULT PreprocessShader(const std::string& fileName, const std::string& source,
                         const std::vector<SShaderMacro>& macros, SPreprocessed* out, std::string* messages);

// The folders and file of an #include name, relative to the shader file's folder, given those of
// the including file's folder. False when the name is absolute, names a drive, or climbs above
// the shader file's folder. "." components are dropped.
bool IncludedComponents(const std::vector<std::string>& includerFolder, const std::string& name,
                        std::vector<std::string>* components);

} // namespace d3dximpl
