// The buffer manager of the Direct3D 9 render device: its roots are Direct3D vertex and index
// buffers.
#pragma once

#include <d3d9.h>

#include "CBufferManager.h"

namespace nox {

class CBufferManagerDX : public CBufferManager {
public:
  // The device is not owned; it outlives the manager.
  explicit CBufferManagerDX(IDirect3DDevice9* pDevice);

  // An index buffer when the first entry has the index usage, a vertex buffer otherwise.
  CBuffer* MakeRootCBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                           bool bGeneralise) override;

private:
  IDirect3DDevice9* m_pDevice;
};

} // namespace nox
