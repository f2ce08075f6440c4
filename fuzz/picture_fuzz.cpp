// Feeds arbitrary bytes to the picture readers: the description first, then, when the header
// holds, the decode. Any crash, sanitizer report, hang or oversized allocation is a fault.
#include <cstddef>
#include <cstdint>

#include "picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Named as a TGA, so that the one format without a signature is reached as well.
  d3dximpl::SPictureInfo info;
  if (d3dximpl::ReadPictureInfo(data, size, true, &info) != D3D_OK) return 0;
  d3dximpl::CPixels rgba;
  d3dximpl::DecodePicture(data, size, info, &rgba);
  return 0;
}
