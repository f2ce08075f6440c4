// The file header, and the compressed forms ("tzip", "bzip"): after the header a 32-bit size of
// the whole inflated file, then MSZIP blocks, each a 16-bit inflated size, a 16-bit compressed
// size and that many bytes: "CK" and a raw deflate stream whose dictionary is the output of the
// block before it.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "xfile_internal.h"

namespace xfile {

HRESULT ReadHeader(const uint8_t* pData, size_t iSize, SHeader* pHeader) {
  if (iSize < 16 || std::memcmp(pData, "xof ", 4) != 0) return D3DXFERR_BADFILETYPE;
  const char* h = reinterpret_cast<const char*>(pData);
  if (std::memcmp(h + 4, "03", 2) != 0 || (std::memcmp(h + 6, "02", 2) != 0 && std::memcmp(h + 6, "03", 2) != 0))
    return D3DXFERR_BADFILEVERSION;
  if (std::memcmp(h + 8, "txt ", 4) == 0) {
    *pHeader = {kText, false, false};
  } else if (std::memcmp(h + 8, "bin ", 4) == 0) {
    *pHeader = {kBinary, false, false};
  } else if (std::memcmp(h + 8, "tzip", 4) == 0) {
    *pHeader = {kText, true, false};
  } else if (std::memcmp(h + 8, "bzip", 4) == 0) {
    *pHeader = {kBinary, true, false};
  } else {
    return D3DXFERR_BADFILETYPE;
  }
  if (std::memcmp(h + 12, "0064", 4) == 0) {
    pHeader->doubles = true;
  } else if (std::memcmp(h + 12, "0032", 4) != 0) {
    return D3DXFERR_BADFILEFLOATSIZE;
  }
  return S_OK;
}

namespace {

// One inflate stream, reset for every block.
class CInflater {
public:
  CInflater() {
    std::memset(&m_Stream, 0, sizeof(m_Stream));
    if (inflateInit2(&m_Stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~CInflater() { inflateEnd(&m_Stream); }
  CInflater(const CInflater&) = delete;
  CInflater& operator=(const CInflater&) = delete;

  // Inflates one block of exactly iOutSize bytes to pOut, with the dictionary given.
  void Block(const uint8_t* pIn, size_t iInSize, uint8_t* pOut, size_t iOutSize, const uint8_t* pDictionary,
             size_t iDictionarySize) {
    if (inflateReset(&m_Stream) != Z_OK) Fail(D3DXFERR_BADFILE, "compressed data: cannot restart inflation");
    if (iDictionarySize > 0 &&
        inflateSetDictionary(&m_Stream, pDictionary, uInt(iDictionarySize)) != Z_OK)
      Fail(D3DXFERR_BADFILE, "compressed data: dictionary refused");
    m_Stream.next_in = const_cast<Bytef*>(pIn);
    m_Stream.avail_in = uInt(iInSize);
    m_Stream.next_out = pOut;
    m_Stream.avail_out = uInt(iOutSize);
    const int r = inflate(&m_Stream, Z_FINISH);
    if (r == Z_STREAM_END && m_Stream.avail_out == 0) return;
    if (r == Z_STREAM_END) Fail(D3DXFERR_BADFILE, "compressed data: a block is shorter than its declared size");
    if (r == Z_BUF_ERROR && m_Stream.avail_out == 0)
      Fail(D3DXFERR_BADFILE, "compressed data: a block inflates beyond its declared size");
    Fail(D3DXFERR_BADFILE, "compressed data: a damaged or truncated block");
  }

private:
  z_stream m_Stream;
};

uint16_t Word(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

} // namespace

void InflateMSZip(const uint8_t* pData, size_t iSize, CBytes* pOut) {
  if (iSize < 4) Fail(D3DXFERR_BADFILE, "compressed data: no size");
  uint32_t iDeclared;
  std::memcpy(&iDeclared, pData, 4);
  pData += 4;
  iSize -= 4;
  // The size counts the 16 bytes of the header; some writers leave them out, so either is taken.
  // The output holds the body alone.
  if (iDeclared > kMaxInflatedBytes) Fail(D3DXFERR_BADFILE, "compressed data: inflates beyond the size allowed");
  const size_t iBody = iDeclared;
  // Deflate cannot inflate more than about 1032 to 1, so the declared size is believed only that far.
  if (iBody / 1032 > iSize) Fail(D3DXFERR_BADFILE, "compressed data: the declared size exceeds what the data can hold");
  // The output is taken once: growing it block by block would copy it and hold it twice at times.
  pOut->clear();
  pOut->reserve(iBody);
  CInflater inflater;
  while (iSize > 0) {
    if (iSize < 4) Fail(D3DXFERR_BADFILE, "compressed data: a truncated block header");
    const size_t iOut = Word(pData);
    const size_t iIn = Word(pData + 2);
    pData += 4;
    iSize -= 4;
    if (iIn > iSize) Fail(D3DXFERR_BADFILE, "compressed data: a block is longer than the file");
    if (iIn < 2 || pData[0] != 'C' || pData[1] != 'K') Fail(D3DXFERR_BADFILE, "compressed data: a block without its signature");
    if (iOut > iBody - pOut->size()) Fail(D3DXFERR_BADFILE, "compressed data: the blocks inflate beyond the declared size");
    const size_t iStart = pOut->size();
    pOut->resize(iStart + iOut);
    // The dictionary is the block before this one (at most the deflate window).
    const size_t iDictionary = std::min<size_t>(iStart, 32768);
    uint8_t* pBase = pOut->data();
    inflater.Block(pData + 2, iIn - 2, pBase + iStart, iOut, pBase + iStart - iDictionary, iDictionary);
    pData += iIn;
    iSize -= iIn;
  }
  if (pOut->size() != iBody && pOut->size() + 16 != iBody) Fail(D3DXFERR_BADFILE, "compressed data: the blocks inflate to less than the declared size");
}

} // namespace xfile
