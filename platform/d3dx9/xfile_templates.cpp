// Templates: their registry, their derived layout facts, the standard template sets and the
// binary encoder that turns the retained-mode set into D3DRM_XTEMPLATES.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "xfile_lex_binary.h"

namespace xfile {

// Throws SParseError carrying the HRESULT and the message, so a failure deep in parsing unwinds to
// whoever catches it instead of being returned level by level.
[[noreturn]] void Fail(HRESULT code, const std::string& what) { throw SParseError{code, what}; }

// Gives the stored width in bytes of each fixed-size primitive. Any primitive not listed, such as
// kPrimString or kPrimNone, gives 0.
uint32_t PrimitiveSize(EPrimitive primitive) {
  switch (primitive) {
  case kPrimWord:
  case kPrimSWord:
    return 2;
  case kPrimDWord:
  case kPrimSDWord:
  case kPrimFloat:
    return 4;
  case kPrimDouble:
    return 8;
  case kPrimChar:
  case kPrimUChar:
    return 1;
  default:
    return 0;
  }
}

// True for the word, dword and char kinds, signed or not. FLOAT, DOUBLE, strings and anything
// unlisted give false.
bool IsIntegerPrimitive(EPrimitive primitive) {
  switch (primitive) {
  case kPrimWord:
  case kPrimSWord:
  case kPrimDWord:
  case kPrimSDWord:
  case kPrimChar:
  case kPrimUChar:
    return true;
  default:
    return false;
  }
}

// Makes room for n more bytes past m_iSize. It starts from at least 4096 and doubles until the
// free part fits, for example capacity 0 with n = 5000 goes 4096, then 8192. It throws bad_alloc
// once a capacity above 2^40 would still need doubling, or when realloc fails.
void CByteArena::Reserve(size_t n) {
  size_t iCapacity = m_iCapacity < 4096 ? 4096 : m_iCapacity;
  while (iCapacity - m_iSize < n) {
    if (iCapacity > (size_t(1) << 40)) throw std::bad_alloc();
    iCapacity *= 2;
  }
  void* p = std::realloc(m_pData, iCapacity);
  if (!p) throw std::bad_alloc();
  m_pData = static_cast<uint8_t*>(p);
  m_iCapacity = iCapacity;
}

// XORs the three leading GUID fields at different shifts. The eight Data4 bytes are read as one
// 64-bit value and multiplied before joining, so that they spread over the whole hash.
size_t CTemplateSet::SGuidHash::operator()(const GUID& g) const {
  uint64_t a;
  std::memcpy(&a, g.Data4, 8);
  return size_t(g.Data1) ^ (size_t(g.Data2) << 7) ^ (size_t(g.Data3) << 13) ^ size_t(a * 0x9E3779B97F4A7C15ull);
}

// Keeps the base chain one level deep. A base with no base of its own is linked directly.
// Otherwise this set links to that base's base and takes copies of the base's owned templates and
// name entries, so any lookup passes through at most one base.
void CTemplateSet::Extend(std::shared_ptr<const CTemplateSet> pBase) {
  if (!pBase) return;
  if (!pBase->m_pBase) {
    m_pBase = std::move(pBase);
    return;
  }
  m_pBase = pBase->m_pBase;
  for (const auto& p : pBase->m_Owned) Own(p);
  for (const auto& [name, pTemplate] : pBase->m_ByName) SetName(name, pTemplate);
}

std::shared_ptr<const CTemplateSet> CTemplateSet::Flattened() const {
  // The new set gets no base, and Own registers each template's GUID and name in it, so the result
  // answers every lookup by itself.
  auto pFlat = std::make_shared<CTemplateSet>();
  ForEach([&](const std::shared_ptr<const STemplate>& p) { pFlat->Own(p); });
  // Names as a lookup here finds them: this set's own over its base's.
  if (m_pBase) {
    for (const auto& [name, pTemplate] : m_pBase->m_ByName) pFlat->SetName(name, pTemplate);
  }
  for (const auto& [name, pTemplate] : m_ByName) pFlat->SetName(name, pTemplate);
  return pFlat;
}

const STemplate* CTemplateSet::FindByName(std::string_view name) const {
  // The emptiness test avoids hashing the name when this set has no names of its own. A miss falls
  // through to the base.
  if (!m_ByName.empty()) {
    auto it = m_ByName.find(name);
    if (it != m_ByName.end()) return it->second;
  }
  return m_pBase ? m_pBase->FindByName(name) : nullptr;
}

const STemplate* CTemplateSet::FindByGuid(const GUID& guid) const {
  if (!m_ByGuid.empty()) {
    auto it = m_ByGuid.find(guid);
    if (it != m_ByGuid.end()) return it->second;
  }
  return m_pBase ? m_pBase->FindByGuid(guid) : nullptr;
}

// The shared pointer held in m_Owned keeps the template alive for as long as the raw pointers in
// m_ByGuid and m_ByName. A later template with the same GUID takes over that GUID's entry.
void CTemplateSet::Own(std::shared_ptr<const STemplate> p) {
  const STemplate* pTemplate = p.get();
  m_Owned.push_back(std::move(p));
  if (pTemplate->hasGuid) m_ByGuid[pTemplate->guid] = pTemplate;
  SetName(pTemplate->name, pTemplate);
}

void CTemplateSet::SetName(std::string_view name, const STemplate* pTemplate) {
  // An existing name is only rebound, so its key storage is reused.
  auto it = m_ByName.find(name);
  if (it != m_ByName.end()) {
    it->second = pTemplate;
    return;
  }
  // The key must outlive the template it came from, which may be a definition dropped for a
  // known one, or another set's.
  std::string_view key;
  // The view may borrow the template's own name only when the text matches and the template is the
  // one this set or its base answers for its GUID, since that one is kept alive by the chain.
  if (pTemplate->name == name && pTemplate->hasGuid && FindByGuid(pTemplate->guid) == pTemplate) {
    key = pTemplate->name;  // held by this set or its base
  } else {
    m_NameText.emplace_back(name);
    key = m_NameText.back();
  }
  m_ByName.emplace(key, pTemplate);
}

// Only templates with a GUID are checked against known ones. For example, a file that defines
// "Vector" with the registered GUID gets the registered Vector back, and its own definition is
// freed on return. The same GUID under another name makes that name find the registered template
// too. A template without a GUID is always owned, and it replaces any earlier binding of its name.
const STemplate* CTemplateSet::Add(std::unique_ptr<STemplate> pTemplate) {
  // Files repeat the standard templates they use; the registered definition stays in force.
  if (const STemplate* pKnown = pTemplate->hasGuid ? FindByGuid(pTemplate->guid) : nullptr) {
    SetName(pTemplate->name, pKnown);
    return pKnown;
  }
  std::shared_ptr<const STemplate> p(std::move(pTemplate));
  Own(p);
  return p.get();
}

void CTemplateSet::Merge(const CTemplateSet& other) {
  // Shares the other set's templates by pointer rather than copying them. A template without a
  // GUID is skipped only when its name already resolves to that very object.
  other.ForEach([&](const std::shared_ptr<const STemplate>& p) {
    // A template without a GUID is known by its name alone.
    if (p->hasGuid ? !FindByGuid(p->guid) : FindByName(p->name) != p.get()) Own(p);
  });
}

// Derives the bulk run, counted-run flag, minimum value count and nesting depth from the members.
// It reads bulkCount, minValues and nesting from each member's template type, so those types must
// be finished first. Vector, with three FLOAT members, gets bulk kPrimFloat, count 3, minValues 3
// and nesting 1.
void FinishTemplate(STemplate* pTemplate) {
  // Counts saturate at 2^32-1 so they fit the 32-bit fields they are stored in.
  constexpr uint64_t kBig = 0xFFFFFFFFull;
  EPrimitive bulk = kPrimNone;
  bool bUniform = true;
  uint64_t iBulkCount = 0;
  uint64_t iMinValues = 0;
  // A template made only of primitives has depth 1. Each member of template type raises it to one
  // more than that type's depth, so Mesh, through Vector and MeshFace, gets 2.
  int iNesting = 1;
  for (const SMember& m : pTemplate->members) {
    uint64_t iConstant = 1;
    bool bFixed = true;
    // A dimension naming an earlier member is known only once the data is read, so the member is
    // not fixed-size. Constant dimensions multiply, for example data4[8] gives 8.
    for (const SDimension& d : m.dims) {
      if (d.member >= 0) {
        bFixed = false;
      } else {
        iConstant = std::min<uint64_t>(iConstant * d.constant, kBig);
      }
    }
    EPrimitive p = m.primitive;
    uint64_t iValues = 1;
    if (p == kPrimNone) {
      p = m.type->bulkPrimitive;
      iValues = m.type->bulkCount;
      iNesting = std::max(iNesting, m.type->nesting + 1);
      // A fixed-size member of template type needs its type's minimum once per element. Variable
      // arrays add nothing.
      if (bFixed) iMinValues += std::min<uint64_t>(iConstant * m.type->minValues, kBig);
    } else if (bFixed) {
      iMinValues += iConstant;
    }
    // Bulk runs cover floats and 32-bit integers only: their stored size equals their list size.
    if (!bFixed || (p != kPrimFloat && p != kPrimDWord) || (bulk != kPrimNone && bulk != p)) {
      bUniform = false;
    } else {
      bulk = p;
      iBulkCount += iConstant * iValues;
      if (iBulkCount > kBig) bUniform = false;
    }
  }
  // A template with no members, such as Frame, keeps its bulk fields untouched, as does one whose
  // run saturated.
  if (bUniform && bulk != kPrimNone && iBulkCount > 0) {
    pTemplate->bulkPrimitive = bulk;
    pTemplate->bulkCount = uint32_t(iBulkCount);
  }
  const auto& m = pTemplate->members;
  // Matches exactly the shape "DWORD n; array DWORD x[n];", where the dimension refers to member
  // index 0, as in MeshFace, FaceAdjacency and Patch. VertexDuplicationIndices, with three
  // members, does not match.
  pTemplate->countedRun = m.size() == 2 && m[0].primitive == kPrimDWord && m[0].dims.empty() &&
                          m[1].primitive == kPrimDWord && m[1].dims.size() == 1 && m[1].dims[0].member == 0;
  // MeshFace gets 1 here: its count member is fixed, and its array is sized by data.
  pTemplate->minValues = uint32_t(std::min<uint64_t>(iMinValues, kBig));
  pTemplate->nesting = iNesting;
}

// ---- binary encoding ----------------------------------------------------------------------------
namespace {

// Appends binary tokens to the caller's vector. Each integer is copied from memory as it lies, so
// in host byte order. Every token is a 16-bit code, and names and GUIDs follow their own token
// code.
class CBinaryWriter {
public:
  explicit CBinaryWriter(std::vector<uint8_t>* pOut) : m_pOut(pOut) {}
  void Token(uint16_t code) { Put(&code, 2); }
  void DWord(uint32_t v) { Put(&v, 4); }
  // A name is written as its token, a 32-bit length and the bytes, with no terminator.
  void Name(const std::string& s) {
    Token(kBinName);
    DWord(uint32_t(s.size()));
    Put(s.data(), s.size());
  }
  // The GUID follows its token as 16 bytes: Data1 in 4 bytes, Data2 and Data3 in 2 each, then the
  // 8 bytes of Data4.
  void Guid(const GUID& g) {
    Token(kBinGuid);
    DWord(g.Data1);
    Put(&g.Data2, 2);
    Put(&g.Data3, 2);
    Put(g.Data4, 8);
  }

private:
  void Put(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_pOut->insert(m_pOut->end(), b, b + n);
  }
  std::vector<uint8_t>* m_pOut;
};

// Any primitive without a listed token, kPrimNone included, is written as kBinVoid.
uint16_t PrimitiveToken(EPrimitive primitive) {
  switch (primitive) {
  case kPrimWord: return kBinWord;
  case kPrimDWord: return kBinDWord;
  case kPrimFloat: return kBinFloat;
  case kPrimDouble: return kBinDouble;
  case kPrimChar: return kBinChar;
  case kPrimUChar: return kBinUChar;
  case kPrimSWord: return kBinSWord;
  case kPrimSDWord: return kBinSDWord;
  case kPrimString: return kBinLpstr;
  default: return kBinVoid;
  }
}

} // namespace

std::vector<uint8_t> EncodeTemplatesBinary(const CTemplateSet& templates) {
  // The literal is 16 characters plus its terminator. Only the 16 are copied, so the block begins
  // with a binary header that declares 64-bit floats.
  static const char kHeader[] = "xof 0302bin 0064";
  std::vector<uint8_t> out(kHeader, kHeader + 16);
  CBinaryWriter w(&out);
  templates.ForEach([&](const std::shared_ptr<const STemplate>& pTemplate) {
    const STemplate& t = *pTemplate;
    w.Token(kBinTemplate);
    w.Name(t.name);
    w.Token(kBinOBrace);
    if (t.hasGuid) w.Guid(t.guid);
    for (const SMember& m : t.members) {
      // The array token precedes the type for any dimensioned member. A template-typed member is
      // written as its type's name.
      if (!m.dims.empty()) w.Token(kBinArray);
      if (m.primitive != kPrimNone) w.Token(PrimitiveToken(m.primitive));
      else w.Name(m.type->name);
      if (!m.name.empty()) w.Name(m.name);
      for (const SDimension& d : m.dims) {
        w.Token(kBinOBracket);
        if (d.member >= 0) {
          // A dimension refers to a member by index but is written by that member's name.
          w.Name(t.members[size_t(d.member)].name);
        } else {
          w.Token(kBinInteger);
          w.DWord(d.constant);
        }
        w.Token(kBinCBracket);
      }
      w.Token(kBinSemicolon);
    }
    // Open templates write "[ . . . ]" as five tokens. Restricted ones list names separated by
    // commas, each followed by its GUID when it has one. Closed templates write neither.
    if (t.openness == kOpen) {
      w.Token(kBinOBracket);
      w.Token(kBinDot);
      w.Token(kBinDot);
      w.Token(kBinDot);
      w.Token(kBinCBracket);
    } else if (t.openness == kRestricted) {
      w.Token(kBinOBracket);
      for (size_t i = 0; i < t.restrictions.size(); ++i) {
        if (i > 0) w.Token(kBinComma);
        w.Name(t.restrictions[i].name);
        if (t.restrictions[i].hasGuid) w.Guid(t.restrictions[i].guid);
      }
      w.Token(kBinCBracket);
    }
    w.Token(kBinCBrace);
  });
  return out;
}

} // namespace xfile

