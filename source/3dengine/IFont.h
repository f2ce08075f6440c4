/// \file IFont.h
/// Fonts that write text over the scene.
#pragma once

#include <string>

#include "VelaExport.h"

namespace vel {

/// A font, made by I3DEngine::CreateFont (or the engine's built-in one), that writes lines of
/// text over each frame. Texts are 8-bit characters; a newline starts another line.
class VELA_API IFont {
public:
  virtual ~IFont() {}
  /// \return the width in pixels the text takes in this font (of its longest line).
  virtual int TextPixelWidth(const std::string& text) = 0;
  /// \return the height in pixels the text takes in this font (all its lines).
  virtual int TextPixelHeight(const std::string& text) = 0;
  /// Queues the text to be written by the next DrawScene only, over the models and sprites; a
  /// text printed twice is written twice. (x, y) is a pixel of the window's client area, which
  /// the alignments say the text is placed by: horizAlign is an EHorizAlign (x is the left edge,
  /// the centre or the right edge of the text), vertAlign an EVertAlign (y is the top, the middle
  /// or the bottom). colour is 0xAARRGGBB, the alpha byte blending the text over the frame.
  /// Alignments beyond 0 to 2: the core back end writes left or top aligned; the Irrlicht back
  /// end raises "Invalid horizontal alignment" or "Invalid vertical alignment" from the next
  /// DrawScene.
  virtual void PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign,
                         int vertAlign) = 0;
};

} // namespace vel
