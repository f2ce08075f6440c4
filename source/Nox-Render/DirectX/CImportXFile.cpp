#include "CImportXFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

#include "CResourceManager.h"
#include "Common.h"
#include "IOSWindow.h"
#include "Log.h"

namespace nox {

namespace {

const char kDataError[] = "Error parsing data objects in X-File";
const char kReferenceError[] = "X-File references repeat more objects or data than an import takes";
const uint32_t kNoIndex = 0xFFFFFFFF;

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

bool SameMaterial(const SXFileMaterial& a, const SXFileMaterial& b) {
  return a.name == b.name && SameColours(a.colours, b.colours) && a.textureFileName == b.textureFileName;
}

// A hash that materials equal by SameMaterial share: floats by value, so that 0 and -0 agree.
size_t MaterialHash(const SXFileMaterial& m) {
  size_t h = std::hash<std::string>()(m.name) ^ (std::hash<std::string>()(m.textureFileName) * 31);
  const float* pColours = &m.colours.faceColour.r;
  for (size_t i = 0; i < sizeof(SXFileMaterialColours) / sizeof(float); ++i) {
    const float f = pColours[i] == 0.0f ? 0.0f : pColours[i];
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    h = h * 1000003u ^ bits;
  }
  return h;
}

} // namespace

// A data object locked for reading at a cursor, for the length of a scope.
class CXFileLock {
public:
  CXFileLock(CImportXFile* pImporter, ID3DXFileData* pObject, SIZE_T iExpectedSize = CImportXFile::kAnySize)
      : m_pImporter(pImporter), m_pObject(pObject) {
    m_iResult = pImporter->LockXFileData(pObject, &m_pData, &m_iSize, iExpectedSize);
    if (m_iResult != 0) m_pObject = nullptr;
  }
  ~CXFileLock() { Unlock(); }
  CXFileLock(const CXFileLock&) = delete;
  CXFileLock& operator=(const CXFileLock&) = delete;

  // 0 when the data is locked, else the code to return.
  int32_t Result() const { return m_iResult; }
  void Unlock() {
    if (!m_pObject) return;
    m_pImporter->UnlockXFileData(m_pObject);
    m_pObject = nullptr;
  }
  // The data is not as its counts say: unlocks, writes the warning given (the generic one by
  // default) and gives 12.
  int32_t Fail(const char* sWarning = kDataError) {
    Unlock();
    gLog.Warn(2, sWarning);
    return 12;
  }

  // Reads and advances; false (nothing read) when fewer bytes are left.
  bool ReadData(void* pDest, SIZE_T iSize) {
    if (iSize > Left()) return false;
    if (iSize > 0) std::memcpy(pDest, Cursor(), iSize);
    m_iPos += iSize;
    return true;
  }
  // Called per index of every face: kept inline, with a copy of constant size.
  bool ReadUInt(uint32_t* pValue) {
    if (Left() < 4) return false;
    std::memcpy(pValue, Cursor(), 4);
    m_iPos += 4;
    return true;
  }
  bool ReadUInt16(uint16_t* pValue) { return ReadData(pValue, 2); }
  // Whether n items of iItemSize bytes could still be read: counts are checked before lists grow.
  bool Holds(uint64_t n, uint64_t iItemSize) const { return n <= Left() / iItemSize; }

  const uint8_t* Data() const { return m_pData; }
  SIZE_T Size() const { return m_iSize; }
  const uint8_t* Cursor() const { return m_pData + m_iPos; }
  SIZE_T Left() const { return m_iSize - m_iPos; }
  bool AtEnd() const { return m_iPos == m_iSize; }
  // Moves the cursor to p, which lies between it and the end.
  void MoveTo(const uint8_t* p) { m_iPos = SIZE_T(p - m_pData); }

private:
  CImportXFile* m_pImporter;
  ID3DXFileData* m_pObject;  // null once unlocked, or when the lock failed
  int32_t m_iResult;
  const uint8_t* m_pData = nullptr;
  SIZE_T m_iSize = 0;
  SIZE_T m_iPos = 0;
};

// A child data object for the length of a scope, released when it goes. While it lives, what is
// read in it counts against the bounds on what references add when it is a reference or lies in
// one.
class CXFileChild {
public:
  explicit CXFileChild(CImportXFile* pImporter) : m_pImporter(pImporter) {}
  ~CXFileChild() {
    if (!m_pObject) return;
    if (m_bReference) --m_pImporter->m_iReferenceDepth;
    m_pObject->Release();
  }
  CXFileChild(const CXFileChild&) = delete;
  CXFileChild& operator=(const CXFileChild&) = delete;

