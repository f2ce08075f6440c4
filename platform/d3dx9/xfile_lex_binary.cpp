// The binary lexer's grammar tokens and data lists.
#include <string>

#include "xfile_lex_binary.h"

namespace xfile {

// The reported offset adds the 16 header bytes to the position within the body this lexer was
// given.
std::string CBinaryLexer::Where() const { return "byte " + std::to_string(16 + (m_p - m_pBegin)); }

void CBinaryLexer::Error(const char* sWhat) const { Fail(D3DXFERR_PARSEERROR, Where() + ": " + sWhat); }

// The bounds check comes before the read, so a truncated body throws an SParseError instead of
// reading past m_pEnd.
uint16_t CBinaryLexer::TakeWord() {
  if (!Has(2)) Error("the file ends inside a token");
  uint16_t v;
  std::memcpy(&v, m_p, 2);
  m_p += 2;
  return v;
}

uint32_t CBinaryLexer::TakeDWord() {
  if (!Has(4)) Error("the file ends inside a token");
  uint32_t v;
  std::memcpy(&v, m_p, 4);
  m_p += 4;
  return v;
}

// Returns only with a list that holds at least one value. A lone integer token becomes a one-value
// integer list over its own 4-byte payload. Empty lists are skipped. Any token other than a
// separator or a list means the data ran out before the template did.
void CBinaryLexer::NextList() {
  for (;;) {
    if (!Has(2)) Error("the file ends inside data");
    const uint16_t code = TakeWord();
    switch (code) {
    case kBinComma:
    case kBinSemicolon:
      continue;
    case kBinInteger:
      // The 4-byte payload must be in the input because m_p is advanced past it without
      // TakeDWord's check.
      if (!Has(4)) Error("the file ends inside data");
      m_pList = m_p;
      m_p += 4;
      m_iListLeft = 1;
      m_bFloatList = false;
      return;
    case kBinIntegerList:
    case kBinFloatList: {
      const uint32_t n = TakeDWord();
      const size_t iValueSize = code == kBinFloatList ? m_iFloatSize : 4;
      // The division avoids overflowing n * iValueSize. For example, with 10 bytes left and 8-byte
      // floats, 10 / 8 = 1, so a count of 2 is refused.
      if (size_t(m_pEnd - m_p) / iValueSize < n) Error("a list is longer than the file");
      m_pList = m_p;
      m_p += size_t(n) * iValueSize;
      m_iListLeft = n;
      m_bFloatList = code == kBinFloatList;
      if (n == 0) continue;
      return;
    }
    default:
      Error("fewer data values than the template takes");
    }
  }
}

// A string cannot be taken from the middle of a numeric list, so the current list must be used up.
// Separators before the string token are skipped.
void CBinaryLexer::ReadString(const char** ppText, uint32_t* pLength) {
  if (m_iListLeft != 0) Error("a string was expected, the data holds numbers");
  uint16_t code;
  do {
    code = TakeWord();
  } while (code == kBinComma || code == kBinSemicolon);
  if (code != kBinString) Error("a string was expected");
  const uint32_t n = TakeDWord();
  if (!Has(n)) Error("a string is longer than the file");
  *ppText = reinterpret_cast<const char*>(m_p);
  *pLength = n;
  m_p += n;
  // The string's terminator token belongs to it.
  if (Has(2)) {
    uint16_t next;
    std::memcpy(&next, m_p, 2);
    if (next == kBinComma || next == kBinSemicolon) m_p += 2;
  }
}

// Every list value must have been read before the next grammar token, so leftover data fails here.
// Lists met through Next are skipped whole instead of being opened for reading.
void CBinaryLexer::Next(SToken* pTok) {
  if (m_iListLeft != 0) Error("more data values than the template takes");
  pTok->keyword = kKwNone;
  pTok->primitive = kPrimNone;
  if (m_p >= m_pEnd) {
    pTok->type = kTokEnd;
    return;
  }
  // A lone trailing byte cannot hold a token; files padded with one zero end here.
  if (!Has(2)) {
    if (*m_p == 0) {
      m_p = m_pEnd;
      pTok->type = kTokEnd;
      return;
    }
    Error("the file ends inside a token");
  }
  const uint16_t code = TakeWord();
  auto keyword = [&](EKeyword kw, EPrimitive prim) {
    pTok->type = kTokKeyword;
    pTok->keyword = kw;
    pTok->primitive = prim;
  };
  switch (code) {
  // The name has a length prefix and no terminator. Its text points into the source, which must
  // outlive the token.
  case kBinName: {
    const uint32_t n = TakeDWord();
    if (!Has(n)) Error("a name is longer than the file");
    pTok->type = kTokName;
    pTok->text = reinterpret_cast<const char*>(m_p);
    pTok->length = n;
    m_p += n;
    return;
  }
  case kBinString: {
    const uint32_t n = TakeDWord();
    if (!Has(n)) Error("a string is longer than the file");
    pTok->type = kTokString;
    pTok->text = reinterpret_cast<const char*>(m_p);
    pTok->length = n;
    m_p += n;
    // One trailing comma or semicolon is taken with the string, just as in ReadString.
    if (Has(2)) {
      uint16_t next;
      std::memcpy(&next, m_p, 2);
      if (next == kBinComma || next == kBinSemicolon) m_p += 2;
    }
    return;
  }
  case kBinInteger:
    pTok->type = kTokInteger;
    pTok->integer = TakeDWord();
    return;
  case kBinGuid:
    // The single check covers all 16 bytes, so the TakeDWord and TakeWord calls below cannot fail.
    // The fields are read in Data1, Data2, Data3, Data4 order.
    if (!Has(16)) Error("the file ends inside a GUID");
    pTok->type = kTokGuid;
    pTok->guid.Data1 = TakeDWord();
    pTok->guid.Data2 = TakeWord();
    pTok->guid.Data3 = TakeWord();
    std::memcpy(pTok->guid.Data4, m_p, 8);
    m_p += 8;
    return;
  case kBinIntegerList:
  case kBinFloatList: {
    // Only the count is kept, in integer. The payload is stepped over under the same overflow-free
    // bound as in NextList.
    const uint32_t n = TakeDWord();
    const size_t iValueSize = code == kBinFloatList ? m_iFloatSize : 4;
    if (size_t(m_pEnd - m_p) / iValueSize < n) Error("a list is longer than the file");
    pTok->type = code == kBinFloatList ? kTokFloatList : kTokIntList;
    pTok->integer = n;
    m_p += size_t(n) * iValueSize;
    return;
  }
  case kBinOBrace: pTok->type = kTokOBrace; return;
  case kBinCBrace: pTok->type = kTokCBrace; return;
  case kBinOParen: pTok->type = kTokOParen; return;
  case kBinCParen: pTok->type = kTokCParen; return;
  case kBinOBracket: pTok->type = kTokOBracket; return;
  case kBinCBracket: pTok->type = kTokCBracket; return;
  case kBinOAngle: pTok->type = kTokOAngle; return;
  case kBinCAngle: pTok->type = kTokCAngle; return;
  case kBinDot: pTok->type = kTokDot; return;
  case kBinComma: pTok->type = kTokComma; return;
  case kBinSemicolon: pTok->type = kTokSemicolon; return;
  case kBinTemplate: keyword(kKwTemplate, kPrimNone); return;
  case kBinArray: keyword(kKwArray, kPrimNone); return;
  case kBinWord: keyword(kKwPrimitive, kPrimWord); return;
  case kBinDWord: keyword(kKwPrimitive, kPrimDWord); return;
  case kBinFloat: keyword(kKwPrimitive, kPrimFloat); return;
  case kBinDouble: keyword(kKwPrimitive, kPrimDouble); return;
  case kBinChar: keyword(kKwPrimitive, kPrimChar); return;
  case kBinUChar: keyword(kKwPrimitive, kPrimUChar); return;
  case kBinSWord: keyword(kKwPrimitive, kPrimSWord); return;
  case kBinSDWord: keyword(kKwPrimitive, kPrimSDWord); return;
  // All three string codes lex as the same string primitive.
  case kBinLpstr:
  case kBinUnicode:
  case kBinCString: keyword(kKwPrimitive, kPrimString); return;
  case kBinVoid: keyword(kKwVoid, kPrimNone); return;
  default:
    // The position is stepped back so that Where reports the offset of the unknown code itself.
    m_p -= 2;
    Error("unknown token");
  }
}

} // namespace xfile
