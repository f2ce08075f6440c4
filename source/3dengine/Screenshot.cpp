#include "Screenshot.h"

#include <cstdint>
#include <vector>

// The writer's functions stay private to this file, so that programs with a writer of their
// own link as well.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "CIrrlichtEngine.h"
#include "CNoxEngine.h"
#include "CRenderDeviceDX.h"
#include "IOSWindow.h"
#include "d3d9sim.h"

namespace vel {

namespace {

// The core back end: the Direct3D device's back buffer still holds the frame it presented last.
bool SaveNoxScreenshot(CNoxEngine* pEngine, const std::string& sPngFile) {
  nox::CRenderDeviceDX* pDevice = dynamic_cast<nox::CRenderDeviceDX*>(pEngine->GetRenderDevice());
  if (!pDevice || !pDevice->GetD3DDevice()) return false;
  int iWidth = 0, iHeight = 0;
  std::vector<uint8_t> rgba;
  if (!d3d9sim::ReadPresentedFrame(pDevice->GetD3DDevice(), &iWidth, &iHeight, &rgba)) return false;
  if (iWidth <= 0 || iHeight <= 0) return false;
  return stbi_write_png(nox::NativePath(sPngFile).c_str(), iWidth, iHeight, 4, rgba.data(), iWidth * 4) != 0;
}

} // namespace

void KeepFramesForScreenshots(I3DEngine* pEngine) {
  try {
    if (CNoxEngine* pNox = dynamic_cast<CNoxEngine*>(pEngine)) {
      nox::CRenderDeviceDX* pDevice = dynamic_cast<nox::CRenderDeviceDX*>(pNox->GetRenderDevice());
      if (pDevice && pDevice->GetD3DDevice()) d3d9sim::KeepPresentedFrames(pDevice->GetD3DDevice(), true);
    } else if (CIrrlichtEngine* pIrrlicht = dynamic_cast<CIrrlichtEngine*>(pEngine)) {
      pIrrlicht->KeepFramesForScreenshots(true);
    }
  } catch (...) {
    // Without a device there is nothing to keep; SaveScreenshot then reports false.
  }
}

bool SaveScreenshot(I3DEngine* pEngine, const std::string& pngFile) {
  try {
    if (CNoxEngine* pNox = dynamic_cast<CNoxEngine*>(pEngine)) return SaveNoxScreenshot(pNox, pngFile);
    if (CIrrlichtEngine* pIrrlicht = dynamic_cast<CIrrlichtEngine*>(pEngine)) return pIrrlicht->SaveScreenshot(pngFile);
  } catch (...) {
    // A picture that cannot be taken is reported by the result alone.
  }
  return false;
}

} // namespace vel
