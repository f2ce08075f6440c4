// The X file component's objects: the file object with its registered templates, the enumerator
// of a parsed file and its data objects. Each holds the parsed file it shows, so objects outlive
// the enumerator that made them, as callers expect of reference-counted objects.
#include <algorithm>
#include <cstdio>

#include "paths.h"
#include "xfile_internal.h"
#include "xfilesim.h"

namespace {

// One armed failure for a simulated call: while pending, it lets skip calls through, then makes
// the next call return code once and disarms.
struct SFault {
  bool pending = false;
  int skip = 0;
  HRESULT code = S_OK;
};
// Indexed by the ECall value and shared by all objects. The enumerator's and the data objects'
// GetChildren share one slot, as do their GetChild, so whichever call runs first takes an armed
// fault.
SFault g_Faults[8];
// Receives messages from ParseFile and RegisterTemplateFile, whose calls are given its address.
std::string g_sLastError;

bool Faulted(xfilesim::ECall call, HRESULT* pCode) { return xfile::TakeFault(int(call), pCode); }

// Reads a whole file named as Windows names it.
HRESULT ReadFileBytes(const char* sPath, xfile::CBytes* pBytes) {
  // HostPath turns the Windows-style name into one the host can open. Any failure to open is
  // reported as not found.
  FILE* pFile = std::fopen(win32sim::HostPath(sPath).c_str(), "rb");
  if (!pFile) return D3DXFERR_FILENOTFOUND;
  HRESULT hr = S_OK;
  long iSize = -1;
  // The size comes from seeking to the end. A failed seek or tell, or a size above kMaxFileBytes,
  // gives D3DXFERR_BADFILE.
  if (std::fseek(pFile, 0, SEEK_END) != 0 || (iSize = std::ftell(pFile)) < 0 || std::fseek(pFile, 0, SEEK_SET) != 0) {
    hr = D3DXFERR_BADFILE;
  } else if (size_t(iSize) > xfile::kMaxFileBytes) {
    hr = D3DXFERR_BADFILE;
  } else {
    try {
      // Catching bad_alloc inside lets fclose run on every path. A short read gives
      // D3DXFERR_BADFILE.
      pBytes->resize(size_t(iSize));
      if (std::fread(pBytes->data(), 1, pBytes->size(), pFile) != pBytes->size()) hr = D3DXFERR_BADFILE;
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  std::fclose(pFile);
  return hr;
}

class CXFile;
class CXFileEnumObject;

// Shows one object of a parsed file. m_pFile keeps the parsed data alive, and the enumerator
// reference taken in the constructor and dropped in the destructor keeps GetEnum valid. That
// enumerator in turn holds the file object.
class CXFileData final : public ID3DXFileData {
public:
  CXFileData(CXFileEnumObject* pEnum, std::shared_ptr<const xfile::SParsedFile> pFile, uint32_t iObject,
             bool bReference);

  // Counts start at 1 for the creator; Release deletes the object when the count reaches 0.
  ULONG AddRef() override { return ++m_iRefs; }
  ULONG Release() override;

  HRESULT GetEnum(ID3DXFileEnumObject** ppEnum) override;

  // Two-call protocol: without a buffer, *pSize receives the length plus terminator, or 0 when
  // unnamed. A buffer must hold that many bytes and at least one, because an unnamed object still
  // gets a terminator. For "Frame1", 7 bytes are needed, so a 6-byte buffer gives
  // D3DXFERR_BADVALUE.
  HRESULT GetName(LPSTR sName, SIZE_T* pSize) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kGetName, &hr)) return hr;
    if (!pSize) return E_POINTER;
    const xfile::SObject& o = Object();
    const SIZE_T iNeeded = o.name ? SIZE_T(o.nameLength) + 1 : 0;
    if (!sName) {
      *pSize = iNeeded;
      return S_OK;
    }
    if (*pSize < std::max<SIZE_T>(iNeeded, 1)) return D3DXFERR_BADVALUE;
    if (o.name) std::memcpy(sName, o.name, o.nameLength);
    sName[o.nameLength] = 0;
    *pSize = iNeeded;
    return S_OK;
  }

  HRESULT GetId(LPGUID pId) override {
    if (!pId) return E_POINTER;
    *pId = Object().id;
    return S_OK;
  }