// ---- the standard template sets, from their published definitions -----------------------------
namespace xfile {

// Text form of the standard set. Below it is parsed once, without its 16-byte header, and encoded
// to binary.
const char kRetainedModeTemplates[] = R"(xof 0302txt 0064
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}

template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}

template Coords2d {
 <F6F23F44-7686-11cf-8F52-0040333594A3>
 FLOAT u;
 FLOAT v;
}

template Matrix4x4 {
 <F6F23F45-7686-11cf-8F52-0040333594A3>
 array FLOAT matrix[16];
}

template ColorRGBA {
 <35FF44E0-6C7C-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
 FLOAT alpha;
}

template ColorRGB {
 <D3E16E81-7835-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
}

template IndexedColor {
 <1630B820-7842-11cf-8F52-0040333594A3>
 DWORD index;
 ColorRGBA indexColor;
}

template Boolean {
 <4885AE61-78E8-11cf-8F52-0040333594A3>
 WORD truefalse;
}

template Boolean2d {
 <4885AE63-78E8-11cf-8F52-0040333594A3>
 Boolean u;
 Boolean v;
}

template MaterialWrap {
 <4885AE60-78E8-11cf-8F52-0040333594A3>
 Boolean u;
 Boolean v;
}

template TextureFilename {
 <A42790E1-7810-11cf-8F52-0040333594A3>
 STRING filename;
}

