#include "CImportXFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "CResourceManager.h"
#include "Common.h"
#include "IOSWindow.h"
#include "Log.h"

namespace nox {

namespace {

const char kDataError[] = "Error parsing data objects in X-File";
const uint32_t kNoIndex = 0xFFFFFFFF;

// Releases a D3DX object when it goes out of scope.
template <typename T>
class CReleaser {
public:
  explicit CReleaser(T* p) : m_p(p) {}
  ~CReleaser() {
    if (m_p) m_p->Release();
  }
  CReleaser(const CReleaser&) = delete;
  CReleaser& operator=(const CReleaser&) = delete;

private:
  T* m_p;
};

uint32_t LoadUInt(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool NearOne(float f) { return std::fabs(f - 1.0f) <= 0.000001f; }

// The last component of a Windows or host path.
std::string BaseName(const std::string& sPath) {
  const size_t i = sPath.find_last_of("\\/");
  return i == std::string::npos ? sPath : sPath.substr(i + 1);
}

bool SameColours(const SXFileMaterialColours& a, const SXFileMaterialColours& b) {
  return a.faceColour.r == b.faceColour.r && a.faceColour.g == b.faceColour.g && a.faceColour.b == b.faceColour.b &&
         a.faceColour.a == b.faceColour.a && a.power == b.power && a.specular[0] == b.specular[0] &&
         a.specular[1] == b.specular[1] && a.specular[2] == b.specular[2] && a.emissive[0] == b.emissive[0] &&
         a.emissive[1] == b.emissive[1] && a.emissive[2] == b.emissive[2];
}

} // namespace

CImportXFile::CImportXFile(CResourceManager* pResourceManager)
    : m_pResourceManager(pResourceManager), m_bImported(false), m_pLockedData(nullptr), m_iLockedSize(0),
      m_iLockedPos(0) {}

CImportXFile::~CImportXFile() {}

bool CImportXFile::IsImported() { return m_bImported; }

bool CImportXFile::IsXFile(const std::string& sPath) {
  NOX_GUARD
  if (sPath.empty()) return false;
  FILE* pFile = std::fopen(NativePath(sPath).c_str(), "rb");
  if (!pFile) return false;
  char magic[4];
  const bool bXFile = std::fread(magic, 1, 4, pFile) == 4 && std::memcmp(magic, "xof ", 4) == 0;
  std::fclose(pFile);
  return bXFile;
  NOX_GUARD_END("nox::CImportXFile::IsXFile")
}

int32_t CImportXFile::ImportFile(const std::string& sPath) {
  NOX_GUARD
  m_Frames.clear();
  m_Meshes.clear();
  // One importer may be handed a second file: nothing of the first may leak into it.
  m_GlobalMaterials.clear();
  m_bImported = false;
  if (!IsXFile(sPath)) {
    gLog.Warn(2, "File is not an X-File");
    return 33;
  }
  ID3DXFile* pXFile = nullptr;
  int32_t iResult = PrepareXFileObject(&pXFile);
  if (iResult != 0) return iResult;
  ID3DXFileEnumObject* pEnum = nullptr;
  iResult = GetXFileEnumerator(pXFile, sPath, &pEnum);
  if (iResult != 0) {
    pXFile->Release();
    return iResult;
  }
  try {
    iResult = ParseXFile(pEnum);
  } catch (...) {
    pEnum->Release();
    pXFile->Release();
    m_Frames.clear();
    m_Meshes.clear();
    m_GlobalMaterials.clear();
    throw;
  }
  pEnum->Release();
  pXFile->Release();
  if (iResult == 0) {
    m_bImported = true;
    return 0;
  }
  m_Frames.clear();
  m_Meshes.clear();
  m_GlobalMaterials.clear();
  return iResult;
  NOX_GUARD_END("nox::CImportXFile::ImportFile")
}

int32_t CImportXFile::PrepareXFileObject(ID3DXFile** ppXFile) {
  NOX_GUARD
  ID3DXFile* pXFile = nullptr;
  HRESULT hr = D3DXFileCreate(&pXFile);
  if (FAILED(hr)) {
    if (hr == E_POINTER) NOX_RAISE("Invalid parameter to D3DXFileCreate");
    if (hr == E_OUTOFMEMORY) return 22;
    return 3;
  }
  struct STemplateSet {
    const void* data;
    SIZE_T size;
    const char* warning;
    int32_t result;
  };
  const STemplateSet sets[] = {
      {D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES, "Error registering RM templates for X-File", 3},
      {XSKINEXP_TEMPLATES, std::strlen(XSKINEXP_TEMPLATES), "Error registering skinning templates for X-File", 3},
      {XEXTENSIONS_TEMPLATES, std::strlen(XEXTENSIONS_TEMPLATES), "Error registering extension templates for X-File",
       12},
  };
  for (const STemplateSet& set : sets) {
    hr = pXFile->RegisterTemplates(set.data, set.size);
    if (FAILED(hr)) {
      pXFile->Release();
      if (hr == D3DXFERR_BADVALUE) NOX_RAISE("Invalid parameter to RegisterTemplates");
      gLog.Warn(1, set.warning);
      return set.result;
    }
  }
  *ppXFile = pXFile;
  return 0;
  NOX_GUARD_END("nox::CImportXFile::PrepareXFileObject")
}

int32_t CImportXFile::GetXFileEnumerator(ID3DXFile* pXFile, const std::string& sPath, ID3DXFileEnumObject** ppEnum) {
  NOX_GUARD
  const HRESULT hr = pXFile->CreateEnumObject(sPath.c_str(), D3DXF_FILELOAD_FROMFILE, ppEnum);
  if (SUCCEEDED(hr)) return 0;
  if (hr == D3DXFERR_BADVALUE) NOX_RAISE("Invalid parameter to CreateEnumObject");
  if (hr == D3DXFERR_PARSEERROR) {
    // The component parses the whole file here, so malformed data is found here.
    gLog.Warn(2, kDataError);
    return 12;
  }
  gLog.Warn(1, "Error creating enumerator for X-File");
  return 3;
  NOX_GUARD_END("nox::CImportXFile::GetXFileEnumerator")
}

int32_t CImportXFile::ParseXFile(ID3DXFileEnumObject* pEnum) {
  NOX_GUARD
  m_Frames.push_back(SXFileFrame());
  m_Frames[0].name = "Root";
  SIZE_T iCount = 0;
  int32_t iResult = GetXFileNumChildren(pEnum, &iCount);
  if (iResult != 0) return iResult;
  for (SIZE_T i = 0; i < iCount && iResult == 0; ++i) {
    ID3DXFileData* pChild = nullptr;
    iResult = GetXFileChild(pEnum, i, &pChild);
    if (iResult != 0) return iResult;
    CReleaser<ID3DXFileData> release(pChild);
    const GUID type = GetXFileType(pChild);
    if (type == TID_D3DRMFrame) {
      ++m_Frames[0].childCount;
      iResult = ParseXFileFrame(pChild, 0);
    } else if (type == TID_D3DRMFrameTransformMatrix) {
      iResult = CopyXFileData(pChild, m_Frames[0].matrix.e, 64);
    } else if (type == TID_D3DRMMesh) {
      iResult = ParseXFileMesh(pChild, 0);
    }
  }
  if (iResult != 0) return iResult;
  MakeGlobalMaterialList();
  return MatchBones();
  NOX_GUARD_END("nox::CImportXFile::ParseXFile")
}

int32_t CImportXFile::ParseXFileFrame(ID3DXFileData* pObject, uint32_t iParent) {
  NOX_GUARD
  const uint32_t iFrame = uint32_t(m_Frames.size());
  m_Frames.push_back(SXFileFrame());
  int32_t iResult = GetXFileDataName(pObject, &m_Frames[iFrame].name);
  if (iResult != 0) return iResult;
  m_Frames[iFrame].depth = m_Frames[iParent].depth + 1;
  m_Frames[iFrame].parent = iParent;
  SIZE_T iCount = 0;
  iResult = GetXFileNumChildren(pObject, &iCount);
  for (SIZE_T i = 0; i < iCount && iResult == 0; ++i) {
    ID3DXFileData* pChild = nullptr;
    iResult = GetXFileChild(pObject, i, &pChild);
    if (iResult != 0) return iResult;
    CReleaser<ID3DXFileData> release(pChild);
    const GUID type = GetXFileType(pChild);
    if (type == TID_D3DRMFrame) {
      ++m_Frames[iFrame].childCount;
      iResult = ParseXFileFrame(pChild, iFrame);
    } else if (type == TID_D3DRMFrameTransformMatrix) {
      iResult = CopyXFileData(pChild, m_Frames[iFrame].matrix.e, 64);
    } else if (type == TID_D3DRMMesh) {
      iResult = ParseXFileMesh(pChild, iFrame);
    }
  }
  return iResult;
  NOX_GUARD_END("nox::CImportXFile::ParseXFileFrame")
}

int32_t CImportXFile::ParseXFileMesh(ID3DXFileData* pObject, uint32_t iFrame) {
  NOX_GUARD
  m_Meshes.push_back(SXFileMesh());
  SXFileMesh* pMesh = &m_Meshes.back();
  pMesh->frame = iFrame;
  int32_t iResult = ReadMeshData(pObject, pMesh);
  if (iResult != 0) return iResult;
  SIZE_T iCount = 0;
  iResult = GetXFileNumChildren(pObject, &iCount);
  if (iResult != 0) return iResult;
  uint32_t iBone = 0;
  for (SIZE_T i = 0; i < iCount; ++i) {
    ID3DXFileData* pChild = nullptr;
    iResult = GetXFileChild(pObject, i, &pChild);
    if (iResult != 0) return iResult;
    CReleaser<ID3DXFileData> release(pChild);
    const GUID type = GetXFileType(pChild);
    if (type == TID_D3DRMMeshNormals) {
      iResult = ReadNormalData(pChild, pObject, pMesh);
    } else if (type == TID_D3DRMMeshTextureCoords) {
      iResult = ReadTextureUVData(pChild, pMesh);
    } else if (type == TID_D3DRMMeshVertexColors) {
      iResult = ReadVertexColourData(pChild, pMesh);
    } else if (type == TID_D3DRMMeshMaterialList) {
      iResult = ReadMaterialData(pChild, pMesh);
    } else if (type == DXFILEOBJ_VertexDuplicationIndices) {
      iResult = ReadDuplicationData(pChild, pMesh);
    } else if (type == DXFILEOBJ_FaceAdjacency) {
      iResult = ReadAdjacencyData(pChild, pMesh);
    } else if (type == DXFILEOBJ_XSkinMeshHeader) {
      iResult = ReadSkinDefnData(pChild, pMesh);
    } else if (type == DXFILEOBJ_SkinWeights) {
      iResult = ReadSkinWeightsData(pChild, pMesh, iBone);
      ++iBone;
    } else {
      gLog.Warn(3, "Unexpected data object type in X-File mesh");
    }
    if (iResult != 0) return iResult;
  }
  if (pMesh->bones.size() != iBone) {
    gLog.Warn(2, "Incorrect number of bones in X-File mesh");
    return 12;
  }
  // Faces without a material list get one default material, so that every triangle has one.
  if (!pMesh->hasMaterialList) {
    pMesh->materials.assign(1, SXFileMaterial());
    pMesh->triangleMaterials.assign(pMesh->triangles.size(), 0);
  }
  MatchFaceLists(pMesh);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ParseXFileMesh")
}

int32_t CImportXFile::ReadMeshData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint32_t iVertices = 0;
  if (!ReadXFileLockedUInt(&iVertices) || !LockedDataHolds(iVertices, 12)) return FailLockedRead(pObject);
  pMesh->positions.resize(iVertices);
  if (!ReadXFileLockedData(pMesh->positions.data(), SIZE_T(iVertices) * 12)) return FailLockedRead(pObject);
  uint32_t iFaces = 0;
  if (!ReadXFileLockedUInt(&iFaces) || !LockedDataHolds(iFaces, 4)) return FailLockedRead(pObject);
  pMesh->faceSizes.resize(iFaces);
  // An index beyond the vertices would be read out of them by every later step.
  if (ReadXFileLockedFaces(iFaces, iVertices, pMesh->faceSizes.data(), nullptr, &pMesh->triangles) != kFacesRead)
    return FailLockedRead(pObject);
  const bool bAllRead = m_iLockedPos == m_iLockedSize;
  UnlockXFileData(pObject);
  return bAllRead ? 0 : 12;
  NOX_GUARD_END("nox::CImportXFile::ReadMeshData")
}

int32_t CImportXFile::ReadNormalData(ID3DXFileData* pObject, ID3DXFileData* pMeshObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (!pMesh->normals.empty()) {
    gLog.Warn(2, "Multiple mesh normal definitions in X-File mesh");
    return 12;
  }
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint32_t iNormals = 0;
  if (!ReadXFileLockedUInt(&iNormals) || !LockedDataHolds(iNormals, 12)) return FailLockedRead(pObject);
  pMesh->normals.resize(iNormals);
  if (!ReadXFileLockedData(pMesh->normals.data(), SIZE_T(iNormals) * 12)) return FailLockedRead(pObject);
  uint32_t iFaces = 0;
  if (!ReadXFileLockedUInt(&iFaces)) return FailLockedRead(pObject);
  if (iFaces != pMesh->faceSizes.size()) {
    UnlockXFileData(pObject);
    gLog.Warn(2, "Inconsistent number of normal faces in X-File mesh");
    return 12;
  }
  pMesh->normalTriangles.clear();
  pMesh->normalsLikePositions = false;
  // Exporters mostly index normals as they index positions, one normal per position: when the
  // normal faces are the mesh's faces byte for byte, they hold every check the faces passed, and
  // the faces match as they are, without a list of their own.
  if (iNormals == pMesh->positions.size() && FacesAsInMesh(pMeshObject, *pMesh)) {
    pMesh->normalsLikePositions = true;
    UnlockXFileData(pObject);
    return 0;
  }
  // A normal index beyond the list would be read out of it when the faces are matched.
  const EFaceRead read =
      ReadXFileLockedFaces(iFaces, iNormals, nullptr, pMesh->faceSizes.data(), &pMesh->normalTriangles);
  if (read == kFaceSizeMismatch) {
    UnlockXFileData(pObject);
    gLog.Warn(2, "Mismatch between face and face normal lists in X-File mesh");
    return 12;
  }
  if (read != kFacesRead) return FailLockedRead(pObject);
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadNormalData")
}

int32_t CImportXFile::ReadTextureUVData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (!pMesh->textureCoords.empty()) {
    gLog.Warn(2, "Multiple texture coordinate definitions in X-File mesh");
    return 12;
  }
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint32_t iCount = 0;
  if (!ReadXFileLockedUInt(&iCount)) return FailLockedRead(pObject);
  if (iCount != pMesh->positions.size()) {
    UnlockXFileData(pObject);
    gLog.Warn(2, "Inconsistent number of texture coordinates in X-File mesh (or format unsupported)");
    return 12;
  }
  if (!LockedDataHolds(iCount, 8)) return FailLockedRead(pObject);
  pMesh->textureCoords.resize(iCount);
  if (!ReadXFileLockedData(pMesh->textureCoords.data(), SIZE_T(iCount) * 8)) return FailLockedRead(pObject);
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadTextureUVData")
}

