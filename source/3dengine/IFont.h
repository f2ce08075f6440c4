#pragma once

#include <string>

namespace vel {

class IFont {
public:
  virtual ~IFont() {}
  virtual int TextPixelWidth(const std::string& text) = 0;
  virtual int TextPixelHeight(const std::string& text) = 0;
  // Queued: the text is drawn by the next DrawScene only. Colour is 0xAARRGGBB; the alignments
  // are EHorizAlign and EVertAlign values.
  virtual void PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign,
                         int vertAlign) = 0;
};

} // namespace vel
