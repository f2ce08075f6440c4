// A font of the Irrlicht back end: PrintText queues, the engine's DrawScene draws the queue.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

#include "IFont.h"

namespace vel {

class CIrrlichtFont : public IFont {
public:
  static constexpr const char* kClassPart = "CIrrlichtFont";

  struct STextRequest {
    std::string sText;
    int32_t iX, iY;
    uint32_t iColour;
    int32_t iHorizontal, iVertical;
  };

  // The font stays the GUI environment's; the wrapper never releases it.
  explicit CIrrlichtFont(irr::gui::IGUIFont* pFont) : m_pFont(pFont) {}

  int TextPixelWidth(const std::string& text) override;
  int TextPixelHeight(const std::string& text) override;
  void PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign, int vertAlign) override;

  // Draws the queued requests in order and empties the queue. An alignment other than 0, 1
  // and 2 raises "Invalid horizontal alignment" or "Invalid vertical alignment"; the queue is
  // emptied all the same, so one bad request does not fail every later frame.
  void Flush();

  // Drops the queued requests undrawn.
  void DiscardQueue() { m_Queue.clear(); }

  irr::gui::IGUIFont* GetIrrlichtFont() const { return m_pFont; }
  const std::vector<STextRequest>& GetQueue() const { return m_Queue; }

private:
  irr::gui::IGUIFont* m_pFont;
  std::vector<STextRequest> m_Queue;
};

} // namespace vel
