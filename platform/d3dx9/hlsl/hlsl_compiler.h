// HLSL of the 2.0 profiles into shader code: glslang reads the HLSL and writes SPIR-V, SPIRV-Cross
// turns that into GLSL 4.10, and the maps of shader_code.h are read off the SPIR-V.
//
// Built as a shared library of its own: glslang and SPIRV-Tools are large static libraries, and
// linking them once here rather than into every program that links the engine keeps links short.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shader_code.h"

namespace hlsl {

struct SMacro {
  std::string name;
  std::string definition;
};

// Finds the file an #include names, included from the file `includer`: its name for messages and
// its text. False when there is no such file.
using FInclude = std::function<bool(const std::string& name, const std::string& includer, std::string* resolvedName,
                                    std::string* text)>;

struct SRequest {
  std::string source;
  std::string fileName;  // how messages name the source
  std::string entryPoint = "main";
  shadercode::EStage stage = shadercode::EStage::kVertex;
  std::vector<SMacro> macros;
  FInclude include;  // null: #include fails
};

// Compiles to the 2.0 profile of the request's stage ("vs_2_0" or "ps_2_0"). On failure `messages`
// has one line per problem, "file(line): error: text" where the line is known; on success it has
// the warnings, if any.
bool Compile(const SRequest& request, shadercode::SShaderCode* code, std::string* messages);

// The versions of the compiler and its parts: code from another version is not reused.
std::string CompilerVersion();

} // namespace hlsl