  ID3DXFileData* Get() const { return m_pObject; }
  // Takes the object the component handed out: 0, or 12 with a warning when it is more than
  // references may add.
  int32_t Take(ID3DXFileData* pObject) {
    m_pObject = pObject;
    m_bReference = pObject->IsReference() != FALSE;
    if (m_bReference) ++m_pImporter->m_iReferenceDepth;
    return m_pImporter->m_iReferenceDepth > 0 ? m_pImporter->CountReferenced(1, 0) : 0;
  }

private:
  CImportXFile* m_pImporter;
  ID3DXFileData* m_pObject = nullptr;
  bool m_bReference = false;
};

CImportXFile::CImportXFile(CResourceManager* pResourceManager)
    : m_pResourceManager(pResourceManager), m_bImported(false), m_iReferenceDepth(0), m_iReferencedObjects(0),
      m_iReferencedBytes(0) {}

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
  m_iReferenceDepth = 0;
  m_iReferencedObjects = 0;
  m_iReferencedBytes = 0;
  if (!IsXFile(sPath)) {
    gLog.Warn(2, "File is not an X-File");
    return 33;
  }
  ID3DXFile* pXFile = nullptr;
  int32_t iResult = PrepareXFileObject(&pXFile);
  if (iResult != 0) return iResult;
  ID3DXFileEnumObject* pEnum = nullptr;
  try {
    iResult = GetXFileEnumerator(pXFile, sPath, &pEnum);
  } catch (...) {
    pXFile->Release();  // a refused enumerator raises; the file object is still ours
    throw;
  }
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
    CXFileChild child(this);
    iResult = GetXFileChild(pEnum, i, &child);
    if (iResult != 0) return iResult;
    const GUID type = GetXFileType(child.Get());
    if (type == TID_D3DRMFrame) {
      ++m_Frames[0].childCount;
      iResult = ParseXFileFrame(child.Get(), 0);
    } else if (type == TID_D3DRMFrameTransformMatrix) {
      iResult = CopyXFileData(child.Get(), m_Frames[0].matrix.e, 64);
    } else if (type == TID_D3DRMMesh) {
      iResult = ParseXFileMesh(child.Get(), 0);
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
    CXFileChild child(this);
    iResult = GetXFileChild(pObject, i, &child);
    if (iResult != 0) return iResult;
    const GUID type = GetXFileType(child.Get());
    if (type == TID_D3DRMFrame) {
      ++m_Frames[iFrame].childCount;
      iResult = ParseXFileFrame(child.Get(), iFrame);
    } else if (type == TID_D3DRMFrameTransformMatrix) {
      iResult = CopyXFileData(child.Get(), m_Frames[iFrame].matrix.e, 64);
    } else if (type == TID_D3DRMMesh) {
      iResult = ParseXFileMesh(child.Get(), iFrame);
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
    CXFileChild child(this);
    iResult = GetXFileChild(pObject, i, &child);
    if (iResult != 0) return iResult;
    ID3DXFileData* pChild = child.Get();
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
  return MatchFaceLists(pMesh);
  NOX_GUARD_END("nox::CImportXFile::ParseXFileMesh")
}

int32_t CImportXFile::ReadMeshData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  uint32_t iVertices = 0;
  if (!data.ReadUInt(&iVertices) || !data.Holds(iVertices, 12)) return data.Fail();
  pMesh->positions.resize(iVertices);
  if (!data.ReadData(pMesh->positions.data(), SIZE_T(iVertices) * 12)) return data.Fail();
  uint32_t iFaces = 0;
  if (!data.ReadUInt(&iFaces) || !data.Holds(iFaces, 4)) return data.Fail();
  pMesh->faceSizes.resize(iFaces);
  // An index beyond the vertices would be read out of them by every later step.
  if (ReadXFileLockedFaces(&data, iFaces, iVertices, pMesh->faceSizes.data(), nullptr, &pMesh->triangles) != kFacesRead)
    return data.Fail();
  // Bytes left over are refused without a warning of their own.
  return data.AtEnd() ? 0 : 12;
  NOX_GUARD_END("nox::CImportXFile::ReadMeshData")
}

int32_t CImportXFile::ReadNormalData(ID3DXFileData* pObject, ID3DXFileData* pMeshObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (!pMesh->normals.empty()) {
    gLog.Warn(2, "Multiple mesh normal definitions in X-File mesh");
    return 12;
  }
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  uint32_t iNormals = 0;
  if (!data.ReadUInt(&iNormals) || !data.Holds(iNormals, 12)) return data.Fail();
  pMesh->normals.resize(iNormals);
  if (!data.ReadData(pMesh->normals.data(), SIZE_T(iNormals) * 12)) return data.Fail();
  uint32_t iFaces = 0;
  if (!data.ReadUInt(&iFaces)) return data.Fail();
  if (iFaces != pMesh->faceSizes.size()) return data.Fail("Inconsistent number of normal faces in X-File mesh");
  pMesh->normalTriangles.clear();
  pMesh->normalsLikePositions = false;
  // Exporters mostly index normals as they index positions, one normal per position: when the
  // normal faces are the mesh's faces byte for byte, they hold every check the faces passed, and
  // the faces match as they are, without a list of their own.
  if (iNormals == pMesh->positions.size() && FacesAsInMesh(pMeshObject, *pMesh, data)) {
    pMesh->normalsLikePositions = true;
    return 0;
  }
  // A normal index beyond the list would be read out of it when the faces are matched.
  const EFaceRead read =
      ReadXFileLockedFaces(&data, iFaces, iNormals, nullptr, pMesh->faceSizes.data(), &pMesh->normalTriangles);
  if (read == kFaceSizeMismatch) return data.Fail("Mismatch between face and face normal lists in X-File mesh");
  if (read != kFacesRead) return data.Fail();
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadNormalData")
}

int32_t CImportXFile::ReadTextureUVData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (!pMesh->textureCoords.empty()) {
    gLog.Warn(2, "Multiple texture coordinate definitions in X-File mesh");
    return 12;
  }
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  uint32_t iCount = 0;
  if (!data.ReadUInt(&iCount)) return data.Fail();
  if (iCount != pMesh->positions.size())
    return data.Fail("Inconsistent number of texture coordinates in X-File mesh (or format unsupported)");
  if (!data.Holds(iCount, 8)) return data.Fail();
  pMesh->textureCoords.resize(iCount);
  if (!data.ReadData(pMesh->textureCoords.data(), SIZE_T(iCount) * 8)) return data.Fail();
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadTextureUVData")
}