  // The pointer refers into the parsed file's data arena, which stays valid while m_pFile is held.
  // Objects without data get a one-byte static buffer, so *ppData is never null.
  HRESULT Lock(SIZE_T* pSize, const void** ppData) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kLock, &hr)) return hr;
    if (!pSize || !ppData) return E_POINTER;
    const xfile::SObject& o = Object();
    *pSize = o.dataSize;
    static const uint8_t kEmpty[1] = {0};
    *ppData = o.dataSize > 0 ? m_pFile->data.Data() + o.dataOffset : kEmpty;
    // Lock only counts. Unlock fails with D3DXFERR_BADVALUE once the count is 0, so each Unlock
    // must follow a Lock.
    ++m_iLocks;
    return S_OK;
  }

  HRESULT Unlock() override {
    if (m_iLocks == 0) return D3DXFERR_BADVALUE;
    --m_iLocks;
    return S_OK;
  }

  HRESULT GetType(GUID* pType) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kGetType, &hr)) return hr;
    if (!pType) return E_POINTER;
    *pType = Object().type->guid;
    return S_OK;
  }

  // TRUE when the object was reached through a reference; its name, GUID, type and data are then
  // the target's.
  BOOL IsReference() override { return m_bReference ? TRUE : FALSE; }

  HRESULT GetChildren(SIZE_T* pCount) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kGetChildren, &hr)) return hr;
    if (!pCount) return E_POINTER;
    *pCount = Object().childCount;
    return S_OK;
  }

  HRESULT GetChild(SIZE_T iIndex, ID3DXFileData** ppChild) override;

private:
  ~CXFileData() override;
  const xfile::SObject& Object() const { return m_pFile->objects[m_iObject]; }

  ULONG m_iRefs = 1;
  CXFileEnumObject* m_pEnum;
  std::shared_ptr<const xfile::SParsedFile> m_pFile;
  uint32_t m_iObject;  // never a reference: a reference is shown as its target
  bool m_bReference;
  uint32_t m_iLocks = 0;
};

// Shows one parsed file: its top-level objects, lookups over every object, and its templates for
// RegisterEnumTemplates. It holds a reference on the file object that made it and releases it in
// the destructor.
class CXFileEnumObject final : public ID3DXFileEnumObject {
public:
  CXFileEnumObject(ID3DXFile* pOwner, std::shared_ptr<const xfile::SParsedFile> pFile)
      : m_pOwner(pOwner), m_pFile(std::move(pFile)) {
    m_pOwner->AddRef();
  }

  ULONG AddRef() override { return ++m_iRefs; }
  ULONG Release() override {
    const ULONG iLeft = --m_iRefs;
    if (iLeft == 0) delete this;
    return iLeft;
  }

  // The caller receives an added reference and must release it.
  HRESULT GetFile(ID3DXFile** ppFile) override {
    if (!ppFile) return E_POINTER;
    m_pOwner->AddRef();
    *ppFile = m_pOwner;
    return S_OK;
  }

  HRESULT GetChildren(SIZE_T* pCount) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kGetChildren, &hr)) return hr;
    if (!pCount) return E_POINTER;
    *pCount = m_pFile->topLevel.size();
    return S_OK;
  }

  HRESULT GetChild(SIZE_T iIndex, ID3DXFileData** ppChild) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kGetChild, &hr)) return hr;
    if (!ppChild) return E_POINTER;
    if (iIndex >= m_pFile->topLevel.size()) return D3DXFERR_NOMOREOBJECTS;
    return MakeData(m_pFile->topLevel[iIndex], ppChild);
  }

  // Linear search in parse order over all objects. References are skipped, so the first real
  // object with that GUID wins and is returned as a non-reference.
  HRESULT GetDataObjectById(const GUID& id, ID3DXFileData** ppObject) override {
    if (!ppObject) return E_POINTER;
    for (uint32_t i = 0; i < m_pFile->objects.size(); ++i) {
      const xfile::SObject& o = m_pFile->objects[i];
      if (!o.isReference && o.hasId && o.id == id) return MakeData(i, ppObject);
    }
    return D3DXFERR_NOTFOUND;
  }

  // The same search by exact, case-sensitive name; sName must be NUL-terminated.
  HRESULT GetDataObjectByName(LPCSTR sName, ID3DXFileData** ppObject) override {
    if (!ppObject || !sName) return E_POINTER;
    const std::string_view name(sName);
    for (uint32_t i = 0; i < m_pFile->objects.size(); ++i) {
      const xfile::SObject& o = m_pFile->objects[i];
      if (!o.isReference && o.name && std::string_view(o.name, o.nameLength) == name) return MakeData(i, ppObject);
    }
    return D3DXFERR_NOTFOUND;
  }

  const xfile::SParsedFile& File() const { return *m_pFile; }

  // A data object for object i of the file: a reference is shown as the object it names.
  HRESULT MakeData(uint32_t i, ID3DXFileData** ppObject) {
    // A reference becomes a data object for its target index with bReference set, so a child
    // reached through "{ Mat1 }" reports Mat1's name, type and data. The caller owns the new
    // object's single reference.
    const xfile::SObject& o = m_pFile->objects[i];
    const bool bReference = o.isReference;
    CXFileData* pData = new (std::nothrow) CXFileData(this, m_pFile, bReference ? o.target : i, bReference);
    if (!pData) return E_OUTOFMEMORY;
    *ppObject = pData;
    return S_OK;
  }