int32_t CImportXFile::ReadVertexColourData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (!pMesh->colours.empty()) {
    gLog.Warn(2, "Multiple vertex colour definitions in X-File mesh");
    return 12;
  }
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint32_t iCount = 0;
  if (!ReadXFileLockedUInt(&iCount) || !LockedDataHolds(iCount, 20)) return FailLockedRead(pObject);
  // One colour per vertex, white where the file gives none; each entry names its vertex.
  pMesh->colours.assign(pMesh->positions.size(), SXFileRGBAColour{1, 1, 1, 1});
  const uint8_t* pEntry = m_pLockedData + m_iLockedPos;
  for (uint32_t c = 0; c < iCount; ++c, pEntry += 20) {
    const uint32_t iVertex = LoadUInt(pEntry);
    if (iVertex >= pMesh->colours.size()) return FailLockedRead(pObject);
    std::memcpy(&pMesh->colours[iVertex], pEntry + 4, 16);
  }
  m_iLockedPos += SIZE_T(iCount) * 20;
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadVertexColourData")
}

int32_t CImportXFile::ReadMaterialData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (pMesh->hasMaterialList) {
    gLog.Warn(2, "Multiple material lists in X-File mesh");
    return 12;
  }
  pMesh->hasMaterialList = true;
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint32_t iMaterials = 0;
  if (!ReadXFileLockedUInt(&iMaterials)) return FailLockedRead(pObject);
  // Every material is a child object, so the count cannot exceed what the file holds.
  SIZE_T iChildren = 0;
  iResult = GetXFileNumChildren(pObject, &iChildren);
  if (iResult != 0) {
    UnlockXFileData(pObject);
    return iResult;
  }
  if (iMaterials > iChildren) {
    UnlockXFileData(pObject);
    gLog.Warn(2, "Incorrect number of materials in X-File mesh");
    return 12;
  }
  const size_t iFirst = pMesh->materials.size();
  pMesh->materials.resize(iFirst + iMaterials);
  uint32_t iRefs = 0;
  if (!ReadXFileLockedUInt(&iRefs)) return FailLockedRead(pObject);
  const size_t iFaces = pMesh->faceSizes.size();
  if (iRefs == 1 && iFaces > 1) {
    gLog.Warn(4, "Non-standard single material reference in X-File mesh");
    uint32_t iMaterial = 0;
    if (!ReadXFileLockedUInt(&iMaterial) || iMaterial >= iMaterials) return FailLockedRead(pObject);
    pMesh->triangleMaterials.assign(pMesh->triangles.size(), iMaterial);
  } else if (iRefs != iFaces) {
    UnlockXFileData(pObject);
    gLog.Warn(2, "Inconsistent number of face material references in X-File mesh");
    return 12;
  } else {
    // One index per face: the list's bounds are checked once.
    if (!LockedDataHolds(iFaces, 4)) return FailLockedRead(pObject);
    const uint8_t* pIndex = m_pLockedData + m_iLockedPos;
    pMesh->triangleMaterials.resize(pMesh->triangles.size());
    uint32_t* pOut = pMesh->triangleMaterials.data();
    for (size_t f = 0; f < iFaces; ++f) {
      const uint32_t iMaterial = LoadUInt(pIndex + 4 * f);
      // An index beyond the list would give its triangles no material.
      if (iMaterial >= iMaterials) return FailLockedRead(pObject);
      const uint32_t n = pMesh->faceSizes[f];
      for (uint32_t k = 2; k < n; ++k) *pOut++ = iMaterial;
    }
    m_iLockedPos += SIZE_T(iFaces) * 4;
  }
  UnlockXFileData(pObject);

  uint32_t j = 0;
  for (SIZE_T i = 0; i < iChildren; ++i) {
    ID3DXFileData* pChild = nullptr;
    iResult = GetXFileChild(pObject, i, &pChild);
    if (iResult != 0) return iResult;
    CReleaser<ID3DXFileData> release(pChild);
    if (GetXFileType(pChild) != TID_D3DRMMaterial) {
      gLog.Warn(3, "Unexpected data object type in X-File material list");
      continue;
    }
    if (j >= iMaterials) {
      gLog.Warn(2, "Incorrect number of materials in X-File mesh");
      return 12;
    }
    SXFileMaterial& material = pMesh->materials[iFirst + j];
    ++j;
    iResult = GetXFileDataName(pChild, &material.name);
    if (iResult != 0) return iResult;
    iResult = CopyXFileData(pChild, &material.colours, sizeof(SXFileMaterialColours));
    if (iResult != 0) return iResult;
    SIZE_T iTextures = 0;
    iResult = GetXFileNumChildren(pChild, &iTextures);
    if (iResult != 0) return iResult;
    for (SIZE_T k = 0; k < iTextures; ++k) {
      ID3DXFileData* pTexture = nullptr;
      iResult = GetXFileChild(pChild, k, &pTexture);
      if (iResult != 0) return iResult;
      CReleaser<ID3DXFileData> releaseTexture(pTexture);
      if (GetXFileType(pTexture) != TID_D3DRMTextureFilename) {
        gLog.Warn(3, "Unexpected data object type in X-File material");
        continue;
      }
      iResult = LockXFileData(pTexture);
      if (iResult != 0) return iResult;
      // The text is stored in place; it ends at its zero or at the end of the data.
      const char* sText = reinterpret_cast<const char*>(m_pLockedData);
      material.textureFileName.assign(sText, strnlen(sText, m_iLockedSize));
      UnlockXFileData(pTexture);
    }
  }
  if (j != iMaterials) {
    gLog.Warn(2, "Incorrect number of materials in X-File mesh");
    return 12;
  }
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadMaterialData")
}

