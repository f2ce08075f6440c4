// Small helpers shared by the Irrlicht wrappers.
#pragma once

#include <string>

#include "paths.h"

namespace vel {

// The engine and games write Windows paths (".\\Media\\level.pk3"), in any case; Irrlicht and
// the C library on this system open them with slashes and the case the file has.
inline std::string IrrlichtNativePath(const std::string& sPath) {
  return win32sim::HostPath(sPath);
}

// Irrlicht's captions and fonts take wide text; each byte becomes one character.
inline std::wstring IrrlichtWiden(const std::string& sText) {
  std::wstring sWide;
  sWide.reserve(sText.size());
  for (char c : sText) sWide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return sWide;
}

} // namespace vel
