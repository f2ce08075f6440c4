// Text drawn in screen pixels over the scene (the core's font; the engine interface wraps it).
#pragma once

#include <cstdint>
#include <string>

namespace nox {

class IFont {
public:
  virtual ~IFont() {}
  // x is the text's left edge, centre or right edge for horizontal alignment 0, 1, 2; y its top,
  // middle or bottom for vertical alignment 0, 1, 2. The colour is four floats: red, green,
  // blue, alpha, nominally 0 to 1.
  virtual int32_t OutputText(const std::string& sText, int32_t iX, int32_t iY, const float* pColour,
                             int32_t iHorizAlign, int32_t iVertAlign) = 0;
  // Either out pointer may be null.
  virtual void CalcTextSize(const std::string& sText, int32_t* pWidth, int32_t* pHeight) = 0;
};

} // namespace nox
