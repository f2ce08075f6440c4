// HLSL of the 2.0 profiles into shader code: glslang reads the HLSL and writes SPIR-V, SPIRV-Cross
// turns that into GLSL 4.10, and the maps of shader_code.h are read off the SPIR-V.
//
// Built as a shared library of its own: glslang and SPIRV-Tools are large static libraries, and
// linking them once here rather than into every program that links the engine keeps links short.
#pragma once

#include <string>
#include <vector>

#include "shader_code.h"

namespace hlsl {

// Preprocessed HLSL: no #include or #define is left, and "#line N K" directives name the files
// by their numbers in `files`.
struct SRequest {
  std::string source;
  std::vector<std::string> files;  // how messages name each file; the first is the shader file
  std::string entryPoint = "main";
  shadercode::EStage stage = shadercode::EStage::kVertex;
};

enum class EResult { kCompiled, kFailed, kOutOfMemory };

// Compiles to the 2.0 profile of the request's stage ("vs_2_0" or "ps_2_0"). On failure `messages`
// has one line per problem, "file(line): error: text" where the line is known; on success it has
// the warnings, if any. Out of memory inside glslang, no later compile of this run enters it again.
EResult Compile(const SRequest& request, shadercode::SShaderCode* code, std::string* messages);

// The versions of the compiler and its parts: code from another version is not reused.
std::string CompilerVersion();

} // namespace hlsl