int32_t CImportXFile::ReadDuplicationData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (pMesh->hasDuplication) {
    gLog.Warn(2, "Multiple vertex duplication lists in X-File mesh");
    return 12;
  }
  pMesh->hasDuplication = true;
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint32_t iCount = 0;
  if (!ReadXFileLockedUInt(&iCount)) return FailLockedRead(pObject);
  if (iCount != pMesh->positions.size()) {
    UnlockXFileData(pObject);
    gLog.Warn(2, "Inconsistent number of vertices in vertex duplication list in X-File mesh");
    return 12;
  }
  if (!ReadXFileLockedUInt(&pMesh->verticesBeforeDuplication) || !LockedDataHolds(iCount, 4))
    return FailLockedRead(pObject);
  pMesh->duplicationIndices.resize(iCount);
  if (!ReadXFileLockedData(pMesh->duplicationIndices.data(), SIZE_T(iCount) * 4)) return FailLockedRead(pObject);
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadDuplicationData")
}

int32_t CImportXFile::ReadAdjacencyData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (pMesh->hasAdjacency) {
    gLog.Warn(2, "Multiple face adjacency lists in X-File mesh");
    return 12;
  }
  pMesh->hasAdjacency = true;
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint32_t iCount = 0;
  if (!ReadXFileLockedUInt(&iCount) || !LockedDataHolds(iCount, 4)) return FailLockedRead(pObject);
  pMesh->adjacency.resize(iCount);
  if (!ReadXFileLockedData(pMesh->adjacency.data(), SIZE_T(iCount) * 4)) return FailLockedRead(pObject);
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadAdjacencyData")
}

