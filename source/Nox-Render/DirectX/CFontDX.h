// A font on one D3DX font object: semi-bold, upright, of the given character height.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "CFont.h"

namespace nox {

class CFontDX : public CFont {
public:
  // Throws CErrorException 31 when D3DX cannot make the font.
  CFontDX(IDirect3DDevice9* pDevice, const std::string& sFaceName, int32_t iHeight);
  ~CFontDX() override;

  // The D3DX result: the height of the text drawn, 0 on failure.
  int32_t OutputText(const std::string& sText, int32_t iX, int32_t iY, const float* pColour, int32_t iHorizAlign,
                     int32_t iVertAlign) override;
  void CalcTextSize(const std::string& sText, int32_t* pWidth, int32_t* pHeight) override;

  // Red, green, blue, alpha in 0 to 1 (clamped) as 0xAARRGGBB.
  static D3DCOLOR ColourFromFloats(const float* pColour);
  // The degenerate, unclipped rectangle and format that put the text's left edge, centre or
  // right edge at x and its top, middle or bottom at y. Unknown alignments count as left, top.
  static void TextPlacement(int32_t iX, int32_t iY, int32_t iHorizAlign, int32_t iVertAlign, RECT* pRect,
                            DWORD* pFormat);

  CFontDX(const CFontDX&) = delete;
  CFontDX& operator=(const CFontDX&) = delete;

private:
  IDirect3DDevice9* m_pDevice;
  ID3DXFont* m_pFont;
};

} // namespace nox
