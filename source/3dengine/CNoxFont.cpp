#include "CNoxFont.h"

#include "ITextureManager.h"
#include "Nox-Render/IFont.h"
#include "VelaGuard.h"

namespace vel {

namespace {

int32_t KnownAlignment(int32_t iAlignment) {
  return iAlignment >= 0 && iAlignment <= 2 ? iAlignment : 0;
}

} // namespace

CNoxFont::CNoxFont(nox::ITextureManager* pTextureManager, nox::IFont* pFont)
    : m_pTextureManager(pTextureManager), m_pFont(pFont) {}

CNoxFont::~CNoxFont() {
  try {
    m_pTextureManager->RemoveFont(m_pFont);
  } catch (...) {
    // A destructor must not throw; the texture manager releases what it still holds when it goes.
  }
}

int CNoxFont::TextPixelWidth(const std::string& text) {
  VEL_GUARD("TextPixelWidth")
  int32_t iWidth = 0;
  m_pFont->CalcTextSize(text, &iWidth, nullptr);
  return iWidth;
  VEL_GUARD_END
}

int CNoxFont::TextPixelHeight(const std::string& text) {
  VEL_GUARD("TextPixelHeight")
  int32_t iHeight = 0;
  m_pFont->CalcTextSize(text, nullptr, &iHeight);
  return iHeight;
  VEL_GUARD_END
}

void CNoxFont::PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign, int vertAlign) {
  VEL_GUARD("PrintText")
  m_Requests.push_back(SDrawRequest{text, x, y, colour, horizAlign, vertAlign});
  VEL_GUARD_END
}

void CNoxFont::Flush() {
  VEL_GUARD("Flush")
  // The queue is emptied even when a request fails, so a bad request is not drawn for ever.
  std::vector<SDrawRequest> requests;
  requests.swap(m_Requests);
  for (const SDrawRequest& request : requests) {
    const float afColour[4] = {float((request.colour >> 16) & 0xFF) / 255.0f, float((request.colour >> 8) & 0xFF) / 255.0f,
                               float(request.colour & 0xFF) / 255.0f, float((request.colour >> 24) & 0xFF) / 255.0f};
    m_pFont->OutputText(request.text, request.x, request.y, afColour, KnownAlignment(request.horizontal),
                        KnownAlignment(request.vertical));
  }
  VEL_GUARD_END
}

} // namespace vel