int32_t CImportXFile::ReadSkinDefnData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (pMesh->hasSkinHeader) {
    gLog.Warn(2, "Multiple skinning definitions in X-File mesh");
    return 12;
  }
  pMesh->hasSkinHeader = true;
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  uint16_t iBones = 0;
  if (!ReadXFileLockedUInt16(&pMesh->maxSkinWeightsPerVertex) || !ReadXFileLockedUInt16(&pMesh->maxSkinWeightsPerFace) ||
      !ReadXFileLockedUInt16(&iBones))
    return FailLockedRead(pObject);
  pMesh->bones.resize(pMesh->bones.size() + iBones);
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadSkinDefnData")
}

int32_t CImportXFile::ReadSkinWeightsData(ID3DXFileData* pObject, SXFileMesh* pMesh, uint32_t iBone) {
  NOX_GUARD
  if (pMesh->bones.empty() || iBone >= pMesh->bones.size()) {
    gLog.Warn(2, "Incorrect number of bones, or bones without skinning definition in X-File mesh");
    return 12;
  }
  int32_t iResult = LockXFileData(pObject);
  if (iResult != 0) return iResult;
  SXFileBone& bone = pMesh->bones[iBone];
  const char* sName = reinterpret_cast<const char*>(m_pLockedData + m_iLockedPos);
  const void* pZero = std::memchr(sName, 0, m_iLockedSize - m_iLockedPos);
  if (!pZero) return FailLockedRead(pObject);
  bone.name.assign(sName, static_cast<const char*>(pZero) - sName);
  m_iLockedPos += bone.name.size() + 1;
  uint32_t iWeights = 0;
  if (!ReadXFileLockedUInt(&iWeights) || !LockedDataHolds(iWeights, 8)) return FailLockedRead(pObject);
  bone.weights.resize(iWeights);
  const uint8_t* pVertices = m_pLockedData + m_iLockedPos;
  const uint8_t* pWeights = pVertices + SIZE_T(iWeights) * 4;
  for (uint32_t w = 0; w < iWeights; ++w) {
    bone.weights[w].vertex = LoadUInt(pVertices + 4 * SIZE_T(w));
    std::memcpy(&bone.weights[w].weight, pWeights + 4 * SIZE_T(w), 4);
  }
  m_iLockedPos += SIZE_T(iWeights) * 8;
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadSkinWeightsData")
}

