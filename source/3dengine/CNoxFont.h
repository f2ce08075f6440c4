// Text of the core back end. PrintText only queues the request: the next DrawScene draws the
// queue (Flush) over the scene and the sprites, so text lags the program by one frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IFont.h"

namespace nox {
class IFont;
class ITextureManager;
} // namespace nox

namespace vel {

struct SDrawRequest {
  std::string text;
  int32_t x;
  int32_t y;
  uint32_t colour;     // 0xAARRGGBB
  int32_t horizontal;  // EHorizAlign, unchecked until drawn
  int32_t vertical;    // EVertAlign, unchecked until drawn
};

class CNoxFont : public IFont {
public:
  static constexpr const char* kClassPart = "CNoxFont";

  // The texture manager made the core font and takes it back when this font goes.
  CNoxFont(nox::ITextureManager* pTextureManager, nox::IFont* pFont);
  // Queued text is discarded undrawn.
  ~CNoxFont() override;

  int TextPixelWidth(const std::string& text) override;
  int TextPixelHeight(const std::string& text) override;
  void PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign, int vertAlign) override;

  // Draws the queued requests in print order, then empties the queue. Alignments other than
  // 0, 1 and 2 are drawn as left or top.
  void Flush();
  // Empties the queue without drawing (a frame that could not be drawn).
  void DiscardQueue() { m_Requests.clear(); }
  const std::vector<SDrawRequest>& GetQueue() const { return m_Requests; }
  nox::IFont* GetCoreFont() const { return m_pFont; }

private:
  nox::ITextureManager* m_pTextureManager;
  nox::IFont* m_pFont;
  std::vector<SDrawRequest> m_Requests;
};

} // namespace vel
