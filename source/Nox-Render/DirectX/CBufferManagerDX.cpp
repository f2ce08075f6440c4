/*
 * Makes the Direct3D 9 root buffers. The layout's first entry chooses an index buffer or a vertex
 * buffer, and that class's GeneraliseSpec may rewrite the layout and element count first. The
 * buffer is then created on the manager's device.
 */
#include "CBufferManagerDX.h"

#include "CIndexBufferDX.h"
#include "CVertexBufferDX.h"
#include "Common.h"

namespace nox {

CBufferManagerDX::CBufferManagerDX(IDirect3DDevice9* pDevice) : m_pDevice(pDevice) {
  NOX_GUARD
  NOX_GUARD_END("nox::CBufferManagerDX::CBufferManagerDX")
}

CBuffer* CBufferManagerDX::MakeRootCBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                                           bool bGeneralise) {
  NOX_GUARD
  const bool bIndex = !dataType.empty() && dataType[0].usage == kUsageIndex;
  // The request as given, used unchanged unless bGeneralise is set.
  TMeshDataStruct rootType = dataType;
  uint32_t iRootElements = iNumElements;
  if (bGeneralise) {
    if (bIndex) CIndexBufferDX::GeneraliseSpec(iCaps, dataType, iNumElements, &rootType, &iRootElements);
    else CVertexBufferDX::GeneraliseSpec(iCaps, dataType, iNumElements, &rootType, &iRootElements);
  }
  if (bIndex) return new CIndexBufferDX(m_pDevice, iCaps, rootType, iRootElements);
  return new CVertexBufferDX(m_pDevice, iCaps, rootType, iRootElements);
  NOX_GUARD_END("nox::CBufferManagerDX::MakeRootCBuffer")
}

} // namespace nox
