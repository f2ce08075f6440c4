/*
 * Checks MD2 model bytes and Quake 3 (or Raven) level bytes before Irrlicht's loaders read them.
 * Int and Short read little-endian values at an offset without any bounds test, so every caller
 * first proves the bytes lie inside the buffer. Inside makes that proof for a run of records, in
 * 64-bit arithmetic so that large counts cannot wrap. Each check reads the header, refuses counts
 * beyond what Irrlicht can hold, then walks the index tables so that every index names a record
 * the file holds.
 */
#include "IrrlichtMeshCheck.h"

#include <cstring>

namespace vel {

namespace {

// Builds the value from the highest byte down, then reinterprets its bits as signed: bytes FF FF
// FF FF give -1.
int32_t Int(const uint8_t* pBytes, size_t iOffset) {
  uint32_t iValue = 0;
  for (int i = 3; i >= 0; --i) iValue = (iValue << 8) | pBytes[iOffset + i];
  int32_t iSigned;
  std::memcpy(&iSigned, &iValue, sizeof iSigned);
  return iSigned;
}

// Bytes 34 12 give 0x1234; the caller must make sure both bytes are readable.
uint16_t Short(const uint8_t* pBytes, size_t iOffset) {
  return uint16_t(pBytes[iOffset] | (pBytes[iOffset + 1] << 8));
}

// count records of the given size from offset lie inside the file.
bool Inside(int64_t iOffset, int64_t iCount, int64_t iRecordSize, size_t iFileSize) {
  // Every operand is 64-bit, so an int32 count times a record size cannot overflow; a negative
  // offset or count fails.
  return iOffset >= 0 && iCount >= 0 && iOffset + iCount * iRecordSize <= int64_t(iFileSize);
}

// Irrlicht reads one MD2 frame into a stack buffer of this size.
const int32_t kMD2MaxVertices = 2048;
// A frame needs its 40-byte header plus 4 bytes per vertex: 100 vertices need at least 440 bytes,
// and the most is 8320.
const int32_t kMD2FrameBuffer = kMD2MaxVertices * 4 + 128;
const int32_t kMD2FrameHeader = 40;
// Irrlicht keeps three vertices per triangle for every frame; beyond this a small file could ask
// for gigabytes.
const int64_t kMD2MaxFrameVertices = 16 * 1024 * 1024;

} // namespace

bool IsSoundMD2(const uint8_t* pBytes, size_t iSize) {
  // The header is 17 four-byte values (68 bytes); anything shorter cannot hold it.
  if (iSize < 17 * 4) return false;
  enum { kMagic, kVersion, kSkinWidth, kSkinHeight, kFrameSize, kSkins, kVertices, kTexcoords, kTriangles,
         kGlCommands, kFrames, kOffsetSkins, kOffsetTexcoords, kOffsetTriangles, kOffsetFrames };
  int32_t aiHeader[17];
  for (int i = 0; i < 17; ++i) aiHeader[i] = Int(pBytes, size_t(i) * 4);
  if (aiHeader[kMagic] != 0x32504449 || aiHeader[kVersion] != 8) return false;
  const int32_t iVertices = aiHeader[kVertices], iTexcoords = aiHeader[kTexcoords];
  const int32_t iTriangles = aiHeader[kTriangles], iFrames = aiHeader[kFrames];
  const int32_t iFrameSize = aiHeader[kFrameSize];
  if (iVertices < 1 || iVertices > kMD2MaxVertices || iTriangles < 1 || iFrames < 1 || iTexcoords < 1) return false;
  if (aiHeader[kSkinWidth] <= 0 || aiHeader[kSkinHeight] <= 0) return false;
  if (iFrameSize < kMD2FrameHeader + 4 * iVertices || iFrameSize > kMD2FrameBuffer) return false;
  // 1000 frames of 6000 triangles make 18,000,000 vertices, more than 16,777,216, so they are
  // refused.
  if (int64_t(iFrames) * iTriangles * 3 > kMD2MaxFrameVertices) return false;
  if (!Inside(aiHeader[kOffsetTexcoords], iTexcoords, 4, iSize) ||
      !Inside(aiHeader[kOffsetTriangles], iTriangles, 12, iSize) ||
      !Inside(aiHeader[kOffsetFrames], iFrames, iFrameSize, iSize)) {
    return false;
  }
  // A triangle record is 12 bytes: three vertex indices, then three texcoord indices, all inside
  // the file by the Inside check above.
  for (int32_t t = 0; t < iTriangles; ++t) {
    const size_t iTriangle = size_t(aiHeader[kOffsetTriangles]) + size_t(t) * 12;
    for (int i = 0; i < 3; ++i) {
      if (Short(pBytes, iTriangle + 2 * i) >= iVertices) return false;
      if (Short(pBytes, iTriangle + 6 + 2 * i) >= iTexcoords) return false;
    }
  }
  return true;
}

bool IsSoundQuake3Level(const uint8_t* pBytes, size_t iSize) {
  const int kLumps = 18;
  // 8 bytes of id and version, then 18 lumps of offset and length: 152 bytes.
  if (iSize < 8 + kLumps * 8) return false;
  const int32_t iId = Int(pBytes, 0), iVersion = Int(pBytes, 4);
  const bool bQuake3 = iId == 0x50534249 && (iVersion == 0x2e || iVersion == 0x2f);
  const bool bRaven = iId == 0x50534252 && iVersion == 1;
  if (!bQuake3 && !bRaven) return false;
  int32_t aiOffset[kLumps], aiLength[kLumps];
  for (int i = 0; i < kLumps; ++i) {
    aiOffset[i] = Int(pBytes, 8 + size_t(i) * 8);
    aiLength[i] = Int(pBytes, 12 + size_t(i) * 8);
    if (!Inside(aiOffset[i], aiLength[i], 1, iSize)) return false;
  }
  enum { kModels = 7, kVertices = 10, kMeshVertices = 11, kFaces = 13 };
  const int64_t iModelSize = 40, iVertexSize = 44, iFaceSize = 104;
  // The division drops a trailing partial record, so every record counted lies wholly inside its
  // checked lump.
  const int64_t iNumModels = aiLength[kModels] / iModelSize;
  const int64_t iNumVertices = aiLength[kVertices] / iVertexSize;
  const int64_t iNumMeshVertices = aiLength[kMeshVertices] / 4;
  const int64_t iNumFaces = aiLength[kFaces] / iFaceSize;
  // The level itself is model 0.
  if (iNumModels < 1) return false;
  for (int64_t m = 0; m < iNumModels; ++m) {
    const size_t iModel = size_t(aiOffset[kModels] + m * iModelSize);
    const int32_t iFirst = Int(pBytes, iModel + 24), iCount = Int(pBytes, iModel + 28);
    if (iFirst < 0 || iCount < 0 || int64_t(iFirst) + iCount > iNumFaces) return false;
  }
  for (int64_t f = 0; f < iNumFaces; ++f) {
    const size_t iFace = size_t(aiOffset[kFaces] + f * iFaceSize);
    const int32_t iType = Int(pBytes, iFace + 8);
    const int32_t iFirstVertex = Int(pBytes, iFace + 12), iNumFaceVertices = Int(pBytes, iFace + 16);
    const int32_t iFirstMeshVertex = Int(pBytes, iFace + 20), iNumFaceMeshVertices = Int(pBytes, iFace + 24);
    // Each mesh-vertex entry must be below the face's own vertex count, so that together with the
    // range check it stays inside the vertex lump.
    if (iType == 1 || iType == 3) {
      if (iFirstVertex < 0 || iNumFaceVertices < 0 || int64_t(iFirstVertex) + iNumFaceVertices > iNumVertices) return false;
      if (iFirstMeshVertex < 0 || iNumFaceMeshVertices < 0 ||
          int64_t(iFirstMeshVertex) + iNumFaceMeshVertices > iNumMeshVertices) {
        return false;
      }
      for (int32_t i = 0; i < iNumFaceMeshVertices; ++i) {
        const int32_t iIndex = Int(pBytes, size_t(aiOffset[kMeshVertices]) + size_t(iFirstMeshVertex + i) * 4);
        if (iIndex < 0 || iIndex >= iNumFaceVertices) return false;
      }
    } else if (iType == 2) {
      // A patch: a grid of control points, at most the 65 a side the format's tools write.
      const int32_t iWidth = Int(pBytes, iFace + 96), iHeight = Int(pBytes, iFace + 100);
      // At most 65 x 65 = 4225 control points; the product is taken in 64 bits. Face types other
      // than 1, 2 and 3 are not checked.
      if (iWidth < 0 || iHeight < 0 || iWidth > 65 || iHeight > 65) return false;
      if (iFirstVertex < 0 || int64_t(iFirstVertex) + int64_t(iWidth) * iHeight > iNumVertices) return false;
    }
  }
  return true;
}

} // namespace vel
