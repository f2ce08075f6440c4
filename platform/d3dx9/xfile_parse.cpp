// The grammar of X files, the same for the text and the binary form: template definitions, data
// objects with optional names and GUIDs, their data in the layout of their templates, nested
// objects and references. One parser, instantiated for each lexer, so that the data readers
// inline.
#include <string>

#include "xfile_lex_binary.h"
#include "xfile_lex_text.h"

namespace xfile {

namespace {

// A recursive-descent parser that fills one parsed file. Template definitions go to its template
// set. Every data object and reference is appended to its objects with its parent's index, and
// data values go to its data arena. The same code runs over both lexers, which must offer Next,
// Error, MaxValuesLeft and the data readers used below.
template <class TLexer>
class CParser {
public:
  CParser(TLexer& lexer, SParsedFile* pFile) : m_Lex(lexer), m_pFile(pFile) {}

  void Run() {
    SToken tok;
    for (;;) {
      m_Lex.Next(&tok);
      if (tok.type == kTokEnd) break;
      // The keyword is tested on names too, since the text lexer reports "template" as a kTokName
      // carrying kKwTemplate. Other names start top-level objects, '{' a reference, and stray ';'
      // or ',' are skipped.
      if ((tok.type == kTokName || tok.type == kTokKeyword) && tok.keyword == kKwTemplate) {
        ParseTemplate();
      } else if (tok.type == kTokName) {
        ParseObject(tok, kNone, 1);
      } else if (tok.type == kTokOBrace) {
        ParseReference(kNone);
      } else if (tok.type == kTokSemicolon || tok.type == kTokComma) {
        continue;
      } else {
        m_Lex.Error("a template or a data object was expected");
      }
    }
  }

private:
  void Expect(ETok type, const char* sWhat) {
    SToken tok;
    m_Lex.Next(&tok);
    if (tok.type != type) m_Lex.Error(sWhat);
  }

  // ---- templates ----
  void ParseTemplate() {
    // Reads name '{' [GUID] members [restrictions] '}'; hasGuid is cleared when no GUID follows
    // the brace.
    auto pTemplate = std::make_unique<STemplate>();
    SToken tok;
    m_Lex.Next(&tok);
    if (tok.type != kTokName) m_Lex.Error("a template name was expected");
    pTemplate->name.assign(tok.text, tok.length);
    Expect(kTokOBrace, "'{' was expected after the template name");
    m_Lex.Next(&tok);
    if (tok.type == kTokGuid) {
      pTemplate->guid = tok.guid;
      m_Lex.Next(&tok);
    } else {
      pTemplate->hasGuid = false;
    }
    for (; tok.type != kTokCBrace; m_Lex.Next(&tok)) {
      // Tested before the token is handled, so after restrictions the only token allowed is '}'.
      if (pTemplate->openness != kClosed) m_Lex.Error("'}' was expected after the template's restrictions");
      if (tok.type == kTokOBracket) {
        ParseRestrictions(pTemplate.get());
      } else {
        ParseMember(tok, pTemplate.get());
      }
    }
    FinishTemplate(pTemplate.get());
    if (pTemplate->nesting > kMaxTemplateNesting) m_Lex.Error("templates nested too deeply");
    // Once added, the template can be named by later members and objects. Until then it is not in
    // the set, so its members cannot name it.
    m_pFile->templates.Add(std::move(pTemplate));
  }

  // Called after '['. "[...]" arrives as three dot tokens and makes the template open. Otherwise
  // it reads a comma-separated list of names, each with an optional GUID, up to ']', as in "[Mesh
  // <guid>, Frame]". BINARY is accepted though it lexes as a keyword.
  void ParseRestrictions(STemplate* pTemplate) {
    SToken tok;
    m_Lex.Next(&tok);
    if (tok.type == kTokDot) {
      Expect(kTokDot, "'...' was expected");
      Expect(kTokDot, "'...' was expected");
      Expect(kTokCBracket, "']' was expected after '...'");
      pTemplate->openness = kOpen;
      return;
    }
    pTemplate->openness = kRestricted;
    for (;;) {
      if (tok.type != kTokName && !(tok.type == kTokKeyword && tok.keyword == kKwBinary))
        m_Lex.Error("a template name was expected in the restrictions");
      SRestriction restriction;
      if (tok.type == kTokName) restriction.name.assign(tok.text, tok.length);
      else restriction.name = "BINARY";
      m_Lex.Next(&tok);
      if (tok.type == kTokGuid) {
        restriction.hasGuid = true;
        restriction.guid = tok.guid;
        m_Lex.Next(&tok);
      }
      pTemplate->restrictions.push_back(std::move(restriction));
      if (tok.type == kTokCBracket) return;
      if (tok.type != kTokComma) m_Lex.Error("',' or ']' was expected in the restrictions");
      m_Lex.Next(&tok);
    }
  }