int32_t CImportXFile::ReadVertexColourData(ID3DXFileData* pObject, SXFileMesh* pMesh) {
  NOX_GUARD
  if (!pMesh->colours.empty()) {
    gLog.Warn(2, "Multiple vertex colour definitions in X-File mesh");
    return 12;
  }
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  uint32_t iCount = 0;
  if (!data.ReadUInt(&iCount) || !data.Holds(iCount, 20)) return data.Fail();
  // One colour per vertex, white where the file gives none; each entry names its vertex.
  pMesh->colours.assign(pMesh->positions.size(), SXFileRGBAColour{1, 1, 1, 1});
  const uint8_t* pEntry = data.Cursor();
  for (uint32_t c = 0; c < iCount; ++c, pEntry += 20) {
    const uint32_t iVertex = LoadUInt(pEntry);
    if (iVertex >= pMesh->colours.size()) return data.Fail();
    std::memcpy(&pMesh->colours[iVertex], pEntry + 4, 16);
  }
  data.MoveTo(pEntry);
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
  SIZE_T iChildren = 0;
  uint32_t iMaterials = 0;
  const size_t iFirst = pMesh->materials.size();
  {
    CXFileLock data(this, pObject);
    if (data.Result() != 0) return data.Result();
    if (!data.ReadUInt(&iMaterials)) return data.Fail();
    // Every material is a child object, so the count cannot exceed what the file holds.
    const int32_t iResult = GetXFileNumChildren(pObject, &iChildren);
    if (iResult != 0) return iResult;
    if (iMaterials > iChildren) return data.Fail("Incorrect number of materials in X-File mesh");
    pMesh->materials.resize(iFirst + iMaterials);
    uint32_t iRefs = 0;
    if (!data.ReadUInt(&iRefs)) return data.Fail();
    const size_t iFaces = pMesh->faceSizes.size();
    if (iRefs == 1 && iFaces > 1) {
      gLog.Warn(4, "Non-standard single material reference in X-File mesh");
      uint32_t iMaterial = 0;
      if (!data.ReadUInt(&iMaterial) || iMaterial >= iMaterials) return data.Fail();
      pMesh->triangleMaterials.assign(pMesh->triangles.size(), iMaterial);
    } else if (iRefs != iFaces) {
      return data.Fail("Inconsistent number of face material references in X-File mesh");
    } else {
      // One index per face: the list's bounds are checked once.
      if (!data.Holds(iFaces, 4)) return data.Fail();
      const uint8_t* pIndex = data.Cursor();
      pMesh->triangleMaterials.resize(pMesh->triangles.size());
      uint32_t* pOut = pMesh->triangleMaterials.data();
      for (size_t f = 0; f < iFaces; ++f) {
        const uint32_t iMaterial = LoadUInt(pIndex + 4 * f);
        // An index beyond the list would give its triangles no material.
        if (iMaterial >= iMaterials) return data.Fail();
        const uint32_t n = pMesh->faceSizes[f];
        for (uint32_t k = 2; k < n; ++k) *pOut++ = iMaterial;
      }
      data.MoveTo(pIndex + SIZE_T(iFaces) * 4);
    }
  }

  uint32_t j = 0;
  for (SIZE_T i = 0; i < iChildren; ++i) {
    CXFileChild child(this);
    int32_t iResult = GetXFileChild(pObject, i, &child);
    if (iResult != 0) return iResult;
    if (GetXFileType(child.Get()) != TID_D3DRMMaterial) {
      gLog.Warn(3, "Unexpected data object type in X-File material list");
      continue;
    }
    if (j >= iMaterials) {
      gLog.Warn(2, "Incorrect number of materials in X-File mesh");
      return 12;
    }
    SXFileMaterial& material = pMesh->materials[iFirst + j];
    ++j;
    iResult = GetXFileDataName(child.Get(), &material.name);
    if (iResult != 0) return iResult;
    iResult = CopyXFileData(child.Get(), &material.colours, sizeof(SXFileMaterialColours));
    if (iResult != 0) return iResult;
    SIZE_T iTextures = 0;
    iResult = GetXFileNumChildren(child.Get(), &iTextures);
    if (iResult != 0) return iResult;
    for (SIZE_T k = 0; k < iTextures; ++k) {
      CXFileChild texture(this);
      iResult = GetXFileChild(child.Get(), k, &texture);
      if (iResult != 0) return iResult;
      if (GetXFileType(texture.Get()) != TID_D3DRMTextureFilename) {
        gLog.Warn(3, "Unexpected data object type in X-File material");
        continue;
      }
      CXFileLock data(this, texture.Get());
      if (data.Result() != 0) return data.Result();
      // The text is stored in place; it ends at its zero or at the end of the data.
      const char* sText = reinterpret_cast<const char*>(data.Data());
      material.textureFileName.assign(sText, strnlen(sText, data.Size()));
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
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  uint32_t iCount = 0;
  if (!data.ReadUInt(&iCount)) return data.Fail();
  if (iCount != pMesh->positions.size())
    return data.Fail("Inconsistent number of vertices in vertex duplication list in X-File mesh");
  if (!data.ReadUInt(&pMesh->verticesBeforeDuplication) || !data.Holds(iCount, 4)) return data.Fail();
  pMesh->duplicationIndices.resize(iCount);
  if (!data.ReadData(pMesh->duplicationIndices.data(), SIZE_T(iCount) * 4)) return data.Fail();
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
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  uint32_t iCount = 0;
  if (!data.ReadUInt(&iCount) || !data.Holds(iCount, 4)) return data.Fail();
  pMesh->adjacency.resize(iCount);
  if (!data.ReadData(pMesh->adjacency.data(), SIZE_T(iCount) * 4)) return data.Fail();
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
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  uint16_t iBones = 0;
  if (!data.ReadUInt16(&pMesh->maxSkinWeightsPerVertex) || !data.ReadUInt16(&pMesh->maxSkinWeightsPerFace) ||
      !data.ReadUInt16(&iBones))
    return data.Fail();
  pMesh->bones.resize(pMesh->bones.size() + iBones);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadSkinDefnData")
}

int32_t CImportXFile::ReadSkinWeightsData(ID3DXFileData* pObject, SXFileMesh* pMesh, uint32_t iBone) {
  NOX_GUARD
  if (pMesh->bones.empty() || iBone >= pMesh->bones.size()) {
    gLog.Warn(2, "Incorrect number of bones, or bones without skinning definition in X-File mesh");
    return 12;
  }
  CXFileLock data(this, pObject);
  if (data.Result() != 0) return data.Result();
  SXFileBone& bone = pMesh->bones[iBone];
  const char* sName = reinterpret_cast<const char*>(data.Cursor());
  const void* pZero = std::memchr(sName, 0, data.Left());
  if (!pZero) return data.Fail();
  bone.name.assign(sName, static_cast<const char*>(pZero) - sName);
  data.MoveTo(static_cast<const uint8_t*>(pZero) + 1);
  uint32_t iWeights = 0;
  if (!data.ReadUInt(&iWeights) || !data.Holds(iWeights, 8)) return data.Fail();
  bone.weights.resize(iWeights);
  const uint8_t* pVertices = data.Cursor();
  const uint8_t* pWeights = pVertices + SIZE_T(iWeights) * 4;
  for (uint32_t w = 0; w < iWeights; ++w) {
    bone.weights[w].vertex = LoadUInt(pVertices + 4 * SIZE_T(w));
    std::memcpy(&bone.weights[w].weight, pWeights + 4 * SIZE_T(w), 4);
  }
  data.MoveTo(pWeights + SIZE_T(iWeights) * 4);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::ReadSkinWeightsData")
}

int32_t CImportXFile::MatchFaceLists(SXFileMesh* pMesh) {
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
    // A vertex is a pair of a position and a normal. A position keeps its number for the first
    // normal it is used with; every other pair becomes a new vertex, numbered in order of first
    // use, and is found again by its pair rather than by walking the position's earlier pairs.
    const uint32_t iVertices = uint32_t(pMesh->positions.size());
    std::vector<uint32_t> normal(iVertices, kNoIndex);  // per vertex, its normal index
    std::vector<uint32_t> source;                       // per new vertex, its position
    std::unordered_map<uint64_t, uint32_t> pairs;       // (position, normal) of new vertices
    for (size_t t = 0; t < pMesh->triangles.size(); ++t) {
      for (int c = 0; c < 3; ++c) {
        uint32_t& corner = pMesh->triangles[t].indices[c];
        const uint32_t p = corner;
        const uint32_t n = pMesh->normalTriangles[t].indices[c];
        if (normal[p] == kNoIndex) normal[p] = n;
        if (normal[p] == n) continue;
        const auto inserted = pairs.emplace((uint64_t(p) << 32) | n, uint32_t(normal.size()));
        if (inserted.second) {
          source.push_back(p);
          normal.push_back(n);
        }
        corner = inserted.first->second;
      }
    }
    const bool bUVs = !pMesh->textureCoords.empty();
    const bool bColours = !pMesh->colours.empty();
    const bool bDuplicates = !pMesh->duplicationIndices.empty();
    for (const uint32_t s : source) {
      pMesh->positions.push_back(pMesh->positions[s]);
      if (bUVs) pMesh->textureCoords.push_back(pMesh->textureCoords[s]);
      if (bColours) pMesh->colours.push_back(pMesh->colours[s]);
      if (bDuplicates) pMesh->duplicationIndices.push_back(pMesh->duplicationIndices[s]);
    }
    std::vector<CVector3> normals(normal.size());
    for (size_t i = 0; i < normal.size(); ++i)
      normals[i] = normal[i] == kNoIndex ? CVector3(0, 0, 0) : pMesh->normals[normal[i]];
    pMesh->normals.swap(normals);
  }
  pMesh->faceSizes.clear();
  pMesh->faceSizes.shrink_to_fit();
  pMesh->normalTriangles.clear();
  pMesh->normalTriangles.shrink_to_fit();
  return 0;
  NOX_GUARD_END("nox::CImportXFile::MatchFaceLists")
}

void CImportXFile::MakeGlobalMaterialList() {
  NOX_GUARD
  // Equal materials are found by their hash, not by a walk of the list.
  std::unordered_multimap<size_t, uint32_t> byHash;
  for (SXFileMesh& mesh : m_Meshes) {
    mesh.globalMaterialIndex.resize(mesh.materials.size());
    for (size_t m = 0; m < mesh.materials.size(); ++m) {
      const SXFileMaterial* pMaterial = &mesh.materials[m];
      const size_t iHash = MaterialHash(*pMaterial);
      uint32_t iGlobal = kNoIndex;
      for (auto range = byHash.equal_range(iHash); range.first != range.second; ++range.first) {
        if (SameMaterial(m_GlobalMaterials[range.first->second], *pMaterial)) {
          iGlobal = range.first->second;
          break;
        }
      }
      if (iGlobal == kNoIndex) {
        iGlobal = uint32_t(m_GlobalMaterials.size());
        m_GlobalMaterials.push_back(*pMaterial);
        byHash.emplace(iHash, iGlobal);
      }
      mesh.globalMaterialIndex[m] = iGlobal;
    }
  }
  NOX_GUARD_END("nox::CImportXFile::MakeGlobalMaterialList")
}

int32_t CImportXFile::MatchBones() {
  NOX_GUARD
  // The first frame of each name, found by the name rather than by a walk of the frames.
  std::unordered_map<std::string_view, uint32_t> frames;
  for (size_t f = 0; f < m_Frames.size(); ++f) frames.emplace(m_Frames[f].name, uint32_t(f));
  for (SXFileMesh& mesh : m_Meshes) {
    for (SXFileBone& bone : mesh.bones) {
      const auto it = frames.find(bone.name);
      if (it == frames.end()) {
        gLog.Warn(2, "Bone without matching frame in X-File");
        return 12;
      }
      bone.frame = it->second;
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
      gLog.Warn(2, ("Can't find/load texture: " + sName + " (outside the media folders)").c_str());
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

int32_t CImportXFile::GetXFileChild(ID3DXFileEnumObject* pEnum, SIZE_T iIndex, CXFileChild* pChild) {
  NOX_GUARD
  ID3DXFileData* pObject = nullptr;
  const HRESULT hr = pEnum->GetChild(iIndex, &pObject);
  if (hr == D3DXFERR_NOMOREOBJECTS) NOX_RAISE("Invalid child ID");
  if (FAILED(hr)) {
    gLog.Warn(2, kDataError);
    return 12;
  }
  return pChild->Take(pObject);
  NOX_GUARD_END("nox::CImportXFile::GetXFileChild")
}

int32_t CImportXFile::GetXFileChild(ID3DXFileData* pObject, SIZE_T iIndex, CXFileChild* pChild) {
  NOX_GUARD
  ID3DXFileData* pFound = nullptr;
  const HRESULT hr = pObject->GetChild(iIndex, &pFound);
  if (hr == D3DXFERR_NOMOREOBJECTS) NOX_RAISE("Invalid child ID");
  if (FAILED(hr)) {
    gLog.Warn(2, kDataError);
    return 12;
  }
  return pChild->Take(pFound);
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
  // A name repeated through a reference is copied each time.
  if (m_iReferenceDepth > 0) {
    const int32_t iResult = CountReferenced(0, iSize);
    if (iResult != 0) return iResult;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[iSize]);
  if (!buffer) return 22;
  if (FAILED(pObject->GetName(buffer.get(), &iSize))) NOX_RAISE("Failure getting X-File name");
  pName->assign(buffer.get(), strnlen(buffer.get(), iSize));
  return 0;
  NOX_GUARD_END("nox::CImportXFile::GetXFileDataName")
}

int32_t CImportXFile::LockXFileData(ID3DXFileData* pObject, const uint8_t** ppData, SIZE_T* pSize,
                                    SIZE_T iExpectedSize) {
  NOX_GUARD
  SIZE_T iSize = 0;
  const void* pData = nullptr;
  if (FAILED(pObject->Lock(&iSize, &pData))) NOX_RAISE("Unexpected failure in Lock");
  if (iExpectedSize != kAnySize && iSize != iExpectedSize) {
    pObject->Unlock();
    gLog.Warn(2, kDataError);
    return 12;
  }
  if (m_iReferenceDepth > 0) {
    const int32_t iResult = CountReferenced(0, iSize);
    if (iResult != 0) {
      pObject->Unlock();
      return iResult;
    }
  }
  *ppData = static_cast<const uint8_t*>(pData);
  *pSize = iSize;
  return 0;
  NOX_GUARD_END("nox::CImportXFile::LockXFileData")
}

void CImportXFile::UnlockXFileData(ID3DXFileData* pObject) {
  NOX_GUARD
  pObject->Unlock();
  NOX_GUARD_END("nox::CImportXFile::UnlockXFileData")
}

int32_t CImportXFile::CopyXFileData(ID3DXFileData* pObject, void* pDest, SIZE_T iSize) {
  NOX_GUARD
  CXFileLock data(this, pObject, iSize);
  if (data.Result() != 0) return data.Result();
  std::memcpy(pDest, data.Data(), iSize);
  return 0;
  NOX_GUARD_END("nox::CImportXFile::CopyXFileData")
}

CImportXFile::EFaceRead CImportXFile::ReadXFileLockedFaces(CXFileLock* pData, uint32_t iFaces, uint32_t iIndexLimit,
                                                          uint32_t* pSizes, const uint32_t* pExpected,
                                                          std::vector<SXFileFace>* pTriangles) {
  // The faces are most of a mesh's data: they are read in one pass with a local cursor, each
  // face's size checked against the data once and its indices read without further checks; a
  // bad index is noted and reported at the end of its face.
  const uint8_t* p = pData->Cursor();
  const uint8_t* const pEnd = pData->Data() + pData->Size();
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
  pData->MoveTo(p);
  return result;
}

bool CImportXFile::FacesAsInMesh(ID3DXFileData* pMeshObject, const SXFileMesh& mesh, const CXFileLock& data) {
  NOX_GUARD
  // The Mesh data is its vertex count, its positions, its face count, then its faces to the end.
  SIZE_T iSize = 0;
  const void* pData = nullptr;
  if (FAILED(pMeshObject->Lock(&iSize, &pData))) NOX_RAISE("Unexpected failure in Lock");
  const SIZE_T iFacesAt = 8 + 12 * SIZE_T(mesh.positions.size());
  const SIZE_T iBytes = data.Left();
  const bool bSame = iSize >= iFacesAt && iSize - iFacesAt == iBytes &&
                     std::memcmp(static_cast<const uint8_t*>(pData) + iFacesAt, data.Cursor(), iBytes) == 0;
  pMeshObject->Unlock();
  return bSame;
  NOX_GUARD_END("nox::CImportXFile::FacesAsInMesh")
}

int32_t CImportXFile::CountReferenced(uint64_t iObjects, uint64_t iBytes) {
  m_iReferencedObjects += iObjects;
  m_iReferencedBytes += iBytes;
  if (m_iReferencedObjects <= kMaxReferencedObjects && m_iReferencedBytes <= kMaxReferencedBytes) return 0;
  gLog.Warn(2, kReferenceError);
  return 12;
}

} // namespace nox