void CImportXFile::MatchFaceLists(SXFileMesh* pMesh) {
  NOX_GUARD
  const bool bSameIndices =
      pMesh->normals.size() == pMesh->positions.size() &&
      (pMesh->normalsLikePositions ||
       (pMesh->normalTriangles.size() == pMesh->triangles.size() &&
        (pMesh->triangles.empty() || std::memcmp(pMesh->normalTriangles.data(), pMesh->triangles.data(),
                                                 pMesh->triangles.size() * sizeof(SXFileFace)) == 0)));
  if (bSameIndices) {
    // Exporters mostly index normals as they index positions: every corner then keeps its vertex,
    // and only vertices that no face uses lose their normal, as the general walk below would have it.
    std::vector<uint8_t> used(pMesh->positions.size(), 0);
    for (const SXFileFace& t : pMesh->triangles) used[t.indices[0]] = used[t.indices[1]] = used[t.indices[2]] = 1;
    for (size_t i = 0; i < used.size(); ++i)
      if (!used[i]) pMesh->normals[i] = CVector3(0, 0, 0);
  } else if (!pMesh->normals.empty()) {
    const uint32_t iVertices = uint32_t(pMesh->positions.size());
    // One entry per vertex as read and per corner (each corner makes at most one vertex), so
    // vertices that no face uses fit as well.
    size_t iCorners = 0;
    for (uint32_t n : pMesh->faceSizes) iCorners += n;
    const size_t iEntries = size_t(iVertices) + iCorners;
    std::vector<uint32_t> source(iEntries, kNoIndex);
    std::vector<uint32_t> normal(iEntries, kNoIndex);
    std::vector<uint32_t> next(iEntries, kNoIndex);
    uint32_t iCount = iVertices;
    for (size_t t = 0; t < pMesh->triangles.size(); ++t) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t p = pMesh->triangles[t].indices[c];
        const uint32_t n = pMesh->normalTriangles[t].indices[c];
        if (normal[p] == kNoIndex) {
          source[p] = p;
          normal[p] = n;
          continue;
        }
        uint32_t k = p;
        while (normal[k] != n && next[k] != kNoIndex) k = next[k];
        if (normal[k] == n) {
          pMesh->triangles[t].indices[c] = k;
          continue;
        }
        source[iCount] = p;
        normal[iCount] = n;
        next[k] = iCount;
        pMesh->triangles[t].indices[c] = iCount;
        ++iCount;
      }
    }
    const bool bUVs = !pMesh->textureCoords.empty();
    const bool bColours = !pMesh->colours.empty();
    const bool bDuplicates = !pMesh->duplicationIndices.empty();
    for (uint32_t v = iVertices; v < iCount; ++v) {
      const uint32_t s = source[v];
      pMesh->positions.push_back(pMesh->positions[s]);
      if (bUVs) pMesh->textureCoords.push_back(pMesh->textureCoords[s]);
      if (bColours) pMesh->colours.push_back(pMesh->colours[s]);
      if (bDuplicates) pMesh->duplicationIndices.push_back(pMesh->duplicationIndices[s]);
    }
    std::vector<CVector3> normals(iCount);
    for (uint32_t i = 0; i < iCount; ++i) {
      normals[i] = normal[i] == kNoIndex ? CVector3(0, 0, 0) : pMesh->normals[normal[i]];
    }
    pMesh->normals.swap(normals);
  }
  pMesh->faceSizes.clear();
  pMesh->faceSizes.shrink_to_fit();
  pMesh->normalTriangles.clear();
  pMesh->normalTriangles.shrink_to_fit();
  NOX_GUARD_END("nox::CImportXFile::MatchFaceLists")
}

void CImportXFile::MakeGlobalMaterialList() {
  NOX_GUARD
  for (SXFileMesh& mesh : m_Meshes) {
    mesh.globalMaterialIndex.resize(mesh.materials.size());
    for (size_t m = 0; m < mesh.materials.size(); ++m) {
      const SXFileMaterial& material = mesh.materials[m];
      size_t g = 0;
      while (g < m_GlobalMaterials.size() &&
             !(m_GlobalMaterials[g].name == material.name && SameColours(m_GlobalMaterials[g].colours, material.colours) &&
               m_GlobalMaterials[g].textureFileName == material.textureFileName))
        ++g;
      if (g == m_GlobalMaterials.size()) m_GlobalMaterials.push_back(material);
      mesh.globalMaterialIndex[m] = uint32_t(g);
    }
  }
  NOX_GUARD_END("nox::CImportXFile::MakeGlobalMaterialList")
}

int32_t CImportXFile::MatchBones() {
  NOX_GUARD
  for (SXFileMesh& mesh : m_Meshes) {
    for (SXFileBone& bone : mesh.bones) {
      size_t f = 0;
      while (f < m_Frames.size() && m_Frames[f].name != bone.name) ++f;
      if (f == m_Frames.size()) {
        gLog.Warn(2, "Bone without matching frame in X-File");
        return 12;
      }
      bone.frame = uint32_t(f);
    }
  }
  return 0;
  NOX_GUARD_END("nox::CImportXFile::MatchBones")
}

// ---- what the mesh reads ---------------------------------------------------------------------

uint32_t CImportXFile::GetNumNodes() { return uint32_t(m_Frames.size()); }

void CImportXFile::GetNode(uint32_t iIndex, SMeshNode* pNode) {
  NOX_GUARD
  if (iIndex >= m_Frames.size() || !pNode) NOX_RAISE("Invalid parameter");
  const SXFileFrame& frame = m_Frames[iIndex];
  pNode->name = frame.name;
  pNode->depth = frame.depth;
  pNode->parent = frame.parent;
  pNode->childCount = frame.childCount;
  pNode->matrix = frame.matrix;
  pNode->secondMatrix = frame.secondMatrix;
  NOX_GUARD_END("nox::CImportXFile::GetNode")
}

uint32_t CImportXFile::GetNumSubMeshes() { return uint32_t(m_Meshes.size()); }