private:
  ~CXFileEnumObject() override { m_pOwner->Release(); }

  ULONG m_iRefs = 1;
  ID3DXFile* m_pOwner;
  std::shared_ptr<const xfile::SParsedFile> m_pFile;
};

CXFileData::CXFileData(CXFileEnumObject* pEnum, std::shared_ptr<const xfile::SParsedFile> pFile, uint32_t iObject,
                       bool bReference)
    : m_pEnum(pEnum), m_pFile(std::move(pFile)), m_iObject(iObject), m_bReference(bReference) {
  m_pEnum->AddRef();
}

CXFileData::~CXFileData() { m_pEnum->Release(); }

ULONG CXFileData::Release() {
  const ULONG iLeft = --m_iRefs;
  if (iLeft == 0) delete this;
  return iLeft;
}

HRESULT CXFileData::GetEnum(ID3DXFileEnumObject** ppEnum) {
  if (!ppEnum) return E_POINTER;
  m_pEnum->AddRef();
  *ppEnum = m_pEnum;
  return S_OK;
}

HRESULT CXFileData::GetChild(SIZE_T iIndex, ID3DXFileData** ppChild) {
  HRESULT hr;
  if (Faulted(xfilesim::ECall::kGetChild, &hr)) return hr;
  if (!ppChild) return E_POINTER;
  const xfile::SObject& o = Object();
  if (iIndex >= o.childCount) return D3DXFERR_NOMOREOBJECTS;
  // The child's object index comes from the children array at firstChild + iIndex and goes through
  // MakeData, so child references resolve like top-level ones.
  return m_pEnum->MakeData(m_pFile->children[o.firstChild + iIndex], ppChild);
}

// Each enumerator it creates is parsed with the template set current at that moment.
class CXFile final : public ID3DXFile {
public:
  ULONG AddRef() override { return ++m_iRefs; }
  ULONG Release() override {
    const ULONG iLeft = --m_iRefs;
    if (iLeft == 0) delete this;
    return iLeft;
  }

