// The files the engine brings along: the render processes' shader files ("Diffuse.vsh", ...) and
// the bitmap fonts of the Irrlicht back end ("Arial-12.png", ...). A program needs no copy of them:
// they are found in the engine's data folder beside its libraries (<prefix>/share/vela when
// installed), else in the libraries' own folder, which is where the build tree keeps them.
#pragma once

#include <string>
#include <vector>

namespace nox {

// The engine's folders, in the order they are looked in.
std::vector<std::string> EngineFolders();

// Replaces the engine's folders, for tests that need a file missing and for programs that keep
// the engine's files elsewhere; no argument goes back to the engine's own.
void SetEngineFolders(const std::vector<std::string>* pFolders = nullptr);

// The path of the file in the first engine folder that has it; empty when none has.
std::string FindEngineFile(const std::string& sName);

// The path to open for a shader file: a file in the working folder wins, as a program's own
// version of it; then the engine's folders. The name itself when none has it (the compiler then
// names it as missing). VELA_LOG=all shows which folder each file came from.
std::string FindShaderFile(const std::string& sName);

} // namespace nox