int32_t CImportXFile::GetSubMesh(uint32_t iIndex, SSubMesh* pSubMesh) {
  NOX_GUARD
  if (iIndex >= m_Meshes.size() || !pSubMesh) NOX_RAISE("Invalid parameter");
  const SXFileMesh& mesh = m_Meshes[iIndex];
  pSubMesh->node = mesh.frame;
  pSubMesh->dataStruct.clear();
  pSubMesh->dataStruct.push_back({kTypeFloat3, kUsagePosition});
  const bool bNormals = !mesh.normals.empty();
  const bool bUVs = !mesh.textureCoords.empty();
  const bool bColours = !mesh.colours.empty();
  if (bNormals) pSubMesh->dataStruct.push_back({kTypeFloat3, kUsageNormal});
  if (bUVs) pSubMesh->dataStruct.push_back({kTypeFloat2, kUsageTexCoords});
  if (bColours) pSubMesh->dataStruct.push_back({kTypeFloat4, kUsageDiffuse});
  const uint32_t iStride = MeshDataStructSize(pSubMesh->dataStruct);
  const size_t iVertices = mesh.positions.size();
  pSubMesh->vertexCount = uint32_t(iVertices);
  pSubMesh->vertexData.reset(new (std::nothrow) uint8_t[iVertices * iStride]);
  if (!pSubMesh->vertexData) return 22;
  uint8_t* p = pSubMesh->vertexData.get();
  for (size_t v = 0; v < iVertices; ++v) {
    std::memcpy(p, &mesh.positions[v], 12);
    p += 12;
    if (bNormals) {
      std::memcpy(p, &mesh.normals[v], 12);
      p += 12;
    }
    if (bUVs) {
      std::memcpy(p, &mesh.textureCoords[v], 8);
      p += 8;
    }
    if (bColours) {
      std::memcpy(p, &mesh.colours[v], 16);
      p += 16;
    }
  }
  pSubMesh->primitiveType = kTriangleList;
  pSubMesh->faces.resize(mesh.triangles.size());
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    SMeshFace& face = pSubMesh->faces[t];
    std::memcpy(face.indices, mesh.triangles[t].indices, sizeof(face.indices));
    face.material = mesh.globalMaterialIndex[mesh.triangleMaterials[t]];
  }
  pSubMesh->faceBlocks.clear();
  return 0;
  NOX_GUARD_END("nox::CImportXFile::GetSubMesh")
}

uint32_t CImportXFile::GetNumMaterials() { return uint32_t(m_GlobalMaterials.size()); }

void CImportXFile::GetMaterial(uint32_t iIndex, SMaterial* pMaterial) {
  NOX_GUARD
  if (iIndex >= m_GlobalMaterials.size() || !pMaterial) NOX_RAISE("Invalid parameter");
  const SXFileMaterial& source = m_GlobalMaterials[iIndex];
  const SXFileMaterialColours& c = source.colours;
  SRenderProcessSpec& spec = pMaterial->renderSettings;
  std::memset(spec.bytes, 0, kMaterialSpecBytes);
  pMaterial->name = source.name;
  pMaterial->diffuse = {c.faceColour.r, c.faceColour.g, c.faceColour.b, c.faceColour.a};
  pMaterial->specular = {c.specular[0], c.specular[1], c.specular[2], 0};
  pMaterial->specularPower = c.power;

  uint32_t iDiffuseMode = 2;
  if (NearOne(c.faceColour.r) && NearOne(c.faceColour.g) && NearOne(c.faceColour.b) && NearOne(c.faceColour.a))
    iDiffuseMode = 0;
  else if (NearOne(c.faceColour.a))
    iDiffuseMode = 1;
  const float fSpecular = c.specular[0] * c.specular[0] + c.specular[1] * c.specular[1] + c.specular[2] * c.specular[2];
  SetSpecField(&spec, kSpecDiffuseMode, iDiffuseMode);
  SetSpecField(&spec, kSpecSpecularMode, fSpecular < 0.000001f ? 0 : 1);
  SetSpecField(&spec, kSpecLighting, 1);
  SetSpecField(&spec, kSpecLightingBeside, 1);
  SetSpecField(&spec, kSpecSpecularPower, c.power < 0.000001f ? 0 : 1);

  for (SMaterialTexture& texture : pMaterial->textures) {
    texture.fileName.clear();
    texture.texture = nullptr;
  }
  const std::string& sName = source.textureFileName;
  if (sName.empty()) {
    SetSpecField(&spec, kSpecStageCount, 0);
    SetSpecField(&spec, kSpecCullMode, kCullCCW);
    return;
  }
  // A name from inside a file is looked up only in the media folders, never as given: a model
  // cannot make the engine read a file elsewhere. The mesh looks the name up again as the program's
  // names are looked up, so it is handed the name only when that finds the same file, else the
  // path found. Files made on Windows name their textures with the exporter's folders
  // ("C:\models\tex\wood.bmp"); when such a name is not found, the base name is looked up.
  std::string sFileName = sName;
  std::string sFound;
  if (m_pResourceManager) {
    std::string sLookedUp = sName;
    sFound = m_pResourceManager->FindContainedResourceFile("Texture", sName);
    const std::string sBase = BaseName(sName);
    if (sFound.empty() && sBase != sName && !sBase.empty()) {
      sLookedUp = sBase;
      sFound = m_pResourceManager->FindContainedResourceFile("Texture", sBase);
    }
    if (!sFound.empty()) {
      sFileName = m_pResourceManager->FindResourceFile("Texture", sLookedUp) == sFound ? sLookedUp : sFound;
    } else if (!m_pResourceManager->FindResourceFile("Texture", sName).empty()) {
      // There is such a file, but not in the media folders (named by its full path, by ".." out of
      // a folder, or beside the program): it is not opened, and the material is drawn without it.
      // A name found nowhere is left to the mesh, which reports it and ends its load, as before.
      std::printf("Can't find/load texture: %s\n", sName.c_str());
      std::fflush(stdout);
      gLog.Warn(2, "Texture file outside the media folders in X-File material");
      SetSpecField(&spec, kSpecStageCount, 0);
      SetSpecField(&spec, kSpecCullMode, kCullCCW);
      return;
    }
  }
  SetSpecField(&spec, kSpecStageCount, 1);
  pMaterial->textures[0].fileName = sFileName;
  SetSpecField(&spec, SpecStageTexCoordSet(0), 0);
  SetSpecField(&spec, SpecStageFlag(0), 0);
  SetSpecField(&spec, SpecStageSecond(0), 2);

  uint32_t iCull = kCullNone, iAlphaTest = kAlphaTestOff, iAlphaRef = 0, iBlend = kBlendNone;
  if (sName.find("noxdecal") != std::string::npos) {
    iCull = kCullCCW;
    iAlphaTest = kAlphaTestGreater;
    iAlphaRef = 127;
  } else if (sName.find("noxcutout") != std::string::npos) {
    iAlphaTest = kAlphaTestGreater;
    iAlphaRef = 127;
  } else if (sName.find("noxadd") != std::string::npos) {
    iBlend = kBlendAdditive;
  } else if (sName.find("noxmul2") != std::string::npos) {
    iBlend = kBlendMultiply2;
  } else if (sName.find("noxmul") != std::string::npos) {
    iBlend = kBlendMultiply;
  } else {
    D3DXIMAGE_INFO info;
    const bool bAlpha = !sFound.empty() && SUCCEEDED(D3DXGetImageInfoFromFileA(sFound.c_str(), &info)) &&
                        info.Format == D3DFMT_A8R8G8B8;
    if (bAlpha) {
      iAlphaTest = kAlphaTestGreater;
      iAlphaRef = 16;
      iBlend = kBlendAlpha;
    } else {
      iCull = kCullCCW;
    }
  }
  SetSpecField(&spec, kSpecCullMode, iCull);
  SetSpecField(&spec, kSpecAlphaTest, iAlphaTest);
  SetSpecField(&spec, kSpecAlphaRef, iAlphaRef);
  SetSpecField(&spec, kSpecBlendMode, iBlend);
  NOX_GUARD_END("nox::CImportXFile::GetMaterial")
}