template Material {
 <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
 ColorRGBA faceColor;
 FLOAT power;
 ColorRGB specularColor;
 ColorRGB emissiveColor;
 [...]
}

template MeshFace {
 <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
 DWORD nFaceVertexIndices;
 array DWORD faceVertexIndices[nFaceVertexIndices];
}

template MeshFaceWraps {
 <4885AE62-78E8-11cf-8F52-0040333594A3>
 DWORD nFaceWrapValues;
 array Boolean2d faceWrapValues[nFaceWrapValues];
}

template MeshTextureCoords {
 <F6F23F40-7686-11cf-8F52-0040333594A3>
 DWORD nTextureCoords;
 array Coords2d textureCoords[nTextureCoords];
}

template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 array DWORD faceIndexes[nFaceIndexes];
 [Material]
}

template MeshNormals {
 <F6F23F43-7686-11cf-8F52-0040333594A3>
 DWORD nNormals;
 array Vector normals[nNormals];
 DWORD nFaceNormals;
 array MeshFace faceNormals[nFaceNormals];
}

template MeshVertexColors {
 <1630B821-7842-11cf-8F52-0040333594A3>
 DWORD nVertexColors;
 array IndexedColor vertexColors[nVertexColors];
}

template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}

template FrameTransformMatrix {
 <F6F23F41-7686-11cf-8F52-0040333594A3>
 Matrix4x4 frameMatrix;
}

