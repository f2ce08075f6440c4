// What the X file component's parts share: templates, the parsed form of a file, the growable
// data arena, parse errors and the entry points of each part (lexers, parser, inflation).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "d3dx9xof.h"

namespace xfile {

// Limits that keep hostile files bounded in time, memory and stack.
constexpr size_t kMaxFileBytes = size_t(1) << 30;   // a file as read
// What a compressed file may inflate to: 25 times the largest X file known from real use (2.5 MB),
// while deflate lets a few hundred kilobytes claim a gigabyte.
constexpr size_t kMaxInflatedBytes = size_t(64) << 20;
constexpr int kMaxNesting = 256;                      // data objects inside each other
constexpr int kMaxTemplateNesting = 64;               // templates used inside templates
constexpr uint64_t kMaxExpandedObjects = uint64_t(1) << 22;  // objects seen through references
constexpr uint64_t kMaxExpandedBytes = uint64_t(64) << 20;    // data seen through references, beyond
constexpr uint32_t kExpansionFactor = 16;                      // ... this many times the file's own

// A parse failure: its result code and what was wrong, with the byte offset in the source.
struct SParseError {
  HRESULT code;
  std::string what;
};
[[noreturn]] void Fail(HRESULT code, const std::string& what);

// ---- templates ----------------------------------------------------------------------------
enum EPrimitive : uint8_t {
  kPrimNone = 0,  // a member of a template type
  kPrimWord,
  kPrimDWord,
  kPrimFloat,
  kPrimDouble,
  kPrimChar,
  kPrimUChar,
  kPrimSWord,
  kPrimSDWord,
  kPrimString,
};
// Bytes one value takes in the data; 0 for strings (their length varies).
uint32_t PrimitiveSize(EPrimitive primitive);
bool IsIntegerPrimitive(EPrimitive primitive);

struct STemplate;

// One array dimension: a constant, or the value of an earlier integer member.
struct SDimension {
  uint32_t constant = 0;
  int32_t member = -1;
};

struct SMember {
  EPrimitive primitive = kPrimNone;
  const STemplate* type = nullptr;  // when primitive is kPrimNone
  std::string name;
  std::vector<SDimension> dims;     // empty: not an array
};

enum EOpenness : uint8_t { kClosed, kOpen, kRestricted };

struct SRestriction {
  std::string name;
  bool hasGuid = false;
  GUID guid{};
};

struct STemplate {
  std::string name;
  GUID guid{};
  bool hasGuid = true;  // writers may leave it out; the template is then known by name alone
  std::vector<SMember> members;
  EOpenness openness = kClosed;
  std::vector<SRestriction> restrictions;
  // When every value of the template is one primitive in a fixed count (Vector: 3 floats), arrays
  // of it are read in one run.
  EPrimitive bulkPrimitive = kPrimNone;
  uint32_t bulkCount = 0;
  // "DWORD n; array DWORD values[n];" (MeshFace): read as a count and a run, the commonest shape.
  bool countedRun = false;
  uint32_t minValues = 0;  // values an instance takes at least
  int nesting = 1;         // 1 + the deepest nested template
};

// Templates by name (the latest definition of a name) and by GUID (the first definition). A set
// may stand on a shared, immutable base set (the templates registered before it) and hold only
// what it adds: every file parsed through a file object, and each registration, then costs only
// its own templates, not a copy of all registered ones.
class CTemplateSet {
public:
  CTemplateSet() = default;
  CTemplateSet(const CTemplateSet&) = delete;  // names are keyed by views into the set's own text
  CTemplateSet& operator=(const CTemplateSet&) = delete;

  // Starts an empty set from the templates of pBase (null: none). A base that stands on a base
  // of its own is not chained: its own templates are copied and its base is shared, so that a
  // lookup goes through two maps at most.
  void Extend(std::shared_ptr<const CTemplateSet> pBase);
  // The same templates in a set of its own, with no base.
  std::shared_ptr<const CTemplateSet> Flattened() const;