// ---- access to the file component ---------------------------------------------------------------

int32_t CImportXFile::GetXFileNumChildren(ID3DXFileEnumObject* pEnum, SIZE_T* pCount) {
  NOX_GUARD
  if (FAILED(pEnum->GetChildren(pCount))) {
    gLog.Warn(2, kDataError);
    return 12;
  }
  return 0;
  NOX_GUARD_END("nox::CImportXFile::GetXFileNumChildren")
}

int32_t CImportXFile::GetXFileNumChildren(ID3DXFileData* pObject, SIZE_T* pCount) {
  NOX_GUARD
  if (FAILED(pObject->GetChildren(pCount))) {
    gLog.Warn(2, kDataError);
    return 12;
  }
  return 0;
  NOX_GUARD_END("nox::CImportXFile::GetXFileNumChildren")
}

int32_t CImportXFile::GetXFileChild(ID3DXFileEnumObject* pEnum, SIZE_T iIndex, ID3DXFileData** ppChild) {
  NOX_GUARD
  const HRESULT hr = pEnum->GetChild(iIndex, ppChild);
  if (hr == D3DXFERR_NOMOREOBJECTS) NOX_RAISE("Invalid child ID");
  if (FAILED(hr)) {
    gLog.Warn(2, kDataError);
    return 12;
  }
  return 0;
  NOX_GUARD_END("nox::CImportXFile::GetXFileChild")
}

int32_t CImportXFile::GetXFileChild(ID3DXFileData* pObject, SIZE_T iIndex, ID3DXFileData** ppChild) {
  NOX_GUARD
  const HRESULT hr = pObject->GetChild(iIndex, ppChild);
  if (hr == D3DXFERR_NOMOREOBJECTS) NOX_RAISE("Invalid child ID");
  if (FAILED(hr)) {
    gLog.Warn(2, kDataError);
    return 12;
  }
  return 0;
  NOX_GUARD_END("nox::CImportXFile::GetXFileChild")
}

GUID CImportXFile::GetXFileType(ID3DXFileData* pObject) {
  NOX_GUARD
  GUID type;
  if (FAILED(pObject->GetType(&type))) NOX_RAISE("Failure getting X-File GUID");
  return type;
  NOX_GUARD_END("nox::CImportXFile::GetXFileType")
}

int32_t CImportXFile::GetXFileDataName(ID3DXFileData* pObject, std::string* pName) {
  NOX_GUARD
  SIZE_T iSize = 0;
  if (FAILED(pObject->GetName(nullptr, &iSize))) NOX_RAISE("Failure getting X-File name");
  pName->clear();
  if (iSize == 0) return 0;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[iSize]);
  if (!buffer) return 22;
  if (FAILED(pObject->GetName(buffer.get(), &iSize))) NOX_RAISE("Failure getting X-File name");
  pName->assign(buffer.get(), strnlen(buffer.get(), iSize));
  return 0;
  NOX_GUARD_END("nox::CImportXFile::GetXFileDataName")
}

int32_t CImportXFile::LockXFileData(ID3DXFileData* pObject, SIZE_T iExpectedSize) {
  NOX_GUARD
  SIZE_T iSize = 0;
  const void* pData = nullptr;
  if (FAILED(pObject->Lock(&iSize, &pData))) NOX_RAISE("Unexpected failure in Lock");
  if (iExpectedSize != kAnySize && iSize != iExpectedSize) {
    pObject->Unlock();
    gLog.Warn(2, kDataError);
    return 12;
  }
  m_pLockedData = static_cast<const uint8_t*>(pData);
  m_iLockedSize = iSize;
  m_iLockedPos = 0;
  return 0;
  NOX_GUARD_END("nox::CImportXFile::LockXFileData")
}

void CImportXFile::UnlockXFileData(ID3DXFileData* pObject) {
  NOX_GUARD
  pObject->Unlock();
  m_pLockedData = nullptr;
  m_iLockedSize = 0;
  m_iLockedPos = 0;
  NOX_GUARD_END("nox::CImportXFile::UnlockXFileData")
}

int32_t CImportXFile::CopyXFileData(ID3DXFileData* pObject, void* pDest, SIZE_T iSize) {
  NOX_GUARD
  const int32_t iResult = LockXFileData(pObject, iSize);
  if (iResult != 0) return iResult;
  std::memcpy(pDest, m_pLockedData, iSize);
  UnlockXFileData(pObject);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::CopyXFileData")
}

bool CImportXFile::ReadXFileLockedData(void* pDest, SIZE_T iSize) {
  if (iSize > m_iLockedSize - m_iLockedPos) return false;
  if (iSize > 0) std::memcpy(pDest, m_pLockedData + m_iLockedPos, iSize);
  m_iLockedPos += iSize;
  return true;
}

