// The render manager of the Direct3D 9 device: its draws are the device's, its processes
// generic processes compiled from the shader files.
#pragma once

#include <d3d9.h>

#include <set>
#include <string>

#include "CRenderManager.h"

namespace nox {

class CRenderManagerDX : public CRenderManager {
public:
  // The device is not owned; it outlives the manager.
  explicit CRenderManagerDX(IDirect3DDevice9* pDevice);

  void DrawPrimitive(const SRenderRecord& record) override;
  void DrawIndexedPrimitive(const SRenderRecord& record) override;

protected:
  CRenderProcess* MakeCRenderProcess(const SRenderProcessSpec& spec, const SRenderBucketSpec& bucketSpec) override;

private:
  IDirect3DDevice9* m_pDevice;
  // What the processes reported about their shaders, so that a broken file is named once.
  std::set<std::string> m_Reported;
};

} // namespace nox