  // Reads "[array] type [name] {[dim]} ;", where the type is a primitive keyword or an already
  // defined template. A dimension is a constant or an earlier member's name, as in "array Vector
  // vertices[nVertices];". Only arrays take dimensions, and every array needs one. Either ';' or
  // ',' ends the member.
  void ParseMember(SToken tok, STemplate* pTemplate) {
    SMember member;
    bool bArray = false;
    if (tok.keyword == kKwArray) {
      bArray = true;
      m_Lex.Next(&tok);
    }
    if (tok.keyword == kKwPrimitive) {
      member.primitive = tok.primitive;
    } else if (tok.type == kTokName && tok.keyword == kKwNone) {
      member.type = m_pFile->templates.FindByName(std::string_view(tok.text, tok.length));
      if (!member.type) m_Lex.Error("a member's template is not defined");
    } else {
      m_Lex.Error("a member type was expected");
    }
    m_Lex.Next(&tok);
    if (tok.type == kTokName) {
      member.name.assign(tok.text, tok.length);
      m_Lex.Next(&tok);
    }
    while (tok.type == kTokOBracket) {
      if (!bArray) m_Lex.Error("dimensions on a member that is not an array");
      SDimension dim;
      m_Lex.Next(&tok);
      if (tok.type == kTokInteger) {
        dim.constant = tok.integer;
      } else if (tok.type == kTokName) {
        const std::string_view sName(tok.text, tok.length);
        for (size_t i = 0; i < pTemplate->members.size(); ++i) {
          const SMember& m = pTemplate->members[i];
          if (m.name == sName) dim.member = int32_t(i);
        }
        // Only members already pushed are searched, so a dimension cannot name a later member or
        // the one being read.
        if (dim.member < 0) m_Lex.Error("an array dimension names no earlier member");
        const SMember& m = pTemplate->members[size_t(dim.member)];
        // ParseData reads the named member's stored value while parsing, so it must be a single
        // integer.
        if (!IsIntegerPrimitive(m.primitive) || !m.dims.empty())
          m_Lex.Error("an array dimension names a member that is not an integer");
      } else {
        m_Lex.Error("an array dimension was expected");
      }
      Expect(kTokCBracket, "']' was expected after an array dimension");
      member.dims.push_back(dim);
      m_Lex.Next(&tok);
    }
    if (bArray && member.dims.empty()) m_Lex.Error("an array without dimensions");
    if (tok.type != kTokSemicolon && tok.type != kTokComma) m_Lex.Error("';' was expected after a member");
    pTemplate->members.push_back(std::move(member));
  }

  // ---- data objects ----
  void ParseObject(const SToken& typeTok, uint32_t iParent, int iDepth) {
    // typeTok is the type name the caller already read. Reads [name] [GUID] '{', the data values,
    // then nested objects and references up to '}'.
    if (iDepth > kMaxNesting) m_Lex.Error("data objects nested too deeply");
    SObject object;
    SToken tok;
    m_Lex.Next(&tok);
    if (tok.type == kTokName) {
      // The name points into the lexer's source text and is not copied.
      object.name = tok.text;
      object.nameLength = tok.length;
      m_Lex.Next(&tok);
    }
    if (tok.type == kTokGuid) {
      object.hasId = true;
      object.id = tok.guid;
      m_Lex.Next(&tok);
    }
    if (tok.type != kTokOBrace) m_Lex.Error("'{' was expected after a data object's name");
    object.type = m_pFile->templates.FindByName(std::string_view(typeTok.text, typeTok.length));
    // An object of an unknown template is skipped whole, children included, and leaves nothing in
    // the file.
    if (!object.type) {
      // Exporters write objects of their own that they declare nowhere; nothing reads them.
      SkipBody();
      return;
    }
    object.parent = iParent;
    const uint32_t iIndex = uint32_t(m_pFile->objects.size());
    // kNone means no parent, so it can never be an object's index.
    if (iIndex == kNone) m_Lex.Error("too many data objects");
    object.dataOffset = m_pFile->data.Size();
    // Pushed before data and children so that its index is fixed for children to record as parent.
    // dataSize is then written to the stored copy, not the local one.
    m_pFile->objects.push_back(object);
    ParseData(*object.type);
    m_pFile->objects[iIndex].dataSize = m_pFile->data.Size() - object.dataOffset;
    for (;;) {
      m_Lex.Next(&tok);
      switch (tok.type) {
      case kTokCBrace:
        return;
      case kTokName:
        // Nested objects come after all data values, so their data follows the parent's in the
        // arena.
        ParseObject(tok, iIndex, iDepth + 1);
        break;
      case kTokOBrace:
        ParseReference(iIndex);
        break;
      case kTokSemicolon:
      case kTokComma:
        break;
      case kTokEnd:
        m_Lex.Error("the file ends inside a data object");
      default:
        // Any other token, such as a value beyond the template's members, is an error.
        m_Lex.Error("more data values than the template takes, or a misplaced token");
      }
    }
  }

