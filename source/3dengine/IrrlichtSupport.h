// Small helpers shared by the Irrlicht wrappers.
#pragma once

#include <string>

namespace vel {

// The engine and games write Windows paths (".\\Media\\level.pk3"); Irrlicht and the C library
// on this system open them with forward slashes.
inline std::string IrrlichtNativePath(const std::string& sPath) {
  std::string sNative = sPath;
  for (char& c : sNative) {
    if (c == '\\') c = '/';
  }
  return sNative;
}

// Irrlicht's captions and fonts take wide text; each byte becomes one character.
inline std::wstring IrrlichtWiden(const std::string& sText) {
  std::wstring sWide;
  sWide.reserve(sText.size());
  for (char c : sText) sWide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return sWide;
}

} // namespace vel
