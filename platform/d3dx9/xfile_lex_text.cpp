// The text lexer's grammar tokens: names, numbers, strings, GUIDs and punctuation.
#include <cctype>
#include <string>

#include "xfile_lex_text.h"

namespace xfile {

namespace {

// True when the first n characters of a equal the NUL-terminated b, ignoring case, and b has
// exactly n characters. For example, "Word" with n 4 matches "WORD", while "WORDS" with n 5 fails
// because b[4] is the terminator. Testing b[i] for zero first keeps the loop from reading past a
// shorter b.
bool EqualNoCase(const char* a, uint32_t n, const char* b) {
  for (uint32_t i = 0; i < n; ++i) {
    if (b[i] == 0 || std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return b[n] == 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

// Matches case-insensitively, so "Template" or "dword" are recognised. BYTE and UCHAR share
// kPrimUChar, and the four string spellings share kPrimString. The primitive is written only on a
// match and only when pPrimitive is non-null.
EKeyword ClassifyName(const char* text, uint32_t length, EPrimitive* pPrimitive) {
  struct SWord {
    const char* text;
    EKeyword keyword;
    EPrimitive primitive;
  };
  static const SWord kWords[] = {
      {"template", kKwTemplate, kPrimNone}, {"array", kKwArray, kPrimNone},
      {"WORD", kKwPrimitive, kPrimWord},    {"DWORD", kKwPrimitive, kPrimDWord},
      {"FLOAT", kKwPrimitive, kPrimFloat},  {"DOUBLE", kKwPrimitive, kPrimDouble},
      {"CHAR", kKwPrimitive, kPrimChar},    {"UCHAR", kKwPrimitive, kPrimUChar},
      {"BYTE", kKwPrimitive, kPrimUChar},   {"SWORD", kKwPrimitive, kPrimSWord},
      {"SDWORD", kKwPrimitive, kPrimSDWord}, {"STRING", kKwPrimitive, kPrimString},
      {"LPSTR", kKwPrimitive, kPrimString}, {"CSTRING", kKwPrimitive, kPrimString},
      {"UNICODE", kKwPrimitive, kPrimString}, {"BINARY", kKwBinary, kPrimNone},
      {"VOID", kKwVoid, kPrimNone},
  };
  // Every word in the table is 4 to 8 characters long ("WORD" to "template"), so other lengths
  // skip the scan.
  if (length < 4 || length > 8) return kKwNone;
  for (const SWord& w : kWords) {
    if (EqualNoCase(text, length, w.text)) {
      if (pPrimitive) *pPrimitive = w.primitive;
      return w.keyword;
    }
  }
  return kKwNone;
}

std::string CTextLexer::Where() const {
  int iLine = 1;
  for (const char* p = m_pBegin; p < m_p; ++p) {
    // A "\r\n" pair counts once: its '\r' is passed over because '\n' follows, and the '\n'
    // counts. A lone '\r' also ends a line.
    if (*p == '\n' || (*p == '\r' && (p + 1 >= m_pEnd || p[1] != '\n'))) ++iLine;
  }
  // The header is the first line; the body starts on it too.
  return "line " + std::to_string(iLine);
}

void CTextLexer::Error(const char* sWhat) const { Fail(D3DXFERR_PARSEERROR, Where() + ": " + sWhat); }

// Skipping separators first lets this serve both as a token reader and between data values. No
// escapes are read: the text ends at the next quote and points into the source. For "ab", length
// is 2 and reading resumes after the closing quote.
void CTextLexer::ReadString(const char** ppText, uint32_t* pLength) {
  SkipSeparators();
  if (m_p >= m_pEnd || *m_p != '"') Error("a string was expected");
  const char* pStart = ++m_p;
  const void* pQuote = std::memchr(pStart, '"', size_t(m_pEnd - pStart));
  if (!pQuote) Error("string without its closing quote");
  m_p = static_cast<const char*>(pQuote) + 1;
  *ppText = pStart;
  *pLength = uint32_t(static_cast<const char*>(pQuote) - pStart);
}

void CTextLexer::ReadGuid(SToken* pTok) {
  // <XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX>, blanks allowed inside the brackets.
  ++m_p;
  char digits[32];
  int iCount = 0;
  int iDashes = 0;
  while (m_p < m_pEnd && *m_p != '>') {
    const char c = *m_p++;
    if (IsBlank(c)) continue;
    if (c == '-') {
      ++iDashes;
      continue;
    }
    // The count is tested before the store, so a 33rd digit is rejected rather than written past
    // the array.
    if (HexDigit(c) < 0 || iCount == 32) Error("malformed GUID");
    digits[iCount++] = c;
  }
  if (m_p >= m_pEnd || iCount != 32 || iDashes != 4) Error("malformed GUID");
  ++m_p;
  auto hex = [&](int from, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v * 16 + uint32_t(HexDigit(digits[from + i]));
    return v;
  };
  pTok->type = kTokGuid;
  // Digits 0-7 form Data1, 8-11 Data2, 12-15 Data3, and each following pair one Data4 byte, so
  // Data4[0] comes from digits 16 and 17.
  pTok->guid.Data1 = hex(0, 8);
  pTok->guid.Data2 = WORD(hex(8, 4));
  pTok->guid.Data3 = WORD(hex(12, 4));
  for (int i = 0; i < 8; ++i) pTok->guid.Data4[i] = BYTE(hex(16 + 2 * i, 2));
}

void CTextLexer::ReadNumberToken(SToken* pTok) {
  const char* pStart = m_p;
  const char* p = m_p;
  bool bFloat = false;
  if (*p == '-' || *p == '+') ++p;
  // Stays true only if a digit follows the optional sign and every later character is a digit, so
  // "-12" is read as an integer and "-x" is not.
  bool bDigitsOnly = p < m_pEnd && unsigned(*p - '0') < 10u;
  while (p < m_pEnd && !IsDelimiter(*p) && static_cast<unsigned char>(*p) >= 0x20) {
    if (*p == '.' || *p == 'e' || *p == 'E') bFloat = true;
    if (unsigned(*p - '0') >= 10u) bDigitsOnly = false;
    ++p;
  }
  pTok->text = pStart;
  pTok->length = uint32_t(p - pStart);
  // A run that starts like a number but does not read as one is a name: exporters name materials
  // "01_-_Default" and frames "3ds_Root".
  bool bNumber = bDigitsOnly;
  // A run containing '.', 'e' or 'E' is a number only if from_chars consumes all of it. "1e5"
  // passes; "01_-_Default" has an 'e' but stops after "01", so it becomes a name.
  if (!bNumber && bFloat) {
    // from_chars does not accept a leading '+', so it is stepped over.
    const char* q = pStart + (*pStart == '+' ? 1 : 0);
    double d;
    const auto result = std::from_chars(q, p, d, std::chars_format::general);
    bNumber = result.ptr == p;
  }
  if (!bNumber) {
    m_p = p;
    pTok->type = kTokName;
    pTok->keyword = kKwNone;
    return;
  }
  if (bFloat) {
    // ReadNumber parses the run again from m_p, checks its range and advances; the float token
    // keeps only its text.
    ReadNumber();
    pTok->type = kTokFloat;
  } else {
    pTok->integer = ReadInteger();
    pTok->type = kTokInteger;
  }
}

void CTextLexer::Next(SToken* pTok) {
  SkipBlanks();
  // Reset on every token so a keyword or primitive from an earlier name never carries over to
  // punctuation or numbers.
  pTok->keyword = kKwNone;
  pTok->primitive = kPrimNone;
  if (m_p >= m_pEnd) {
    pTok->type = kTokEnd;
    return;
  }
  const char c = *m_p;
  switch (c) {
  case '{': ++m_p; pTok->type = kTokOBrace; return;
  case '}': ++m_p; pTok->type = kTokCBrace; return;
  case '(': ++m_p; pTok->type = kTokOParen; return;
  case ')': ++m_p; pTok->type = kTokCParen; return;
  case '[': ++m_p; pTok->type = kTokOBracket; return;
  case ']': ++m_p; pTok->type = kTokCBracket; return;
  case '>': ++m_p; pTok->type = kTokCAngle; return;
  case ',': ++m_p; pTok->type = kTokComma; return;
  case ';': ++m_p; pTok->type = kTokSemicolon; return;
  case '<': ReadGuid(pTok); return;
  case '"':
    ReadString(&pTok->text, &pTok->length);
    pTok->type = kTokString;
    return;
  // SkipBlanks already consumed "//" comments, so a '/' reaching here stands alone and is never
  // valid.
  case '/':
    Error("unexpected '/'");
  default:
    break;
  }
  const bool bDigitNext = m_p + 1 < m_pEnd && unsigned(m_p[1] - '0') < 10u;
  // A '.' without a digit after it is a dot token, used for "..." in restrictions; ".5" goes on to
  // be read as a number.
  if (c == '.' && !bDigitNext) {
    ++m_p;
    pTok->type = kTokDot;
    return;
  }
  if (unsigned(c - '0') < 10u || c == '-' || c == '+' || c == '.') {
    ReadNumberToken(pTok);
    return;
  }
  if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Error("unexpected control character");
  const char* pStart = m_p;
  while (m_p < m_pEnd && !IsDelimiter(*m_p) && static_cast<unsigned char>(*m_p) >= 0x20) ++m_p;
  pTok->type = kTokName;
  pTok->text = pStart;
  pTok->length = uint32_t(m_p - pStart);
  // A keyword still has the type kTokName; the parser tests the keyword field.
  pTok->keyword = ClassifyName(pTok->text, pTok->length, &pTok->primitive);
}

} // namespace xfile