  // Called after '{'. Accepts "{ name [GUID] }" or "{ GUID }" and records an entry marked
  // isReference, with no type or data; the target is not looked up here.
  void ParseReference(uint32_t iParent) {
    SObject object;
    object.isReference = true;
    object.parent = iParent;
    SToken tok;
    m_Lex.Next(&tok);
    if (tok.type == kTokName) {
      object.name = tok.text;
      object.nameLength = tok.length;
      m_Lex.Next(&tok);
    }
    if (tok.type == kTokGuid) {
      object.hasId = true;
      object.id = tok.guid;
      m_Lex.Next(&tok);
    }
    if (tok.type != kTokCBrace || (!object.name && !object.hasId)) m_Lex.Error("malformed reference");
    if (m_pFile->objects.size() >= kNone) m_Lex.Error("too many data objects");
    m_pFile->objects.push_back(object);
  }

  // Past the closing brace of an object whose '{' was read, whatever it holds.
  void SkipBody() {
    // Counts braces so nested bodies are passed over whole; all other tokens, values included, are
    // ignored.
    SToken tok;
    size_t iDepth = 1;
    while (iDepth > 0) {
      m_Lex.Next(&tok);
      if (tok.type == kTokEnd) m_Lex.Error("the file ends inside a data object");
      if (tok.type == kTokOBrace) ++iDepth;
      if (tok.type == kTokCBrace) --iDepth;
    }
  }

  // Reads back a value already stored for an earlier member and widens it. WORD and SWORD take 2
  // bytes, CHAR and UCHAR 1, and the rest 4. SWORD is zero-extended, so a stored -1 reads as
  // 65535.
  uint32_t MemberValue(size_t iOffset, EPrimitive primitive) const {
    const uint8_t* p = m_pFile->data.Data() + iOffset;
    switch (primitive) {
    case kPrimWord:
    case kPrimSWord: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case kPrimChar:
    case kPrimUChar:
      return *p;
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    }
  }

  // m_Offsets works as a stack: each call appends one offset per member at iBase and trims back on
  // return. This keeps nested instances from disturbing the offsets of the instance containing
  // them.
  void ParseData(const STemplate& t) {
    const size_t iBase = m_Offsets.size();
    m_Offsets.resize(iBase + t.members.size());
    for (size_t i = 0; i < t.members.size(); ++i) {
      const SMember& m = t.members[i];
      // Taken before the member is read, so a later dimension finds its stored value at this
      // offset.
      m_Offsets[iBase + i] = m_pFile->data.Size();
      if (m.dims.empty()) {
        ReadValues(m, 1);
        continue;
      }
      // The count is the product of all dimensions, so [nFaces][3] with nFaces 10 gives 30. The
      // cap at 0xFFFFFFFF stops overflow from a bogus count.
      uint64_t iCount = 1;
      for (const SDimension& dim : m.dims) {
        const uint64_t d =
            dim.member >= 0 ? MemberValue(m_Offsets[iBase + size_t(dim.member)], t.members[size_t(dim.member)].primitive)
                            : dim.constant;
        iCount *= d;
        if (iCount > 0xFFFFFFFFull) m_Lex.Error("an array is larger than any file");
      }
      ReadValues(m, iCount);
    }
    m_Offsets.resize(iBase);
  }