template Frame {
 <3D82AB46-62DA-11cf-AB39-0020AF71E433>
 [...]
}

template FloatKeys {
 <10DD46A9-775B-11cf-8F52-0040333594A3>
 DWORD nValues;
 array FLOAT values[nValues];
}

template TimedFloatKeys {
 <F406B180-7B3B-11cf-8F52-0040333594A3>
 DWORD time;
 FloatKeys tfkeys;
}

template AnimationKey {
 <10DD46A8-775B-11cf-8F52-0040333594A3>
 DWORD keyType;
 DWORD nKeys;
 array TimedFloatKeys keys[nKeys];
}

template AnimationOptions {
 <E2BF56C0-840F-11cf-8F52-0040333594A3>
 DWORD openclosed;
 DWORD positionquality;
}

template Animation {
 <3D82AB4F-62DA-11cf-AB39-0020AF71E433>
 [...]
}

template AnimationSet {
 <3D82AB50-62DA-11cf-AB39-0020AF71E433>
 [Animation]
}

template InlineData {
 <3A23EEA0-94B1-11d0-AB39-0020AF71E433>
 [BINARY]
}

template Url {
 <3A23EEA1-94B1-11d0-AB39-0020AF71E433>
 DWORD nUrls;
 array STRING urls[nUrls];
}