  const STemplate* FindByName(std::string_view name) const;
  const STemplate* FindByGuid(const GUID& guid) const;
  // A template whose GUID is known already keeps the known definition; returns the one in force.
  const STemplate* Add(std::unique_ptr<STemplate> pTemplate);
  // Everything of another set that this one does not hold yet.
  void Merge(const CTemplateSet& other);
  size_t Count() const { return m_Owned.size() + (m_pBase ? m_pBase->Count() : 0); }
  // Every template in order of definition.
  template <class TVisit>
  void ForEach(TVisit visit) const {
    if (m_pBase) m_pBase->ForEach(visit);
    for (const auto& p : m_Owned) visit(p);
  }

private:
  struct SGuidHash {
    size_t operator()(const GUID& g) const;
  };
  struct SGuidEq {
    bool operator()(const GUID& a, const GUID& b) const { return a == b; }
  };
  void Own(std::shared_ptr<const STemplate> p);
  // Points name at pTemplate, keyed by text that lives as long as this set.
  void SetName(std::string_view name, const STemplate* pTemplate);

  std::shared_ptr<const CTemplateSet> m_pBase;  // has no base of its own
  std::vector<std::shared_ptr<const STemplate>> m_Owned;
  std::unordered_map<std::string_view, const STemplate*> m_ByName;  // names over the base's
  std::deque<std::string> m_NameText;  // names that no owned template spells
  std::unordered_map<GUID, const STemplate*, SGuidHash, SGuidEq> m_ByGuid;
};

// Fills the derived fields (bulk run, minimum values, nesting) of a template whose members are set.
void FinishTemplate(STemplate* pTemplate);

// ---- the data arena ---------------------------------------------------------------------------
// Object data of a whole file in one block; grows without initialising what it adds.
class CByteArena {
public:
  CByteArena() = default;
  ~CByteArena() { std::free(m_pData); }
  CByteArena(const CByteArena&) = delete;
  CByteArena& operator=(const CByteArena&) = delete;

  size_t Size() const { return m_iSize; }
  uint8_t* Data() { return m_pData; }
  const uint8_t* Data() const { return m_pData; }
  // Room for n more bytes at the end; the pointer is valid until the next Grow.
  uint8_t* Grow(size_t n) {
    if (n > m_iCapacity - m_iSize) Reserve(n);
    uint8_t* p = m_pData + m_iSize;
    m_iSize += n;
    return p;
  }
  void Shrink(size_t iSize) { m_iSize = iSize; }
  // Room for n more bytes without moving.
  void Reserve(size_t n);

private:
  uint8_t* m_pData = nullptr;
  size_t m_iSize = 0;
  size_t m_iCapacity = 0;
};

// ---- bytes read or inflated ----------------------------------------------------------------------
// A file's bytes are written in full (by the read or by inflation) before anything reads them:
// growing their vector leaves the new bytes as the allocator gives them, sparing a pass that
// would only clear what is about to be written.
template <class T>
struct SNoFillAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = SNoFillAllocator<U>;
  };
  SNoFillAllocator() = default;
  template <class U>
  SNoFillAllocator(const SNoFillAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... TArgs>
  void construct(U* p, TArgs&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
  }
};
using CBytes = std::vector<uint8_t, SNoFillAllocator<uint8_t>>;

// ---- the parsed file ------------------------------------------------------------------------
constexpr uint32_t kNone = 0xFFFFFFFF;

struct SObject {
  const STemplate* type = nullptr;  // null for a reference
  const char* name = nullptr;       // into the file's source; not terminated
  uint32_t nameLength = 0;
  bool hasId = false;
  bool isReference = false;
  GUID id{};
  size_t dataOffset = 0;
  size_t dataSize = 0;
  uint32_t parent = kNone;
  uint32_t firstChild = 0;  // into SParsedFile::children
  uint32_t childCount = 0;
  uint32_t target = kNone;  // a reference: the object it names
};

