// JPEG through libjpeg-turbo and PNG through libspng, the decoders the field hardens and fuzzes.
// What a file may claim is bounded here first, from its own structure, so that a small file
// cannot make either library allocate or work for a picture its bytes could never hold.
#include <spng.h>
#include <turbojpeg.h>

#include <memory>

#include "picture.h"

namespace d3dximpl {
namespace {

// Memory one JPEG decode may take: the finished pixels and, for pictures coded in several
// scans, the decoder's whole-picture coefficient store.
constexpr uint64_t kMaxJpegDecodeBytes = uint64_t(512) << 20;
// Deflate packs at most 258 bytes into two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Ancillary PNG chunks (text, colour profiles) libspng may hold, inflated, at once.
constexpr size_t kMaxPngChunkCache = size_t(16) << 20;

// ---- JPEG --------------------------------------------------------------------------------------

struct SJpegLayout {
  bool progressive = false;
  uint32_t width = 0, height = 0, components = 0;
  uint32_t sampling[3][2] = {};  // horizontal, vertical per component
  uint32_t scans = 0;
  uint64_t entropyBytes = 0;
};

// Walks the markers from start to end of image. Only Huffman-coded baseline, extended and
// progressive pictures of 8-bit samples are taken: arithmetic coding would let a few bytes
// stand for any number of blocks, and the rest no picture file uses.
HRESULT ParseJpeg(const uint8_t* d, size_t size, SJpegLayout* jpeg) {
  bool frame = false;
  size_t at = 2;
  for (;;) {
    if (at >= size || d[at] != 0xFF) return D3DXERR_INVALIDDATA;
    while (at < size && d[at] == 0xFF) ++at;
    if (at >= size) return D3DXERR_INVALIDDATA;
    const uint8_t marker = d[at++];
    if (marker == 0xD9) break;                                        // end of image
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    if (marker == 0xD8 || marker == 0x00) return D3DXERR_INVALIDDATA;
    if (at + 2 > size) return D3DXERR_INVALIDDATA;
    const size_t length = Be16(d + at);
    if (length < 2 || at + length > size) return D3DXERR_INVALIDDATA;
    const uint8_t* segment = d + at + 2;
    const size_t segmentLength = length - 2;
    at += length;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (frame || (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)) return D3DXERR_INVALIDDATA;
      if (segmentLength < 6 || segment[0] != 8) return D3DXERR_INVALIDDATA;
      frame = true;
      jpeg->progressive = marker == 0xC2;
      jpeg->height = Be16(segment + 1);
      jpeg->width = Be16(segment + 3);
      jpeg->components = segment[5];
      // Grey or colour; four-component (CMYK) pictures are print files, not textures.
      if ((jpeg->components != 1 && jpeg->components != 3) || segmentLength < 6 + 3 * size_t(jpeg->components))
        return D3DXERR_INVALIDDATA;
      for (uint32_t c = 0; c < jpeg->components; ++c) {
        const uint32_t h = segment[7 + 3 * c] >> 4, v = segment[7 + 3 * c] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return D3DXERR_INVALIDDATA;
        jpeg->sampling[c][0] = h;
        jpeg->sampling[c][1] = v;
      }
    } else if (marker == 0xDA) {
      if (!frame) return D3DXERR_INVALIDDATA;
      ++jpeg->scans;
      // The coded data runs to the next marker other than a restart; 0xFF 0x00 is a data byte.
      const size_t start = at;
      while (at + 1 < size && !(d[at] == 0xFF && d[at + 1] != 0 && (d[at + 1] < 0xD0 || d[at + 1] > 0xD7))) ++at;
      if (at + 1 >= size) return D3DXERR_INVALIDDATA;
      jpeg->entropyBytes += at - start;
    }
  }
  if (!frame || jpeg->scans == 0 || jpeg->width == 0 || jpeg->height == 0) return D3DXERR_INVALIDDATA;
  return D3D_OK;
}

// Bytes of the coefficient store libjpeg keeps for a picture coded in several scans: every
// block of every component, padded to whole MCUs, at 64 16-bit coefficients each.
uint64_t CoefficientBytes(const SJpegLayout& jpeg) {
  uint32_t hMax = 1, vMax = 1;
  for (uint32_t c = 0; c < jpeg.components; ++c) {
    hMax = jpeg.sampling[c][0] > hMax ? jpeg.sampling[c][0] : hMax;
    vMax = jpeg.sampling[c][1] > vMax ? jpeg.sampling[c][1] : vMax;
  }
  const uint64_t mcusAcross = (uint64_t(jpeg.width) + 8 * hMax - 1) / (8 * hMax);
  const uint64_t mcusDown = (uint64_t(jpeg.height) + 8 * vMax - 1) / (8 * vMax);
  uint64_t blocks = 0;
  for (uint32_t c = 0; c < jpeg.components; ++c)
    blocks += mcusAcross * jpeg.sampling[c][0] * mcusDown * jpeg.sampling[c][1];
  return blocks * 128;
}

struct STjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, STjDeleter>;

// ---- PNG ---------------------------------------------------------------------------------------

struct SSpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SSpngDeleter>;

SpngContext OpenPng(const uint8_t* d, size_t size) {
  SpngContext ctx(spng_ctx_new(0));
  if (!ctx || spng_set_png_buffer(ctx.get(), d, size) != 0 ||
      spng_set_chunk_limits(ctx.get(), kMaxPngChunkCache, kMaxPngChunkCache) != 0)
    return nullptr;
  return ctx;
}

// The bytes of all IDAT chunks that are in the file, up to the end chunk.
uint64_t PngDataBytes(const uint8_t* d, size_t size) {
  uint64_t total = 0;
  for (size_t at = 8; at + 8 <= size;) {
    const uint64_t length = Be32(d + at);
    const bool data = d[at + 4] == 'I' && d[at + 5] == 'D' && d[at + 6] == 'A' && d[at + 7] == 'T';
    if (d[at + 4] == 'I' && d[at + 5] == 'E' && d[at + 6] == 'N' && d[at + 7] == 'D') break;
    const uint64_t present = size - at - 8;
    if (data) total += length < present ? length : present;
    if (length + 12 > size - at) break;
    at += size_t(length) + 12;
  }
  return total;
}

uint32_t PngChannels(uint8_t colourType) {
  switch (colourType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
  }
}

} // namespace

