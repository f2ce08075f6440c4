/*
 * Draws and measures text through one D3DX font object. OutputText turns the caller's position and
 * alignments into a rectangle and format with TextPlacement, and the float colour into a packed
 * D3DCOLOR with ColourFromFloats, then draws without a sprite. CalcTextSize asks the same font to
 * measure the text instead of drawing it.
 */
#include "CFontDX.h"

#include "CRenderDeviceDX.h"
#include "Common.h"

namespace nox {

namespace {

// Maps a 0-to-1 channel to a byte, rounding to nearest: 0.5 gives 0.5 * 255 + 0.5 = 128, which
// truncates to 128. Values at or above 1 give 255, and values at or below 0 give 0.
uint32_t ChannelByte(float fValue) {
  if (fValue >= 1.0f) return 255;
  if (!(fValue > 0.0f)) return 0;  // NaN as well
  return uint32_t(fValue * 255.0f + 0.5f);
}

} // namespace

CFontDX::CFontDX(IDirect3DDevice9* pDevice, const std::string& sFaceName, int32_t iHeight)
    : m_pDevice(pDevice), m_pFont(nullptr) {
  // Width 0 lets D3DX choose the width for the height; the font has one mip level and is not
  // italic. The result is also kept in gLastD3DResult.
  gLastD3DResult = D3DXCreateFontA(pDevice, iHeight, 0, FW_SEMIBOLD, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, sFaceName.c_str(), &m_pFont);
  if (FAILED(gLastD3DResult) || !m_pFont) throw CErrorException(31);
}

CFontDX::~CFontDX() {
  if (m_pFont) m_pFont->Release();
}

D3DCOLOR CFontDX::ColourFromFloats(const float* pColour) {
  NOX_GUARD
  if (!pColour) NOX_RAISE("Invalid parameter");
  // The input order is red, green, blue, alpha, so {1, 0.5, 0, 1} packs to 0xFFFF8000.
  return ChannelByte(pColour[3]) << 24 | ChannelByte(pColour[0]) << 16 | ChannelByte(pColour[1]) << 8 |
         ChannelByte(pColour[2]);
  NOX_GUARD_END("nox::CFontDX::ColourFromFloats")
}

void CFontDX::TextPlacement(int32_t iX, int32_t iY, int32_t iHorizAlign, int32_t iVertAlign, RECT* pRect,
                            DWORD* pFormat) {
  // DT_NOCLIP lets the text draw beyond the degenerate rectangle built below.
  DWORD iFormat = DT_NOCLIP;
  switch (iHorizAlign) {
    case 1:
      iFormat |= DT_CENTER;
      pRect->left = iX;
      pRect->right = iX;
      break;
    case 2:
      iFormat |= DT_RIGHT;
      pRect->left = 0;
      pRect->right = iX;
      break;
    default:
      pRect->left = iX;
      pRect->right = 0;
      break;
  }
  switch (iVertAlign) {
    case 1:
      iFormat |= DT_VCENTER;
      pRect->top = iY;
      pRect->bottom = iY;
      break;
    case 2:
      iFormat |= DT_BOTTOM;
      pRect->top = 0;
      pRect->bottom = iY;
      break;
    default:
      pRect->top = iY;
      pRect->bottom = 0;
      break;
  }
  *pFormat = iFormat;
}

int32_t CFontDX::OutputText(const std::string& sText, int32_t iX, int32_t iY, const float* pColour,
                            int32_t iHorizAlign, int32_t iVertAlign) {
  NOX_GUARD
  RECT rect;
  DWORD iFormat;
  TextPlacement(iX, iY, iHorizAlign, iVertAlign, &rect, &iFormat);
  const D3DCOLOR colour = ColourFromFloats(pColour);
  return m_pFont->DrawTextA(nullptr, sText.c_str(), -1, &rect, iFormat, colour);
  NOX_GUARD_END("nox::CFontDX::OutputText")
}

void CFontDX::CalcTextSize(const std::string& sText, int32_t* pWidth, int32_t* pHeight) {
  NOX_GUARD
  RECT rect = {0, 0, 0, 0};
  // DT_CALCRECT only measures: the rectangle grows from the origin to the text's extent, and
  // nothing is drawn.
  m_pFont->DrawTextA(nullptr, sText.c_str(), -1, &rect, DT_CALCRECT, 0);
  if (pWidth) *pWidth = rect.right - rect.left;
  if (pHeight) *pHeight = rect.bottom - rect.top;
  NOX_GUARD_END("nox::CFontDX::CalcTextSize")
}

} // namespace nox
