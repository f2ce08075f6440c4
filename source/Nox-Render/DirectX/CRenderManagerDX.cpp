/*
 * Turns render records into Direct3D 9 draw calls on a device it does not own, and creates the
 * generic processes that render with that device. Both draw methods work out the primitive count
 * from the record's vertex or index count and its primitive type. They skip records with fewer
 * than three vertices or indices and raise on any type other than strips and lists. Every process
 * made here gets the same device and a pointer to the manager's one set of reported names, so that
 * set is shared among all of them.
 */
#include "CRenderManagerDX.h"

#include <new>

#include "CGenericProcessDX.h"
#include "Common.h"
#include "MeshTypes.h"

namespace nox {

CRenderManagerDX::CRenderManagerDX(IDirect3DDevice9* pDevice) : m_pDevice(pDevice) {
  NOX_GUARD
  if (!pDevice) NOX_RAISE("Invalid parameter");
  NOX_GUARD_END("nox::CRenderManagerDX::CRenderManagerDX")
}

void CRenderManagerDX::DrawPrimitive(const SRenderRecord& record) {
  NOX_GUARD
  const UINT iStart = record.baseVertex + record.minVertexIndex;
  switch (record.primitiveType) {
    case kTriangleStrip:
      // Fewer than three vertices make no triangle; the count must not wrap round.
      if (record.vertexCount >= 3) m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, iStart, record.vertexCount - 2);
      break;
    case kTriangleList:
      // Integer division drops spare vertices: a list of 7 vertices draws 2 triangles.
      if (record.vertexCount >= 3) m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, iStart, record.vertexCount / 3);
      break;
    default: NOX_RAISE("Invalid primitive type");
  }
  NOX_GUARD_END("nox::CRenderManagerDX::DrawPrimitive")
}

void CRenderManagerDX::DrawIndexedPrimitive(const SRenderRecord& record) {
  NOX_GUARD
  const UINT iStart = record.startIndex + record.indexOffset;
  switch (record.primitiveType) {
    case kTriangleStrip:
      // A strip of n indices makes n - 2 triangles, so 5 indices draw 3; the vertex count and
      // minimum index are passed on as the range the indices touch.
      if (record.indexCount >= 3)
        m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, INT(record.baseVertex), record.minVertexIndex,
                                        record.vertexCount, iStart, record.indexCount - 2);
      break;
    case kTriangleList:
      if (record.indexCount >= 3)
        m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(record.baseVertex), record.minVertexIndex,
                                        record.vertexCount, iStart, record.indexCount / 3);
      break;
    default: NOX_RAISE("Invalid primitive type");
  }
  NOX_GUARD_END("nox::CRenderManagerDX::DrawIndexedPrimitive")
}

CRenderProcess* CRenderManagerDX::MakeCRenderProcess(const SRenderProcessSpec& spec,
                                                     const SRenderBucketSpec& bucketSpec) {
  NOX_GUARD
  return new (std::nothrow) CGenericProcessDX(m_pDevice, spec, bucketSpec, &m_Reported);
  NOX_GUARD_END("nox::CRenderManagerDX::MakeCRenderProcess")
}

} // namespace nox