struct SParsedFile {
  CBytes source;  // the file as read, or as inflated; names point into it
  CByteArena data;
  std::vector<SObject> objects;  // in file order, parents before their children
  std::vector<uint32_t> children;
  std::vector<uint32_t> topLevel;
  CTemplateSet templates;  // registered ones and the file's own
};

// ---- the parts ------------------------------------------------------------------------------
enum EFormat : uint8_t { kText, kBinary };

struct SHeader {
  EFormat format = kText;
  bool compressed = false;
  bool doubles = false;  // "0064": binary float lists hold 8-byte values
};
// Checks the 16-byte header: D3DXFERR_BADFILETYPE, _BADFILEVERSION, _BADFILEFLOATSIZE, or S_OK.
HRESULT ReadHeader(const uint8_t* pData, size_t iSize, SHeader* pHeader);

// Inflates the MSZIP blocks that follow a compressed file's header into *pOut.
void InflateMSZip(const uint8_t* pData, size_t iSize, CBytes* pOut);

// Parses the body of a file (after its header, inflated) into *pFile, whose templates hold the
// registered ones on entry. Throws SParseError or std::bad_alloc.
void ParseText(const uint8_t* pBody, size_t iSize, SParsedFile* pFile);
void ParseBinary(const uint8_t* pBody, size_t iSize, bool bDoubles, SParsedFile* pFile);

// Parses a whole file, header included: inflates it when compressed, parses it, resolves its
// references and checks what they expand to. Its templates stand on the registered ones (null:
// none). S_OK, or the failure's code.
HRESULT ParseFile(CBytes source, std::shared_ptr<const CTemplateSet> pRegistered, SParsedFile* pFile,
                  std::string* pWhat);
// Registers the templates of an X file (header included, any encoding) over pRegistered: S_OK
// with the set then in force in *ppResult, or the failure's code. The standard sets, registered
// in their order by every importer, are parsed once and shared.
HRESULT RegisterTemplateFile(const std::shared_ptr<const CTemplateSet>& pRegistered, const uint8_t* pData,
                             size_t iSize, std::shared_ptr<const CTemplateSet>* ppResult, std::string* pWhat);
// Resolves references by name or GUID and refuses cycles and runaway expansion.
void ResolveReferences(SParsedFile* pFile);

// The retained-mode templates as text: the source of D3DRM_XTEMPLATES.
extern const char kRetainedModeTemplates[];
// Writes the templates of a set in the binary encoding, with a "xof 0302bin 0064" header.
std::vector<uint8_t> EncodeTemplatesBinary(const CTemplateSet& templates);

// Faults injected by xfilesim.
bool TakeFault(int call, HRESULT* pCode);

} // namespace xfile

namespace xfile {

// ---- tokens of the grammar, shared by the text and binary lexers ------------------------------
enum ETok : uint8_t {
  kTokEnd,
  kTokName,     // text: any identifier (keyword says whether it spells one)
  kTokKeyword,  // binary: a keyword token
  kTokString,
  kTokInteger,
  kTokFloat,
  kTokGuid,
  kTokIntList,    // binary data
  kTokFloatList,  // binary data
  kTokOBrace,
  kTokCBrace,
  kTokOParen,
  kTokCParen,
  kTokOBracket,
  kTokCBracket,
  kTokOAngle,
  kTokCAngle,
  kTokDot,
  kTokComma,
  kTokSemicolon,
};

enum EKeyword : uint8_t { kKwNone, kKwTemplate, kKwArray, kKwPrimitive, kKwBinary, kKwVoid };

struct SToken {
  ETok type = kTokEnd;
  EKeyword keyword = kKwNone;
  EPrimitive primitive = kPrimNone;  // with kKwPrimitive
  const char* text = nullptr;        // names and strings, into the source
  uint32_t length = 0;
  uint32_t integer = 0;
  GUID guid{};
};

// What a keyword of the text form spells, ignoring case ("DWORD", "array", "template").
EKeyword ClassifyName(const char* text, uint32_t length, EPrimitive* pPrimitive);

} // namespace xfile
