// The binary form of X files: 16-bit token codes, each with its payload. Data values come in
// integer and float lists that may run across members; the readers below take values from the
// current list and fetch the next one when it is used up. Every read is bounded by the input.
#pragma once

#include <cstdint>
#include <cstring>

#include "xfile_internal.h"

namespace xfile {

// The token codes of the binary form.
enum EBinaryToken : uint16_t {
  kBinName = 1,
  kBinString = 2,
  kBinInteger = 3,
  kBinGuid = 5,
  kBinIntegerList = 6,
  kBinFloatList = 7,
  kBinOBrace = 10,
  kBinCBrace = 11,
  kBinOParen = 12,
  kBinCParen = 13,
  kBinOBracket = 14,
  kBinCBracket = 15,
  kBinOAngle = 16,
  kBinCAngle = 17,
  kBinDot = 18,
  kBinComma = 19,
  kBinSemicolon = 20,
  kBinTemplate = 31,
  kBinWord = 40,
  kBinDWord = 41,
  kBinFloat = 42,
  kBinDouble = 43,
  kBinChar = 44,
  kBinUChar = 45,
  kBinSWord = 46,
  kBinSDWord = 47,
  kBinVoid = 48,
  kBinLpstr = 49,
  kBinUnicode = 50,
  kBinCString = 51,
  kBinArray = 52,
};

class CBinaryLexer {
public:
  CBinaryLexer(const uint8_t* pData, size_t iSize, bool bDoubles)
      : m_pBegin(pData), m_p(pData), m_pEnd(pData + iSize), m_iFloatSize(bDoubles ? 8 : 4) {}

  void Next(SToken* pTok);

  size_t MaxValuesLeft() const { return m_iListLeft + size_t(m_pEnd - m_p) / 4; }

  // Values are stored unaligned, in the layout of the data.
  void ReadFloats(uint8_t* pOut, size_t n) {
    while (n > 0) {
      if (m_iListLeft == 0) NextList();
      const size_t k = n < m_iListLeft ? n : m_iListLeft;
      if (m_bFloatList && m_iFloatSize == 4) {
        std::memcpy(pOut, m_pList, k * 4);
      } else {
        for (size_t i = 0; i < k; ++i) {
          const float f = float(ListValue(i));
          std::memcpy(pOut + 4 * i, &f, 4);
        }
      }
      Consume(k);
      pOut += 4 * k;
      n -= k;
    }
  }
  void ReadDoubles(uint8_t* pOut, size_t n) {
    while (n > 0) {
      if (m_iListLeft == 0) NextList();
      const size_t k = n < m_iListLeft ? n : m_iListLeft;
      if (m_bFloatList && m_iFloatSize == 8) {
        std::memcpy(pOut, m_pList, k * 8);
      } else {
        for (size_t i = 0; i < k; ++i) {
          const double d = ListValue(i);
          std::memcpy(pOut + 8 * i, &d, 8);
        }
      }
      Consume(k);
      pOut += 8 * k;
      n -= k;
    }
  }
  void ReadUInts(uint8_t* pOut, size_t n) {
    while (n > 0) {
      if (m_iListLeft == 0) NextList();
      if (m_bFloatList) Error("an integer was expected, the data holds floats");
      const size_t k = n < m_iListLeft ? n : m_iListLeft;
      std::memcpy(pOut, m_pList, k * 4);
      Consume(k);
      pOut += 4 * k;
      n -= k;
    }
  }
  uint32_t ReadUInt() {
    uint8_t b[4];
    ReadUInts(b, 1);
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }
  void ReadString(const char** ppText, uint32_t* pLength);

  // iCount runs of "count, then count integers" (MeshFace arrays), appended to the arena. In the
  // binary form they lie in the integer list as they are stored, so each list's share is one copy.
  void ReadCountedRuns(CByteArena* pArena, uint64_t iCount) {
    while (iCount > 0) {
      if (m_iListLeft == 0) NextList();
      if (m_bFloatList) Error("an integer was expected, the data holds floats");
      size_t iPos = 0;
      while (iCount > 0 && iPos < m_iListLeft) {
        uint32_t n;
        std::memcpy(&n, m_pList + 4 * iPos, 4);
        if (n >= m_iListLeft - iPos) break;  // the run goes on in the next list
        iPos += size_t(n) + 1;
        --iCount;
      }
      if (iPos > 0) {
        std::memcpy(pArena->Grow(4 * iPos), m_pList, 4 * iPos);
        Consume(iPos);
      } else if (iCount > 0) {
        // One run across lists: value by value.
        const uint32_t n = ReadUInt();
        std::memcpy(pArena->Grow(4), &n, 4);
        if (n > MaxValuesLeft()) Error("an array count is larger than the data");
        ReadUInts(pArena->Grow(size_t(n) * 4), n);
        --iCount;
      }
    }
  }

  std::string Where() const;
  [[noreturn]] void Error(const char* sWhat) const;

private:
  double ListValue(size_t i) const {
    if (!m_bFloatList) {
      uint32_t v;
      std::memcpy(&v, m_pList + 4 * i, 4);
      return double(v);
    }
    if (m_iFloatSize == 4) {
      float f;
      std::memcpy(&f, m_pList + 4 * i, 4);
      return f;
    }
    double d;
    std::memcpy(&d, m_pList + 8 * i, 8);
    return d;
  }
  void Consume(size_t k) {
    m_pList += k * (m_bFloatList ? m_iFloatSize : 4);
    m_iListLeft -= k;
  }
  // Moves to the next integer or float list, skipping separators.
  void NextList();

  bool Has(size_t n) const { return size_t(m_pEnd - m_p) >= n; }
  uint16_t TakeWord();
  uint32_t TakeDWord();

  const uint8_t* m_pBegin;
  const uint8_t* m_p;
  const uint8_t* m_pEnd;
  uint32_t m_iFloatSize;
  // The data list being read.
  const uint8_t* m_pList = nullptr;
  size_t m_iListLeft = 0;
  bool m_bFloatList = false;
};

} // namespace xfile
