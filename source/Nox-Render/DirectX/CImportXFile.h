// The X file importer: reads one file through the D3DX file component into frames, meshes and
// one global material list, and hands them to a mesh through IImportMesh.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CMatrix4x4.h"
#include "CVector3.h"
#include "IImportMesh.h"
#include "d3dx9.h"

namespace nox {

class CResourceManager;

struct SXFileUV {
  float u, v;
};

struct SXFileRGBAColour {
  float r, g, b, a;
};

struct SXFileFace {
  uint32_t indices[3];
};

struct SXFileFrame {
  std::string name;
  uint32_t depth = 0;
  uint32_t parent = 0;
  uint32_t childCount = 0;
  CMatrix4x4 matrix = IdentityMatrix();
  CMatrix4x4 secondMatrix = IdentityMatrix();
};

// The members of the X Material template from face colour to emissive colour, in its layout.
struct SXFileMaterialColours {
  SXFileRGBAColour faceColour;
  float power;
  float specular[3];
  float emissive[3];
};
static_assert(sizeof(SXFileMaterialColours) == 44, "the Material template's colours are 44 bytes");

struct SXFileMaterial {
  std::string name;
  SXFileMaterialColours colours = {{1, 1, 1, 1}, 20.0f, {0, 0, 0}, {0, 0, 0}};
  std::string textureFileName;
};

struct SXFileBoneWeight {
  uint32_t vertex;
  float weight;
};

struct SXFileBone {
  std::string name;
  uint32_t frame = 0;
  std::vector<SXFileBoneWeight> weights;
  CMatrix4x4 offsetMatrix = IdentityMatrix();
};

struct SXFileMesh {
  uint32_t frame = 0;
  std::vector<CVector3> positions;
  std::vector<CVector3> normals;
  std::vector<SXFileUV> textureCoords;
  std::vector<SXFileRGBAColour> colours;
  std::vector<SXFileFace> triangles;
  std::vector<uint32_t> triangleMaterials;
  std::vector<uint32_t> faceSizes;
  std::vector<SXFileFace> normalTriangles;
  std::vector<SXFileMaterial> materials;
  std::vector<uint32_t> globalMaterialIndex;
  std::vector<uint32_t> adjacency;
  uint32_t verticesBeforeDuplication = 0;
  std::vector<uint32_t> duplicationIndices;
  uint16_t maxSkinWeightsPerVertex = 0;
  uint16_t maxSkinWeightsPerFace = 0;
  std::vector<SXFileBone> bones;
  // Which lists a definition has filled already (a second one is an error).
  bool hasMaterialList = false;
  bool hasDuplication = false;
  bool hasAdjacency = false;
  bool hasSkinHeader = false;
  // The normal faces index the normals exactly as the faces index the positions; the normal
  // triangles are then left empty.
  bool normalsLikePositions = false;
};

class CXFileLock;
class CXFileChild;

// What references may add to an import beyond the file's own objects. A reference repeats the
// object it names, and the importer builds a frame, a mesh or a material for every repeat: a file
// of a few hundred bytes can name millions. Real files reference their materials from their
// meshes and, rarely, a mesh from a few frames; these bounds are far above that.
const uint64_t kMaxReferencedObjects = 65536;
const uint64_t kMaxReferencedBytes = uint64_t(32) << 20;

class CImportXFile : public IImportMesh {
public:
  explicit CImportXFile(CResourceManager* pResourceManager);
  ~CImportXFile() override;

  bool IsImported() override;
  int32_t ImportFile(const std::string& sPath) override;
  uint32_t GetNumNodes() override;
  void GetNode(uint32_t iIndex, SMeshNode* pNode) override;
  uint32_t GetNumSubMeshes() override;
  int32_t GetSubMesh(uint32_t iIndex, SSubMesh* pSubMesh) override;
  uint32_t GetNumMaterials() override;
  void GetMaterial(uint32_t iIndex, SMaterial* pMaterial) override;

  // True when the file begins with "xof ".
  static bool IsXFile(const std::string& sPath);

  CImportXFile(const CImportXFile&) = delete;
  CImportXFile& operator=(const CImportXFile&) = delete;

private:
  friend class CXFileLock;
  friend class CXFileChild;

