// The mesh: a model file's nodes, sub-meshes and materials, cut into face blocks of one material
// each; every block becomes a primitive with vertex and index sub-buffers, the material's texture
// surfaces and the render bucket that draws it.
#pragma once

#include <cstdint>
#include <vector>

#include "CResource.h"
#include "IImportMesh.h"
#include "IMesh.h"
#include "IRenderManager.h"

namespace nox {

class CRenderBucket;
class CRenderDevice;
class IBufferManager;
class ITextureManager;

// One face block as it is drawn.
struct SPrimitive {
  std::vector<CRenderBucket*> buckets;  // not owned
  uint32_t material = 0;
  // Stream 0 the vertex sub-buffer, stream 1 the index sub-buffer, surface k the surface of the
  // material's texture k; the process is left null here.
  SRenderBucketSpec bucketSpec;
  SRenderRecord record;
};

// Blocks of more vertices than this take 32-bit indices.
const uint32_t kMaxIndex16Vertices = 65536;

class CMesh : public IMesh, public CResource {
public:
  // Takes the buffer, texture and render managers of the started device.
  CMesh(CRenderDevice* pDevice, const SResourceSpec& spec);
  ~CMesh() override;

  bool IsLoaded() override { return m_bLoaded; }
  bool IsAllocated() override { return m_bAllocated; }
  uint32_t GetNumTriangles() override;
  void BeginEnumTriangles() override;
  bool GetTriangle(CVector3* pA, CVector3* pB, CVector3* pC) override;
  uint32_t GetNumVertices() override;
  void BeginEnumVertices() override;
  bool GetVertex(CVector3* pVertex) override;
  uint32_t GetNumNodes() override { return uint32_t(m_Nodes.size()); }
  const SMeshNode* GetNode(uint32_t iIndex) override;
  int32_t AllocateResources() override;
  void Render(TMatrixArrayRef pMatrices) override;

  // Meshes come from importers only.
  int32_t Load(const std::string& sFileName);
  // Copies the importer's model and builds the face blocks, textures and primitives: 0, 12 for
  // no importer, one that has not imported or a model that does not hold together, or the code
  // of the step that failed (the mesh is then unloaded).
  int32_t Import(IImportMesh* pImporter);
  // Frees the model; flags, textures, sub-buffers and buckets stay as they are.
  void Unload();
  int32_t CreateMaterialTextures();
  void ReleaseMaterialTextures();
  void GroupSharableFaces();
  // 0, or 22 when the re-laid vertex data cannot be had.
  int32_t CreateFaceBlocks();
  int32_t CreatePrimitives();
  // Maps the texture coordinates that each of the material's textures uses into its area.
  void AdjustUVs(uint32_t iMaterial, const TMeshDataStruct& dataStruct, uint32_t iVertexCount, uint8_t* pVertices);

  const std::vector<SSubMesh>& GetSubMeshes() const { return m_SubMeshes; }
  const std::vector<SMaterial>& GetMaterials() const { return m_Materials; }
  const std::vector<SPrimitive>& GetPrimitives() const { return m_Primitives; }
  IBufferManager* GetBufferManager() const { return m_pBufferManager; }
  ITextureManager* GetTextureManager() const { return m_pTextureManager; }
  IRenderManager* GetRenderManager() const { return m_pRenderManager; }

  CMesh(const CMesh&) = delete;
  CMesh& operator=(const CMesh&) = delete;

private:
  // Whether the copied model can be cut and drawn: face indices inside their sub-mesh's
  // vertices, materials inside the list, vertex data where vertices are counted.
  bool IsModelConsistent() const;
  // A texture cannot be laid on vertices without the texture coordinates its stage names. Other
  // readers draw such a part, so it is drawn untextured (with a warning) rather than the model
  // refused: its faces take a copy of the material without textures, or the material loses them
  // when no face can show them.
  void DropTexturesWithoutCoordinates();

  IBufferManager* m_pBufferManager;
  ITextureManager* m_pTextureManager;
  IRenderManager* m_pRenderManager;
  bool m_bLoaded;
  bool m_bAllocated;
  std::vector<SMeshNode> m_Nodes;
  std::vector<SSubMesh> m_SubMeshes;
  std::vector<SMaterial> m_Materials;
  std::vector<SPrimitive> m_Primitives;
  // Walk positions; a sub-mesh position past the end means the walk is over or not begun.
  size_t m_iTriangleSubMesh;
  uint32_t m_iTriangleFace;
  size_t m_iTriangleBlock;  // the block of the face at the walk's position
  size_t m_iVertexSubMesh;
  uint32_t m_iVertexCounter;
};

// Materials that can share a render state: equal render settings, and the colours and power
// that those settings use.
bool MaterialsEqual(const SMaterial& a, const SMaterial& b);

} // namespace nox
