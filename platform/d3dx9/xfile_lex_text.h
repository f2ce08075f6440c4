// The text form of X files: grammar tokens for templates and object headers, and fast readers of
// data values. Real exporters separate values with commas and semicolons in every combination
// (or not at all), so between data values any run of separators and blanks is accepted; anything
// else that is not a number or a string where one is due is a parse error.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

#include "xfile_internal.h"

namespace xfile {

class CTextLexer {
public:
  CTextLexer(const uint8_t* pData, size_t iSize)
      : m_pBegin(reinterpret_cast<const char*>(pData)), m_p(m_pBegin), m_pEnd(m_pBegin + iSize) {}

  // The next grammar token; separators are tokens here.
  void Next(SToken* pTok);

  // ---- data values: separators and blanks before each are skipped ----
  // How many values could still follow at most (each takes a character and a delimiter).
  size_t MaxValuesLeft() const { return size_t(m_pEnd - m_p) / 2 + 1; }

  // Values are stored unaligned, in the layout of the data.
  void ReadFloats(uint8_t* pOut, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const float f = ReadNumber<float>();
      std::memcpy(pOut + 4 * i, &f, 4);
    }
  }
  void ReadDoubles(uint8_t* pOut, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const double d = ReadNumber<double>();
      std::memcpy(pOut + 8 * i, &d, 8);
    }
  }
  // Integers, negative ones wrapping as two's complement (exporters write -1 for "none").
  void ReadUInts(uint8_t* pOut, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = ReadInteger();
      std::memcpy(pOut + 4 * i, &v, 4);
    }
  }
  uint32_t ReadUInt() { return ReadInteger(); }
  // iCount runs of "count, then count integers" (MeshFace arrays), appended to the arena.
  void ReadCountedRuns(CByteArena* pArena, uint64_t iCount) {
    for (uint64_t i = 0; i < iCount; ++i) {
      const uint32_t n = ReadInteger();
      std::memcpy(pArena->Grow(4), &n, 4);
      if (n > MaxValuesLeft()) Error("an array count is larger than the data");
      ReadUInts(pArena->Grow(size_t(n) * 4), n);
    }
  }
  // A quoted string: the text between the quotes, left in the source.
  void ReadString(const char** ppText, uint32_t* pLength);

  // Where parsing stopped, for error messages: "line N".
  std::string Where() const;
  [[noreturn]] void Error(const char* sWhat) const;

private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
  // Characters that end a name or a number.
  static bool IsDelimiter(char c) {
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '\f': case '\v':
    case '{': case '}': case '(': case ')': case '[': case ']': case '<': case '>':
    case ',': case ';': case '"': case '#': case '/':
      return true;
    default:
      return false;
    }
  }

  void SkipLine() {
    while (m_p < m_pEnd && *m_p != '\n' && *m_p != '\r') ++m_p;
  }
  // Blanks and comments ("#" and "//" to the end of the line).
  void SkipBlanks() {
    while (m_p < m_pEnd) {
      const char c = *m_p;
      if (IsBlank(c)) {
        ++m_p;
      } else if (c == '#' || (c == '/' && m_p + 1 < m_pEnd && m_p[1] == '/')) {
        SkipLine();
      } else {
        return;
      }
    }
  }
  // Blanks, comments and the separators between data values.
  void SkipSeparators() {
    while (m_p < m_pEnd) {
      const char c = *m_p;
      if (IsBlank(c) || c == ',' || c == ';') {
        ++m_p;
      } else if (c == '#' || (c == '/' && m_p + 1 < m_pEnd && m_p[1] == '/')) {
        SkipLine();
      } else {
        return;
      }
    }
  }

  // Numbers are read without the locale, correctly rounded to the member's own type.
  template <typename T = double>
  T ReadNumber() {
    SkipSeparators();
    const char* p = m_p;
    if (p < m_pEnd && *p == '+') ++p;
    T d;
    const auto result = std::from_chars(p, m_pEnd, d, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr == p) {
      if (result.ec == std::errc::result_out_of_range) Error("number out of range");
      Error("a number was expected");
    }
    if (result.ptr < m_pEnd && !IsDelimiter(*result.ptr)) Error("a number was expected");
    m_p = result.ptr;
    return d;
  }

  uint32_t ReadInteger() {
    SkipSeparators();
    const char* p = m_p;
    bool bNegative = false;
    if (p < m_pEnd && (*p == '-' || *p == '+')) {
      bNegative = *p == '-';
      ++p;
    }
    const char* pDigits = p;
    uint64_t v = 0;
    while (p < m_pEnd && unsigned(*p - '0') < 10u) {
      v = v * 10 + unsigned(*p - '0');
      if (v > 0xFFFFFFFFull) Error("integer out of range");
      ++p;
    }
    if (p == pDigits || (p < m_pEnd && !IsDelimiter(*p))) Error("an integer was expected");
    if (bNegative && v > 0x80000000ull) Error("integer out of range");
    m_p = p;
    return bNegative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
  }

  void ReadGuid(SToken* pTok);
  void ReadNumberToken(SToken* pTok);

  const char* m_pBegin;
  const char* m_p;
  const char* m_pEnd;
};

} // namespace xfile
