// Feeds arbitrary bytes to the X file component as a file held in memory, with the standard
// templates registered, and walks whatever it accepts: every object's type, name, data and
// children, references included. Any crash, sanitizer report, hang or oversized allocation is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "d3dx9xof.h"

namespace {

ID3DXFile* FileObject() {
  static ID3DXFile* s_pFile = [] {
    ID3DXFile* p = nullptr;
    D3DXFileCreate(&p);
    p->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES);
    p->RegisterTemplates(XSKINEXP_TEMPLATES, std::strlen(XSKINEXP_TEMPLATES));
    p->RegisterTemplates(XEXTENSIONS_TEMPLATES, std::strlen(XEXTENSIONS_TEMPLATES));
    return p;
  }();
  return s_pFile;
}

// Reads everything an importer would, touching every byte of the data.
uint32_t Walk(ID3DXFileData* pData, int iDepth) {
  uint32_t iSum = 0;
  GUID type;
  pData->GetType(&type);
  SIZE_T iSize = 0;
  if (SUCCEEDED(pData->GetName(nullptr, &iSize)) && iSize > 0) {
    char sName[256];
    if (iSize <= sizeof(sName) && SUCCEEDED(pData->GetName(sName, &iSize))) iSum += uint8_t(sName[0]);
  }
  const void* p = nullptr;
  if (SUCCEEDED(pData->Lock(&iSize, &p))) {
    for (SIZE_T i = 0; i < iSize; ++i) iSum += static_cast<const uint8_t*>(p)[i];
    pData->Unlock();
  }
  SIZE_T n = 0;
  pData->GetChildren(&n);
  for (SIZE_T i = 0; i < n; ++i) {
    ID3DXFileData* pChild = nullptr;
    if (SUCCEEDED(pData->GetChild(i, &pChild))) {
      iSum += Walk(pChild, iDepth + 1);
      pChild->Release();
    }
  }
  return iSum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  D3DXF_FILELOADMEMORY memory{data, size};
  ID3DXFileEnumObject* pEnum = nullptr;
  if (FAILED(FileObject()->CreateEnumObject(&memory, D3DXF_FILELOAD_FROMMEMORY, &pEnum))) return 0;
  SIZE_T n = 0;
  pEnum->GetChildren(&n);
  volatile uint32_t iSum = 0;
  for (SIZE_T i = 0; i < n; ++i) {
    ID3DXFileData* pChild = nullptr;
    if (SUCCEEDED(pEnum->GetChild(i, &pChild))) {
      iSum = iSum + Walk(pChild, 0);
      pChild->Release();
    }
  }
  pEnum->Release();
  return 0;
}
