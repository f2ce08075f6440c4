// A whole file: header, inflation, parsing, the tree of objects and the references in it.
// References are resolved once, here, and the tree they make is checked: a reference that names
// nothing, a cycle (which would make every walk endless) and a tree that references blow up
// beyond reason are refused.
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "xfile_internal.h"

namespace xfile {

namespace {

struct SGuidHash {
  size_t operator()(const GUID& g) const {
    uint64_t a;
    std::memcpy(&a, g.Data4, 8);
    return size_t(g.Data1) ^ (size_t(g.Data2) << 7) ^ (size_t(g.Data3) << 13) ^ size_t(a * 0x9E3779B97F4A7C15ull);
  }
};
struct SGuidEq {
  bool operator()(const GUID& a, const GUID& b) const { return a == b; }
};

// Children in the expanded tree: a reference stands for the object it names.
inline uint32_t Expanded(const SParsedFile& file, uint32_t i) {
  const SObject& o = file.objects[i];
  return o.isReference ? o.target : i;
}

} // namespace

void ResolveReferences(SParsedFile* pFile) {
  std::vector<SObject>& objects = pFile->objects;
  const uint32_t n = uint32_t(objects.size());

  // Children in file order, one run per parent.
  std::vector<uint32_t> counts(n, 0);
  pFile->topLevel.clear();
  for (uint32_t i = 0; i < n; ++i) {
    if (objects[i].parent == kNone) pFile->topLevel.push_back(i);
    else ++counts[objects[i].parent];
  }
  uint32_t iNext = 0;
  for (uint32_t i = 0; i < n; ++i) {
    objects[i].firstChild = iNext;
    objects[i].childCount = 0;
    iNext += counts[i];
  }
  pFile->children.assign(iNext, 0);
  for (uint32_t i = 0; i < n; ++i) {
    if (objects[i].parent == kNone) continue;
    SObject& parent = objects[objects[i].parent];
    pFile->children[parent.firstChild + parent.childCount++] = i;
  }

  // Names and GUIDs of the objects that can be named: the first of a name wins.
  std::unordered_map<std::string_view, uint32_t> byName;
  std::unordered_map<GUID, uint32_t, SGuidHash, SGuidEq> byId;
  for (uint32_t i = 0; i < n; ++i) {
    const SObject& o = objects[i];
    if (o.isReference) continue;
    if (o.name) byName.emplace(std::string_view(o.name, o.nameLength), i);
    if (o.hasId) byId.emplace(o.id, i);
  }
  for (SObject& o : objects) {
    if (!o.isReference) continue;
    if (o.name) {
      auto it = byName.find(std::string_view(o.name, o.nameLength));
      if (it != byName.end()) o.target = it->second;
    }
    if (o.target == kNone && o.hasId) {
      auto it = byId.find(o.id);
      if (it != byId.end()) o.target = it->second;
    }
    if (o.target == kNone)
      Fail(D3DXFERR_PARSEERROR, "a reference to \"" + std::string(o.name ? o.name : "", o.nameLength) +
                                    "\" names no data object");
  }

  // Depth-first over the expanded tree, without recursion: cycles, depth and size.
  enum : uint8_t { kWhite, kGrey, kBlack };
  std::vector<uint8_t> colour(n, kWhite);
  std::vector<uint64_t> size(n, 0);
  std::vector<uint64_t> bytes(n, 0);
  std::vector<uint32_t> depth(n, 0);
  struct SFrame {
    uint32_t object;
    uint32_t next;  // the next child to visit
  };
  std::vector<SFrame> stack;
  for (uint32_t iRoot : pFile->topLevel) {
    const uint32_t iStart = Expanded(*pFile, iRoot);
    if (colour[iStart] != kWhite) continue;
    colour[iStart] = kGrey;
    stack.push_back({iStart, 0});
    while (!stack.empty()) {
      SFrame& f = stack.back();
      const SObject& o = objects[f.object];
      if (f.next < o.childCount) {
        const uint32_t c = Expanded(*pFile, pFile->children[o.firstChild + f.next++]);
        if (colour[c] == kGrey) Fail(D3DXFERR_PARSEERROR, "references form a cycle");
        if (colour[c] == kWhite) {
          colour[c] = kGrey;
          stack.push_back({c, 0});
        }
        continue;
      }
      uint64_t iSize = 1;
      uint64_t iBytes = o.dataSize;
      uint32_t iDepth = 0;
      for (uint32_t k = 0; k < o.childCount; ++k) {
        const uint32_t c = Expanded(*pFile, pFile->children[o.firstChild + k]);
        iSize = std::min<uint64_t>(iSize + size[c], kMaxExpandedObjects + 1);
        iBytes = std::min<uint64_t>(iBytes + bytes[c], uint64_t(1) << 62);
        iDepth = std::max(iDepth, depth[c]);
      }
      size[f.object] = iSize;
      bytes[f.object] = iBytes;
      depth[f.object] = iDepth + 1;
      if (depth[f.object] > uint32_t(kMaxNesting)) Fail(D3DXFERR_PARSEERROR, "references nest objects too deeply");
      colour[f.object] = kBlack;
      stack.pop_back();
    }
  }
  uint64_t iTotal = 0;
  uint64_t iTotalBytes = 0;
  for (uint32_t iRoot : pFile->topLevel) {
    iTotal += size[Expanded(*pFile, iRoot)];
    iTotalBytes += bytes[Expanded(*pFile, iRoot)];
  }
  // Whoever walks the tree reads every object as often as it is referenced.
  const uint64_t iMaxBytes = kMaxExpandedBytes + uint64_t(kExpansionFactor) * pFile->data.Size();
  if (iTotal > kMaxExpandedObjects || iTotalBytes > iMaxBytes)
    Fail(D3DXFERR_PARSEERROR, "references multiply the objects beyond reason");
}

HRESULT ParseFile(CBytes source, std::shared_ptr<const CTemplateSet> pRegistered, SParsedFile* pFile,
                  std::string* pWhat) {
  SHeader header;
  HRESULT hr = ReadHeader(source.data(), source.size(), &header);
  if (FAILED(hr)) {
    if (pWhat) *pWhat = "not an X file header";
    return hr;
  }
  try {
    pFile->templates.Extend(std::move(pRegistered));
    size_t iBody = 16;
    if (header.compressed) {
      CBytes inflated;
      InflateMSZip(source.data() + 16, source.size() - 16, &inflated);
      pFile->source = std::move(inflated);
      iBody = 0;
    } else {
      pFile->source = std::move(source);
    }
    const uint8_t* pBody = pFile->source.data() + iBody;
    const size_t iSize = pFile->source.size() - iBody;
    // Data takes about as many bytes as a binary body and fewer than a text one.
    pFile->data.Reserve(header.format == kBinary ? iSize + 64 : iSize / 2 + 64);
    if (header.format == kText) ParseText(pBody, iSize, pFile);
    else ParseBinary(pBody, iSize, header.doubles, pFile);
    ResolveReferences(pFile);
  } catch (const SParseError& e) {
    if (pWhat) *pWhat = e.what;
    return e.code;
  } catch (const std::bad_alloc&) {
    if (pWhat) *pWhat = "out of memory";
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

namespace {

// Registers a template file the long way: parsed over the registered set, its new templates
// added to a set of their own that stands on the registered one.
HRESULT ParseTemplateFile(const std::shared_ptr<const CTemplateSet>& pRegistered, const uint8_t* pData, size_t iSize,
                          std::shared_ptr<const CTemplateSet>* ppResult, std::string* pWhat) {
  try {
    SParsedFile file;
    const HRESULT hr = ParseFile(CBytes(pData, pData + iSize), pRegistered, &file, pWhat);
    if (FAILED(hr)) return hr;
    auto pSet = std::make_shared<CTemplateSet>();
    pSet->Extend(pRegistered);
    pSet->Merge(file.templates);
    *ppResult = std::move(pSet);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The standard sets in the order importers register them, and the set in force after each.
struct SStandardSets {
  static constexpr int kCount = 3;
  const uint8_t* block[kCount];
  size_t size[kCount];
  std::shared_ptr<const CTemplateSet> after[kCount];  // after[k]: sets 0 to k registered
};

const SStandardSets& StandardSets() {
  // Built on first use (thread-safe as any static), immutable after: file objects on any thread
  // share them.
  static const SStandardSets s_Sets = [] {
    SStandardSets sets;
    sets.block[0] = D3DRM_XTEMPLATES;
    sets.size[0] = D3DRM_XTEMPLATE_BYTES;
    sets.block[1] = reinterpret_cast<const uint8_t*>(XSKINEXP_TEMPLATES);
    sets.size[1] = std::strlen(XSKINEXP_TEMPLATES);
    sets.block[2] = reinterpret_cast<const uint8_t*>(XEXTENSIONS_TEMPLATES);
    sets.size[2] = std::strlen(XEXTENSIONS_TEMPLATES);
    std::shared_ptr<const CTemplateSet> pSet;
    for (int k = 0; k < SStandardSets::kCount; ++k) {
      std::shared_ptr<const CTemplateSet> pNext;
      std::string sWhat;
      if (FAILED(ParseTemplateFile(pSet, sets.block[k], sets.size[k], &pNext, &sWhat)))
        throw std::logic_error("the standard templates do not parse: " + sWhat);
      // One flat set: the files parsed over it look a name up in it at once.
      pSet = pNext->Flattened();
      sets.after[k] = pSet;
    }
    return sets;
  }();
  return s_Sets;
}

} // namespace

HRESULT RegisterTemplateFile(const std::shared_ptr<const CTemplateSet>& pRegistered, const uint8_t* pData,
                             size_t iSize, std::shared_ptr<const CTemplateSet>* ppResult, std::string* pWhat) {
  const SStandardSets* pStandard = nullptr;
  try {
    pStandard = &StandardSets();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const SStandardSets& standard = *pStandard;
  for (int k = 0; k < SStandardSets::kCount; ++k) {
    const CTemplateSet* pBefore = k == 0 ? nullptr : standard.after[k - 1].get();
    if (pRegistered.get() == pBefore && iSize == standard.size[k] &&
        (pData == standard.block[k] || std::memcmp(pData, standard.block[k], iSize) == 0)) {
      *ppResult = standard.after[k];
      return S_OK;
    }
  }
  return ParseTemplateFile(pRegistered, pData, iSize, ppResult, pWhat);
}

} // namespace xfile