CImportXFile::EFaceRead CImportXFile::ReadXFileLockedFaces(uint32_t iFaces, uint32_t iIndexLimit, uint32_t* pSizes,
                                                          const uint32_t* pExpected,
                                                          std::vector<SXFileFace>* pTriangles) {
  // The faces are most of a mesh's data: they are read in one pass with a local cursor, each
  // face's size checked against the data once and its indices read without further checks; a
  // bad index is noted and reported at the end of its face.
  const uint8_t* p = m_pLockedData + m_iLockedPos;
  const uint8_t* const pEnd = m_pLockedData + m_iLockedSize;
  // The faces end the data of both templates that hold them, so their bytes tell the number of
  // triangles when every face has three corners or more (a word per face and per corner, three
  // corners more than triangles). The list grows past that only for faces of fewer corners, and
  // stays bounded by the data.
  const uint64_t iWords = SIZE_T(pEnd - p) / 4;
  std::vector<SXFileFace>& triangles = *pTriangles;
  triangles.resize(iWords > 3 * uint64_t(iFaces) ? size_t(iWords - 3 * uint64_t(iFaces)) : 0);
  SXFileFace* pOut = triangles.data();
  SXFileFace* pLimit = pOut + triangles.size();
  auto makeRoom = [&](size_t iMore) {
    const size_t iUsed = size_t(pOut - triangles.data());
    triangles.resize(std::max(iUsed + iMore, triangles.size() * 2));
    pOut = triangles.data() + iUsed;
    pLimit = triangles.data() + triangles.size();
  };
  EFaceRead result = kFacesRead;
  for (uint32_t f = 0; f < iFaces; ++f) {
    const SIZE_T iLeft = SIZE_T(pEnd - p);
    if (iLeft < 4) {
      result = kFacesMalformed;
      break;
    }
    const uint32_t n = LoadUInt(p);
    if (pExpected && n != pExpected[f]) {
      result = kFaceSizeMismatch;
      break;
    }
    if (n >= iLeft / 4) {  // the count and n indices
      result = kFacesMalformed;
      break;
    }
    if (pSizes) pSizes[f] = n;
    const uint8_t* pIndex = p + 4;
    p = pIndex + SIZE_T(n) * 4;
    // Fan order: (i0, i1, i2), (i0, i2, i3), ... A face of fewer than three corners makes no
    // triangle, but its indices are checked all the same. Triangles and quads, what exporters
    // mostly write, go without the loop.
    uint32_t iBad = 0;
    if (n == 3) {
      if (pOut == pLimit) makeRoom(1);
      const uint32_t i0 = LoadUInt(pIndex), i1 = LoadUInt(pIndex + 4), i2 = LoadUInt(pIndex + 8);
      iBad = (i0 >= iIndexLimit) | (i1 >= iIndexLimit) | (i2 >= iIndexLimit);
      *pOut++ = {{i0, i1, i2}};
    } else if (n == 4) {
      if (pLimit - pOut < 2) makeRoom(2);
      const uint32_t i0 = LoadUInt(pIndex), i1 = LoadUInt(pIndex + 4), i2 = LoadUInt(pIndex + 8),
                     i3 = LoadUInt(pIndex + 12);
      iBad = (i0 >= iIndexLimit) | (i1 >= iIndexLimit) | (i2 >= iIndexLimit) | (i3 >= iIndexLimit);
      pOut[0] = {{i0, i1, i2}};
      pOut[1] = {{i0, i2, i3}};
      pOut += 2;
    } else if (n < 3) {
      for (uint32_t k = 0; k < n; ++k) iBad |= LoadUInt(pIndex + 4 * SIZE_T(k)) >= iIndexLimit;
    } else {
      if (SIZE_T(pLimit - pOut) < n - 2) makeRoom(n - 2);
      const uint32_t i0 = LoadUInt(pIndex);
      uint32_t iPrevious = LoadUInt(pIndex + 4);
      iBad = (i0 >= iIndexLimit) | (iPrevious >= iIndexLimit);
      for (uint32_t k = 2; k < n; ++k) {
        const uint32_t i = LoadUInt(pIndex + 4 * SIZE_T(k));
        iBad |= i >= iIndexLimit;
        *pOut++ = {{i0, iPrevious, i}};
        iPrevious = i;
      }
    }
    if (iBad) {
      result = kFacesMalformed;
      break;
    }
  }
  triangles.resize(size_t(pOut - triangles.data()));
  m_iLockedPos = SIZE_T(p - m_pLockedData);
  return result;
}

bool CImportXFile::FacesAsInMesh(ID3DXFileData* pMeshObject, const SXFileMesh& mesh) {
  NOX_GUARD
  // The Mesh data is its vertex count, its positions, its face count, then its faces to the end.
  SIZE_T iSize = 0;
  const void* pData = nullptr;
  if (FAILED(pMeshObject->Lock(&iSize, &pData))) NOX_RAISE("Unexpected failure in Lock");
  const SIZE_T iFacesAt = 8 + 12 * SIZE_T(mesh.positions.size());
  const SIZE_T iBytes = m_iLockedSize - m_iLockedPos;
  const bool bSame = iSize >= iFacesAt && iSize - iFacesAt == iBytes &&
                     std::memcmp(static_cast<const uint8_t*>(pData) + iFacesAt, m_pLockedData + m_iLockedPos, iBytes) == 0;
  pMeshObject->Unlock();
  return bSame;
  NOX_GUARD_END("nox::CImportXFile::FacesAsInMesh")
}

bool CImportXFile::ReadXFileLockedUInt16(uint16_t* pValue) { return ReadXFileLockedData(pValue, 2); }

bool CImportXFile::LockedDataHolds(uint64_t n, uint64_t iItemSize) const {
  return n <= (m_iLockedSize - m_iLockedPos) / iItemSize;
}

int32_t CImportXFile::FailLockedRead(ID3DXFileData* pObject) {
  NOX_GUARD
  UnlockXFileData(pObject);
  gLog.Warn(2, kDataError);
  return 12;
  NOX_GUARD_END("nox::CImportXFile::FailLockedRead")
}

} // namespace nox