template ProgressiveMesh {
 <8A63C360-997D-11d0-941C-0080C80CFA7B>
 [Url, InlineData]
}

template Guid {
 <A42790E0-7810-11cf-8F52-0040333594A3>
 DWORD data1;
 WORD data2;
 WORD data3;
 array UCHAR data4[8];
}

template StringProperty {
 <7F0F21E0-BFE1-11d1-82C0-00A0C9697271>
 STRING key;
 STRING value;
}

template PropertyBag {
 <7F0F21E1-BFE1-11d1-82C0-00A0C9697271>
 [StringProperty]
}

template ExternalVisual {
 <98116AA0-BDBA-11d1-82C0-00A0C9697271>
 Guid guidExternalVisual;
 [...]
}

template RightHanded {
 <7F5D5EA0-D53A-11d1-82C0-00A0C9697271>
 DWORD bRightHanded;
}
)";

} // namespace xfile

// The extern declaration gives this const array external linkage, which a namespace-scope const
// would otherwise lack. It holds a further template set in text form.
extern const char XSKINEXP_TEMPLATES[] = R"(xof 0303txt 0032
template XSkinMeshHeader {
 <3CF169CE-FF7C-44ab-93C0-F78F62D172E2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}

template VertexDuplicationIndices {
 <B8D65549-D7C9-4995-89CF-53A9A8B031E3>
 DWORD nIndices;
 DWORD nOriginalVertices;
 array DWORD indices[nIndices];
}

template FaceAdjacency {
 <A64C844A-E282-4756-8B80-250CDE04398C>
 DWORD nIndices;
 array DWORD indices[nIndices];
}

template SkinWeights {
 <6F0D123B-BAD2-4167-A0D0-80224F25FABB>
 STRING transformNodeName;
 DWORD nWeights;
 array DWORD vertexIndices[nWeights];
 array FLOAT weights[nWeights];
 Matrix4x4 matrixOffset;
}

template Patch {
 <A3EB5D44-FC22-429D-9AFB-3221CB9719A6>
 DWORD nControlIndices;
 array DWORD controlIndices[nControlIndices];
}

template PatchMesh {
 <D02C95CC-EDBA-4305-9B5D-1820D7704BBF>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nPatches;
 array Patch patches[nPatches];
 [ ... ]
}

template PatchMesh9 {
 <B9EC94E1-B9A6-4251-BA18-94893F02C0EA>
 DWORD Type;
 DWORD Degree;
 DWORD Basis;
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nPatches;
 array Patch patches[nPatches];
 [ ... ]
}

