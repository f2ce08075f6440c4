/*
 * Measures text with the wrapped Irrlicht font and defers drawing. PrintText only appends a
 * request to m_Queue. Flush later takes each request in order, widens its text, measures it, turns
 * the two alignment codes into a top-left corner and draws it in the measured rectangle.
 */
#include "CIrrlichtFont.h"

#include "CVelaException.h"
#include "IrrlichtSupport.h"
#include "VelaGuard.h"

namespace vel {

// Measures the text as one line after the same widening Flush uses, so the width matches the
// rectangle Flush draws into.
int CIrrlichtFont::TextPixelWidth(const std::string& text) {
  VEL_GUARD("TextPixelWidth")
  return static_cast<int>(m_pFont->getDimension(IrrlichtWiden(text).c_str()).Width);
  VEL_GUARD_END
}

int CIrrlichtFont::TextPixelHeight(const std::string& text) {
  VEL_GUARD("TextPixelHeight")
  return static_cast<int>(m_pFont->getDimension(IrrlichtWiden(text).c_str()).Height);
  VEL_GUARD_END
}

void CIrrlichtFont::PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign,
                              int vertAlign) {
  VEL_GUARD("PrintText")
  m_Queue.push_back(STextRequest{text, x, y, colour, horizAlign, vertAlign});
  VEL_GUARD_END
}

void CIrrlichtFont::Flush() {
  std::vector<STextRequest> requests;
  // The queue is moved into a local vector before any request is checked, which is what leaves
  // m_Queue empty when a bad alignment throws partway.
  requests.swap(m_Queue);
  for (const STextRequest& request : requests) {
    const std::wstring sText = IrrlichtWiden(request.sText);
    const irr::core::dimension2d<irr::u32> size = m_pFont->getDimension(sText.c_str());
    const int iWidth = static_cast<int>(size.Width);
    const int iHeight = static_cast<int>(size.Height);
    int iLeft, iTop;
    switch (request.iHorizontal) {
    case 0: iLeft = request.iX; break;
    // Centred: a request at x 100 whose text is 41 pixels wide starts at 100 - 20 = 80, since
    // integer division drops the odd pixel.
    case 1: iLeft = request.iX - iWidth / 2; break;
    case 2: iLeft = request.iX - iWidth; break;
    default: throw CVelaException("Invalid horizontal alignment", __FILE__, __LINE__);
    }
    switch (request.iVertical) {
    case 0: iTop = request.iY; break;
    case 1: iTop = request.iY - iHeight / 2; break;
    case 2: iTop = request.iY - iHeight; break;
    default: throw CVelaException("Invalid vertical alignment", __FILE__, __LINE__);
    }
    // Alignment is already in the rectangle, so the font's own centring flags stay off and no clip
    // rectangle is passed.
    m_pFont->draw(sText.c_str(), irr::core::rect<irr::s32>(iLeft, iTop, iLeft + iWidth, iTop + iHeight),
                  irr::video::SColor(request.iColour), false, false, nullptr);
  }
}

} // namespace vel
