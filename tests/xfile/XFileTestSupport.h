// Helpers of the X file tests: reading fixtures, enumerating a file held in memory through the
// component, and a textual dump of the object tree that encodings must agree on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "XFileWriter.h"
#include "d3dx9.h"
#include "xfilesim.h"

namespace xfiletest {

inline std::string FixturePath(const std::string& name) { return std::string(VELA_XFILE_FIXTURES) + "/" + name; }

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A file object with the three standard template sets registered, as the importer prepares it.
inline ID3DXFile* MakeFileObject() {
  ID3DXFile* pFile = nullptr;
  if (FAILED(D3DXFileCreate(&pFile))) return nullptr;
  if (FAILED(pFile->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES)) ||
      FAILED(pFile->RegisterTemplates(XSKINEXP_TEMPLATES, std::strlen(XSKINEXP_TEMPLATES))) ||
      FAILED(pFile->RegisterTemplates(XEXTENSIONS_TEMPLATES, std::strlen(XEXTENSIONS_TEMPLATES)))) {
    pFile->Release();
    return nullptr;
  }
  return pFile;
}

// Enumerates a file held in memory, through the file object given or a new one with the
// standard templates; the enumerator is released unless asked for.
inline HRESULT Enumerate(const std::string& bytes, ID3DXFileEnumObject** ppEnum = nullptr, ID3DXFile* pWith = nullptr) {
  ID3DXFile* pFile = pWith;
  if (pFile) pFile->AddRef();
  else pFile = MakeFileObject();
  if (!pFile) return E_FAIL;
  D3DXF_FILELOADMEMORY memory{bytes.data(), bytes.size()};
  ID3DXFileEnumObject* pEnum = nullptr;
  const HRESULT hr = pFile->CreateEnumObject(&memory, D3DXF_FILELOAD_FROMMEMORY, &pEnum);
  pFile->Release();
  if (SUCCEEDED(hr)) {
    if (ppEnum) *ppEnum = pEnum;
    else pEnum->Release();
  }
  return hr;
}

inline std::string GuidText(const GUID& g) {
  char s[64];
  std::snprintf(s, sizeof(s), "%08X-%04X-%04X-%02X%02X", unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3),
                g.Data4[0], g.Data4[1]);
  return s;
}

inline std::string NameOf(ID3DXFileData* pData) {
  SIZE_T iSize = 0;
  if (FAILED(pData->GetName(nullptr, &iSize))) return "<GetName failed>";
  if (iSize == 0) return "";
  std::string s(iSize, '\0');
  if (FAILED(pData->GetName(&s[0], &iSize))) return "<GetName failed>";
  s.resize(iSize - 1);
  return s;
}

inline std::vector<uint8_t> DataOf(ID3DXFileData* pData) {
  SIZE_T iSize = 0;
  const void* p = nullptr;
  if (FAILED(pData->Lock(&iSize, &p))) return {};
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + iSize);
  pData->Unlock();
  return bytes;
}

// One line per object: depth, type, name, reference mark, data bytes in hex.
inline void DumpObject(ID3DXFileData* pData, int iDepth, std::string* pOut) {
  GUID type;
  pData->GetType(&type);
  *pOut += std::string(size_t(iDepth), ' ') + GuidText(type) + " '" + NameOf(pData) + "'" +
           (pData->IsReference() ? " ref" : "") + " :";
  char hex[4];
  for (uint8_t b : DataOf(pData)) {
    std::snprintf(hex, sizeof(hex), "%02x", b);
    *pOut += hex;
  }
  *pOut += "\n";
  SIZE_T n = 0;
  pData->GetChildren(&n);
  for (SIZE_T i = 0; i < n; ++i) {
    ID3DXFileData* pChild = nullptr;
    if (SUCCEEDED(pData->GetChild(i, &pChild))) {
      DumpObject(pChild, iDepth + 1, pOut);
      pChild->Release();
    }
  }
}

// The whole tree of a file, or "error <code>: <what>".
inline std::string Dump(const std::string& bytes, ID3DXFile* pWith = nullptr) {
  ID3DXFileEnumObject* pEnum = nullptr;
  const HRESULT hr = Enumerate(bytes, &pEnum, pWith);
  if (FAILED(hr)) {
    char s[32];
    std::snprintf(s, sizeof(s), "error %08X: ", unsigned(hr));
    return s + xfilesim::LastParseError();
  }
  std::string out;
  SIZE_T n = 0;
  pEnum->GetChildren(&n);
  for (SIZE_T i = 0; i < n; ++i) {
    ID3DXFileData* pChild = nullptr;
    if (SUCCEEDED(pEnum->GetChild(i, &pChild))) {
      DumpObject(pChild, 0, &out);
      pChild->Release();
    }
  }
  pEnum->Release();
  return out;
}

} // namespace xfiletest