template EffectFloats {
 <F1CFE2B3-0DE3-4e28-AFA1-155A750A282D>
 DWORD nFloats;
 array FLOAT Floats[nFloats];
}

template EffectString {
 <D55B097E-BDB6-4c52-B03D-6051C89D0E42>
 STRING Value;
}

template EffectDWord {
 <622C0ED0-956E-4da9-908A-2AF94F3CE716>
 DWORD Value;
}

template EffectParamFloats {
 <3014B9A0-62F5-478c-9B86-E4AC9F4E418B>
 STRING ParamName;
 DWORD nFloats;
 array FLOAT Floats[nFloats];
}

template EffectParamString {
 <1DBC4C88-94C1-46ee-9076-2C28818C9481>
 STRING ParamName;
 STRING Value;
}

template EffectParamDWord {
 <E13963BC-AE51-4c5d-B00F-CFA3A9D97CE5>
 STRING ParamName;
 DWORD Value;
}

template EffectInstance {
 <E331F7E4-0559-4cc2-8E99-1CEC1657928F>
 STRING EffectFilename;
 [ ... ]
}

template AnimTicksPerSecond {
 <9E415A43-7BA6-4a73-8743-B73D47E88476>
 DWORD AnimTicksPerSecond;
}

template CompressedAnimationSet {
 <7F9B00B3-F125-4890-876E-1C42BF697C4D>
 DWORD CompressedBlockSize;
 FLOAT TicksPerSec;
 DWORD PlaybackType;
 DWORD BufferLength;
 array DWORD CompressedData[BufferLength];
}
)";

// The extern declaration likewise gives this text-form template set external linkage.
extern const char XEXTENSIONS_TEMPLATES[] = R"(xof 0303txt 0032
template FVFData {
 <B6E70A0E-8EF9-4e83-94AD-ECC8B0C04897>
 DWORD dwFVF;
 DWORD nDWords;
 array DWORD data[nDWords];
}

template VertexElement {
 <F752461C-1E23-48f6-B9F8-8350850F336F>
 DWORD Type;
 DWORD Method;
 DWORD Usage;
 DWORD UsageIndex;
}

template DeclData {
 <BF22E553-292C-4781-9FEA-62BD554BDDA4>
 DWORD nElements;
 array VertexElement Elements[nElements];
 DWORD nDWords;
 array DWORD data[nDWords];
}

template PMAttributeRange {
 <917E0427-C61E-4a14-9C64-AFE65F9E9844>
 DWORD iFaceOffset;
 DWORD nFacesMin;
 DWORD nFacesMax;
 DWORD iVertexOffset;
 DWORD nVerticesMin;
 DWORD nVerticesMax;
}

template PMVSplitRecord {
 <574CCC14-F0B3-4333-822D-93E8A8A08E4C>
 DWORD iFaceCLW;
 DWORD iVlrOffset;
 DWORD iCode;
}

template PMInfo {
 <B6C3E656-EC8B-4b92-9B62-681659522947>
 DWORD nAttributes;
 array PMAttributeRange attributeRanges[nAttributes];
 DWORD nMaxValence;
 DWORD nMinLogicalVertices;
 DWORD nMaxLogicalVertices;
 DWORD nVSplits;
 array PMVSplitRecord splitRecords[nVSplits];
 DWORD nAttributeMispredicts;
 array DWORD attributeMispredicts[nAttributeMispredicts];
}
)";

// Builds the binary block once. call_once makes concurrent first calls wait for that build. The
// pointer refers to a static vector, valid for the rest of the program.
const unsigned char* D3DXStandardTemplatesBinary() {
  static std::vector<uint8_t> s_Block;
  static std::once_flag s_Once;
  std::call_once(s_Once, [] {
    xfile::SParsedFile file;
    // The -1 drops the literal's terminator, and the 16-byte text header is skipped before
    // parsing.
    const size_t iSize = sizeof(xfile::kRetainedModeTemplates) - 1;
    xfile::ParseText(reinterpret_cast<const uint8_t*>(xfile::kRetainedModeTemplates) + 16, iSize - 16, &file);
    s_Block = xfile::EncodeTemplatesBinary(file.templates);
  });
  return s_Block.data();
}