HRESULT ReadJpegInfo(const uint8_t* d, size_t size, SPictureInfo* info) {
  SJpegLayout jpeg;
  const HRESULT result = ParseJpeg(d, size, &jpeg);
  if (result != D3D_OK) return result;
  const uint64_t pixels = uint64_t(jpeg.width) * jpeg.height;
  if (pixels > kMaxPicturePixels) return D3DXERR_INVALIDDATA;
  // Every 8 x 8 block of the picture costs at least one bit in some scan.
  if (jpeg.entropyBytes * 8 * 64 < pixels) return D3DXERR_INVALIDDATA;
  const uint64_t coefficients = jpeg.progressive || jpeg.scans > 1 ? CoefficientBytes(jpeg) : 0;
  if (pixels * 4 + coefficients > kMaxJpegDecodeBytes) return D3DXERR_INVALIDDATA;
  // The library's own reading of the header must agree.
  TjHandle handle(tjInitDecompress());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (!handle || tjDecompressHeader3(handle.get(), d, static_cast<unsigned long>(size), &width, &height, &subsampling,
                                     &colourspace) != 0 ||
      uint32_t(width) != jpeg.width || uint32_t(height) != jpeg.height)
    return D3DXERR_INVALIDDATA;
  info->width = jpeg.width;
  info->height = jpeg.height;
  info->format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT DecodeJpeg(const uint8_t* d, size_t size, const SPictureInfo& info, uint8_t* rgba) {
  TjHandle handle(tjInitDecompress());
  if (!handle) return E_OUTOFMEMORY;
  // Any warning (data that runs out, a corrupt segment) ends the decode: the picture is damaged.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT;
  if (tjDecompress2(handle.get(), d, static_cast<unsigned long>(size), rgba, int(info.width), 0, int(info.height),
                    TJPF_RGBA, flags) != 0)
    return D3DXERR_INVALIDDATA;
  return D3D_OK;
}

HRESULT ReadPngInfo(const uint8_t* d, size_t size, SPictureInfo* info) {
  SpngContext ctx = OpenPng(d, size);
  if (!ctx) return E_OUTOFMEMORY;
  spng_ihdr ihdr;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return D3DXERR_INVALIDDATA;
  const uint64_t pixels = uint64_t(ihdr.width) * ihdr.height;
  if (ihdr.width == 0 || ihdr.height == 0 || pixels > kMaxPicturePixels) return D3DXERR_INVALIDDATA;
  // The filtered rows, one filter byte each, must fit what the compressed data can inflate to.
  const uint64_t rowBytes = (uint64_t(ihdr.width) * PngChannels(ihdr.color_type) * ihdr.bit_depth + 7) / 8;
  if ((rowBytes + 1) * ihdr.height > PngDataBytes(d, size) * kMaxDeflateRatio) return D3DXERR_INVALIDDATA;
  spng_trns trns;
  const int transparency = spng_get_trns(ctx.get(), &trns);
  if (transparency != 0 && transparency != SPNG_ECHUNKAVAIL) return D3DXERR_INVALIDDATA;
  info->width = ihdr.width;
  info->height = ihdr.height;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_INDEXED: info->format = D3DFMT_P8; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: info->format = D3DFMT_A8R8G8B8; break;
    // Grey pictures load as colour: the engine knows only the 16- to 32-bit colour formats.
    default: info->format = transparency == 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; break;
  }
  return D3D_OK;
}

HRESULT DecodePng(const uint8_t* d, size_t size, const SPictureInfo& info, uint8_t* rgba) {
  SpngContext ctx = OpenPng(d, size);
  if (!ctx) return E_OUTOFMEMORY;
  size_t bytes = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes) != 0 ||
      bytes != size_t(info.width) * info.height * 4)
    return D3DXERR_INVALIDDATA;
  if (spng_decode_image(ctx.get(), rgba, bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return D3DXERR_INVALIDDATA;
  return D3D_OK;
}

} // namespace d3dximpl