  // The fault hook runs before argument checks. FROMFILE treats pSource as a path. FROMMEMORY
  // treats it as a D3DXF_FILELOADMEMORY whose bytes are copied, so the caller's buffer need not
  // outlive the call. Resource loading always reports not found, and any other option is
  // D3DXFERR_BADVALUE.
  HRESULT CreateEnumObject(LPCVOID pSource, D3DXF_FILELOADOPTIONS options, ID3DXFileEnumObject** ppEnum) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kCreateEnumObject, &hr)) return hr;
    if (!pSource || !ppEnum) return D3DXFERR_BADVALUE;
    *ppEnum = nullptr;
    xfile::CBytes bytes;
    try {
      if (options == D3DXF_FILELOAD_FROMFILE) {
        hr = ReadFileBytes(static_cast<const char*>(pSource), &bytes);
        if (FAILED(hr)) return hr;
      } else if (options == D3DXF_FILELOAD_FROMMEMORY) {
        const auto* pMemory = static_cast<const D3DXF_FILELOADMEMORY*>(pSource);
        // A null pointer with size 0 is accepted and gives ParseFile an empty buffer.
        if (!pMemory->lpMemory && pMemory->dSize > 0) return D3DXFERR_BADVALUE;
        if (pMemory->dSize > xfile::kMaxFileBytes) return D3DXFERR_BADFILE;
        const uint8_t* p = static_cast<const uint8_t*>(pMemory->lpMemory);
        bytes.assign(p, p + pMemory->dSize);
      } else if (options == D3DXF_FILELOAD_FROMRESOURCE) {
        return D3DXFERR_RESOURCENOTFOUND;
      } else {
        return D3DXFERR_BADVALUE;
      }
      // The enumerator and every data object it makes share this parsed file, so its data lasts
      // until the last of them is released.
      auto pFile = std::make_shared<xfile::SParsedFile>();
      hr = xfile::ParseFile(std::move(bytes), m_pTemplates, pFile.get(), &g_sLastError);
      if (FAILED(hr)) return hr;
      CXFileEnumObject* pEnum = new (std::nothrow) CXFileEnumObject(this, std::move(pFile));
      if (!pEnum) return E_OUTOFMEMORY;
      *ppEnum = pEnum;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  // RegisterTemplateFile builds a new set from the current one plus the given bytes. m_pTemplates
  // changes only on success, so a failing file leaves earlier templates in force.
  HRESULT RegisterTemplates(LPCVOID pData, SIZE_T iSize) override {
    HRESULT hr;
    if (Faulted(xfilesim::ECall::kRegisterTemplates, &hr)) return hr;
    if (!pData || iSize == 0) return D3DXFERR_BADVALUE;
    if (iSize > xfile::kMaxFileBytes) return D3DXFERR_BADFILE;
    // A set registered once is never changed: the enumerators made before this call keep the
    // templates they were made with, and the standard sets are shared by every file object.
    std::shared_ptr<const xfile::CTemplateSet> pRegistered;
    hr = xfile::RegisterTemplateFile(m_pTemplates, static_cast<const uint8_t*>(pData), iSize, &pRegistered,
                                     &g_sLastError);
    if (SUCCEEDED(hr)) m_pTemplates = std::move(pRegistered);
    return hr;
  }

  HRESULT RegisterEnumTemplates(ID3DXFileEnumObject* pEnum) override {
    if (!pEnum) return D3DXFERR_BADVALUE;
    // Only our own enumerators exist in this program.
    try {
      // A fresh set extending the current one, with the templates held by the enumerator's parsed
      // file merged in. The old set stays unmodified for the enumerators already using it.
      auto pSet = std::make_shared<xfile::CTemplateSet>();
      pSet->Extend(m_pTemplates);
      pSet->Merge(static_cast<CXFileEnumObject*>(pEnum)->File().templates);
      m_pTemplates = std::move(pSet);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

private:
  ~CXFile() override = default;

  ULONG m_iRefs = 1;
  std::shared_ptr<const xfile::CTemplateSet> m_pTemplates;  // null until templates are registered
};

} // namespace

namespace xfile {

// With skip 2, the first two calls decrement skip and pass; the third returns the stored code and
// disarms the slot. Later calls pass until FailNext arms it again.
bool TakeFault(int call, HRESULT* pCode) {
  SFault& f = g_Faults[call];
  if (!f.pending) return false;
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  f.pending = false;
  *pCode = f.code;
  return true;
}

} // namespace xfile

// Replaces any fault still pending for that call.
void xfilesim::FailNext(ECall call, HRESULT code, int skip) {
  g_Faults[int(call)] = {true, skip, code};
}

std::string xfilesim::LastParseError() { return g_sLastError; }

// Disarms every slot; g_sLastError is left as it is.
void xfilesim::ClearFaults() {
  for (SFault& f : g_Faults) f = SFault();
}

// The new file object starts with one reference and a null template set.
HRESULT WINAPI D3DXFileCreate(ID3DXFile** ppFile) {
  HRESULT hr;
  if (Faulted(xfilesim::ECall::kD3DXFileCreate, &hr)) return hr;
  if (!ppFile) return E_POINTER;
  CXFile* pFile = new (std::nothrow) CXFile();
  if (!pFile) return E_OUTOFMEMORY;
  *ppFile = pFile;
  return S_OK;
}