  int32_t PrepareXFileObject(ID3DXFile** ppXFile);
  int32_t GetXFileEnumerator(ID3DXFile* pXFile, const std::string& sPath, ID3DXFileEnumObject** ppEnum);
  int32_t ParseXFile(ID3DXFileEnumObject* pEnum);
  int32_t ParseXFileFrame(ID3DXFileData* pObject, uint32_t iParent);
  int32_t ParseXFileMesh(ID3DXFileData* pObject, uint32_t iFrame);
  int32_t ReadMeshData(ID3DXFileData* pObject, SXFileMesh* pMesh);
  int32_t ReadNormalData(ID3DXFileData* pObject, ID3DXFileData* pMeshObject, SXFileMesh* pMesh);
  int32_t ReadTextureUVData(ID3DXFileData* pObject, SXFileMesh* pMesh);
  int32_t ReadVertexColourData(ID3DXFileData* pObject, SXFileMesh* pMesh);
  int32_t ReadMaterialData(ID3DXFileData* pObject, SXFileMesh* pMesh);
  int32_t ReadDuplicationData(ID3DXFileData* pObject, SXFileMesh* pMesh);
  int32_t ReadAdjacencyData(ID3DXFileData* pObject, SXFileMesh* pMesh);
  int32_t ReadSkinDefnData(ID3DXFileData* pObject, SXFileMesh* pMesh);
  int32_t ReadSkinWeightsData(ID3DXFileData* pObject, SXFileMesh* pMesh, uint32_t iBone);
  int32_t MatchFaceLists(SXFileMesh* pMesh);
  void MakeGlobalMaterialList();
  int32_t MatchBones();

  // Access to the file component.
  int32_t GetXFileNumChildren(ID3DXFileEnumObject* pEnum, SIZE_T* pCount);
  int32_t GetXFileNumChildren(ID3DXFileData* pObject, SIZE_T* pCount);
  int32_t GetXFileChild(ID3DXFileEnumObject* pEnum, SIZE_T iIndex, CXFileChild* pChild);
  int32_t GetXFileChild(ID3DXFileData* pObject, SIZE_T iIndex, CXFileChild* pChild);
  GUID GetXFileType(ID3DXFileData* pObject);
  int32_t GetXFileDataName(ID3DXFileData* pObject, std::string* pName);
  // Locks the object's data; with iExpectedSize other than kAnySize it must be exactly that size.
  // Readers lock through CXFileLock, which unlocks when it goes.
  int32_t LockXFileData(ID3DXFileData* pObject, const uint8_t** ppData, SIZE_T* pSize, SIZE_T iExpectedSize);
  void UnlockXFileData(ID3DXFileData* pObject);
  int32_t CopyXFileData(ID3DXFileData* pObject, void* pDest, SIZE_T iSize);
  // Reads iFaces MeshFace records ("n; i0, ..., in-1") at the cursor and appends the fan of each
  // to *pTriangles; with pSizes the face sizes are stored there, with pExpected each must equal
  // the one given. Every index must be below iIndexLimit.
  enum EFaceRead { kFacesRead, kFacesMalformed, kFaceSizeMismatch };
  EFaceRead ReadXFileLockedFaces(CXFileLock* pData, uint32_t iFaces, uint32_t iIndexLimit, uint32_t* pSizes,
                                 const uint32_t* pExpected, std::vector<SXFileFace>* pTriangles);
  // Whether the rest of the locked data (normal faces) is byte for byte the faces of the mesh.
  bool FacesAsInMesh(ID3DXFileData* pMeshObject, const SXFileMesh& mesh, const CXFileLock& data);
  // Counts what a reference adds; 12 with a warning beyond the bounds above.
  int32_t CountReferenced(uint64_t iObjects, uint64_t iBytes);

  static const SIZE_T kAnySize = ~SIZE_T(0);

  CResourceManager* m_pResourceManager;
  bool m_bImported;
  std::vector<SXFileFrame> m_Frames;
  std::vector<SXFileMesh> m_Meshes;
  std::vector<SXFileMaterial> m_GlobalMaterials;

  // References around the object being read, and what references have added so far.
  uint32_t m_iReferenceDepth;
  uint64_t m_iReferencedObjects;
  uint64_t m_iReferencedBytes;
};

} // namespace nox