  // A primitive member, or a template of bulkCount values of one primitive, is read in one pass; 8
  // instances with bulkCount 3 read 24 values. Counted-run templates go to ReadCountedRuns, and
  // others are parsed instance by instance.
  void ReadValues(const SMember& m, uint64_t iCount) {
    if (m.primitive != kPrimNone) {
      ReadPrimitives(m.primitive, iCount);
      return;
    }
    const STemplate& t = *m.type;
    if (t.bulkPrimitive != kPrimNone) {
      ReadPrimitives(t.bulkPrimitive, iCount * t.bulkCount);
      return;
    }
    // When minValues is above zero, a count larger than the remaining input allows is rejected
    // before any instance is parsed.
    if (t.minValues > 0 && iCount > m_Lex.MaxValuesLeft()) m_Lex.Error("an array count is larger than the data");
    if (t.countedRun) {
      m_Lex.ReadCountedRuns(&m_pFile->data, iCount);
      return;
    }
    for (uint64_t i = 0; i < iCount; ++i) {
      const size_t iBefore = m_pFile->data.Size();
      ParseData(t);
      // Instances that take no values are all alike: the rest of the array adds nothing.
      if (m_pFile->data.Size() == iBefore) break;
    }
  }

  void ReadPrimitives(EPrimitive primitive, uint64_t iCount) {
    // The count is checked against the input left before Grow reserves room, so a huge count fails
    // instead of allocating for data that cannot be there.
    if (iCount > m_Lex.MaxValuesLeft()) m_Lex.Error("an array count is larger than the data");
    const size_t n = size_t(iCount);
    CByteArena& data = m_pFile->data;
    switch (primitive) {
    case kPrimFloat:
      m_Lex.ReadFloats(data.Grow(n * 4), n);
      return;
    case kPrimDouble:
      m_Lex.ReadDoubles(data.Grow(n * 8), n);
      return;
    case kPrimDWord:
    case kPrimSDWord:
      m_Lex.ReadUInts(data.Grow(n * 4), n);
      return;
    case kPrimWord:
    case kPrimSWord:
      for (size_t i = 0; i < n; ++i) {
        const uint32_t v = m_Lex.ReadUInt();
        // Negatives arrive wrapped, so -32768..-1 come as 0xFFFF8000..0xFFFFFFFF and are kept.
        // Thus -1 is stored as 0xFFFF, while 70000 is rejected.
        if (v > 0xFFFF && v < 0xFFFF8000u) m_Lex.Error("a value does not fit its 16-bit member");
        const uint16_t w = uint16_t(v);
        std::memcpy(data.Grow(2), &w, 2);
      }
      return;
    case kPrimChar:
    case kPrimUChar:
      for (size_t i = 0; i < n; ++i) {
        const uint32_t v = m_Lex.ReadUInt();
        // Both -128..-1 and 0..255 fit, so -1 is stored as 0xFF and 256 is rejected.
        if (v > 0xFF && v < 0xFFFFFF80u) m_Lex.Error("a value does not fit its 8-bit member");
        *data.Grow(1) = uint8_t(v);
      }
      return;
    case kPrimString:
      for (size_t i = 0; i < n; ++i) {
        const char* pText;
        uint32_t iLength;
        m_Lex.ReadString(&pText, &iLength);
        // Each string takes its length plus a terminating zero in the arena.
        uint8_t* p = data.Grow(size_t(iLength) + 1);
        std::memcpy(p, pText, iLength);
        p[iLength] = 0;
      }
      return;
    case kPrimNone:
      break;
    }
    // Only kPrimNone gets here; every other primitive returns above.
    m_Lex.Error("a member of no type");
  }

  TLexer& m_Lex;
  SParsedFile* m_pFile;
  std::vector<size_t> m_Offsets;  // where each member of the templates being read begins
};

} // namespace

// pBody is the text after the header; failures leave through the lexer's Error, which never
// returns.
void ParseText(const uint8_t* pBody, size_t iSize, SParsedFile* pFile) {
  CTextLexer lexer(pBody, iSize);
  CParser<CTextLexer>(lexer, pFile).Run();
}

void ParseBinary(const uint8_t* pBody, size_t iSize, bool bDoubles, SParsedFile* pFile) {
  CBinaryLexer lexer(pBody, iSize, bDoubles);
  CParser<CBinaryLexer>(lexer, pFile).Run();
}

} // namespace xfile
