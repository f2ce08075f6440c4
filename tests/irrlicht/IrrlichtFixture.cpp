/*
 * Builds small binary test files byte by byte: an MD2 model, a Quake 3 level, a TGA picture and an
 * uncompressed zip, all written with little-endian helpers. Each Make function returns a Bytes
 * vector that WriteFile puts on disk. The fixture's SetUp makes a scratch folder for each test,
 * starts the engine in a window and keeps its scene manager and driver. TearDown deletes the
 * engine and the folder.
 */
#include "IrrlichtFixture.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace irrtest {

namespace {


// Writes the low byte first, so 0x01020304 becomes 04 03 02 01.
void Put32(Bytes& bytes, uint32_t iValue) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(iValue >> (8 * i)));
}

void Put16(Bytes& bytes, uint16_t iValue) {
  bytes.push_back(uint8_t(iValue));
  bytes.push_back(uint8_t(iValue >> 8));
}

// memcpy copies the float's bit pattern, which is then written like any 32-bit integer.
void PutFloat(Bytes& bytes, float fValue) {
  uint32_t iBits;
  std::memcpy(&iBits, &fValue, sizeof iBits);
  Put32(bytes, iBits);
}

// Pads with zero bytes up to iSize and cuts longer text, so a name of exactly iSize bytes gets no
// terminating zero.
void PutText(Bytes& bytes, const std::string& sText, size_t iSize) {
  for (size_t i = 0; i < iSize; ++i) bytes.push_back(i < sText.size() ? uint8_t(sText[i]) : 0);
}

} // namespace

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  // Parent folders are created first, so nested names under the scratch folder need no other
  // setup.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes MakeMD2(const uint8_t aaCorners[3][3]) {
  // Layout: 68-byte header, texture coordinates at 68 (12 bytes), the triangle at 80 (12 bytes),
  // one 52-byte frame at 92 (scale, translation, 16-byte name, three 4-byte vertices), and the end
  // at 144.
  const uint32_t iHeaderSize = 17 * 4;
  const uint32_t iTexcoords = iHeaderSize;
  const uint32_t iTriangles = iTexcoords + 3 * 4;
  const uint32_t iFrames = iTriangles + 12;
  const uint32_t iFrameSize = 40 + 3 * 4;
  const uint32_t iEnd = iFrames + iFrameSize;
  Bytes bytes;
  // Fields in order: magic, version, skin width and height, frame size, then counts of skins,
  // vertices, texture coordinates, triangles, GL commands and frames, then the offsets. Skins
  // share the texcoord offset and GL commands share the end offset because both counts are 0.
  for (uint32_t iValue : {0x32504449u /* IDP2 */, 8u, 16u, 16u, iFrameSize, 0u, 3u, 3u, 1u, 0u, 1u, iTexcoords,
                          iTexcoords, iTriangles, iFrames, iEnd, iEnd}) {
    Put32(bytes, iValue);
  }
  for (uint16_t iCoord : {0, 0, 15, 0, 0, 15}) Put16(bytes, iCoord);
  for (uint16_t iIndex : {0, 1, 2, 0, 1, 2}) Put16(bytes, iIndex);
  for (int i = 0; i < 3; ++i) PutFloat(bytes, 1.0f);  // scale
  for (int i = 0; i < 3; ++i) PutFloat(bytes, 0.0f);  // translation
  PutText(bytes, "stand01", 16);
  for (int i = 0; i < 3; ++i) {
    // The file stores x, then its own y (Irrlicht's z), then its z (Irrlicht's y).
    bytes.push_back(aaCorners[i][0]);
    bytes.push_back(aaCorners[i][2]);
    bytes.push_back(aaCorners[i][1]);
    bytes.push_back(0);  // normal index
  }
  return bytes;
}

Bytes MakeQuake3Level() {
  // Lumps: 0 entities, 1 textures, 7 models, 10 vertices, 11 mesh vertices, 13 faces; 18 in all.
  Bytes textures;
  PutText(textures, "textures/wall", 64);
  Put32(textures, 0);
  Put32(textures, 0);

  Bytes vertices;
  const float aaCorners[4][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
  for (const auto& corner : aaCorners) {
    for (float f : corner) PutFloat(vertices, f);
    for (int i = 0; i < 4; ++i) PutFloat(vertices, 0.0f);  // texture and light-map coordinates
    PutFloat(vertices, 0.0f);
    PutFloat(vertices, 0.0f);
    PutFloat(vertices, 1.0f);  // normal
    Put32(vertices, 0xFFFFFFFFu);  // colour
  }

  Bytes meshVertices;
  // Two triangles, 0-1-2 and 0-2-3, cover the square.
  for (uint32_t iIndex : {0u, 1u, 2u, 0u, 2u, 3u}) Put32(meshVertices, iIndex);

  Bytes faces;
  // Fields: texture 0, fog, face type, first vertex 0, 4 vertices, first mesh vertex 0, 6 mesh
  // vertices, light map.
  for (uint32_t iValue : {0u, 0xFFFFFFFFu /* no fog */, 1u /* polygon */, 0u, 4u, 0u, 6u, 0xFFFFFFFFu /* no light map */})
    Put32(faces, iValue);
  for (int i = 0; i < 4; ++i) Put32(faces, 0);   // light-map corner and size
  for (int i = 0; i < 12; ++i) PutFloat(faces, 0.0f);  // light-map origin, axes and normal
  Put32(faces, 0);
  Put32(faces, 0);  // patch size

  Bytes models;
  for (int i = 0; i < 3; ++i) PutFloat(models, 0.0f);
  for (int i = 0; i < 3; ++i) PutFloat(models, 100.0f);
  // First face 0 and one face, with no brushes.
  for (uint32_t iValue : {0u, 1u, 0u, 0u}) Put32(models, iValue);

  const int kLumps = 18;
  std::vector<const Bytes*> lumps(kLumps, nullptr);
  lumps[1] = &textures;
  lumps[7] = &models;
  lumps[10] = &vertices;
  lumps[11] = &meshVertices;
  lumps[13] = &faces;

  Bytes bytes;
  Put32(bytes, 0x50534249u);  // IBSP
  Put32(bytes, 0x2e);
  // The directory holds 18 offset/length pairs after the 8-byte magic and version, so data starts
  // at 152. Empty lumps get the running offset and length 0. Textures (72 bytes) sit at 152,
  // models (40) at 224, vertices (176) at 264, mesh vertices (24) at 440, and faces (104) at 464.
  uint32_t iOffset = 8 + kLumps * 8;
  for (const Bytes* pLump : lumps) {
    const uint32_t iLength = pLump ? uint32_t(pLump->size()) : 0;
    Put32(bytes, iOffset);
    Put32(bytes, iLength);
    iOffset += iLength;
  }
  // Lumps are appended in the same index order as the directory, so each recorded offset matches.
  for (const Bytes* pLump : lumps) {
    if (pLump) bytes.insert(bytes.end(), pLump->begin(), pLump->end());
  }
  return bytes;
}

Bytes MakeTGA(uint8_t r, uint8_t g, uint8_t b) {
  // The 18-byte header sets image type 2 (uncompressed true colour), a 2 x 2 size and 24 bits per
  // pixel. Each pixel follows in blue, green, red order.
  Bytes bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(b);
    bytes.push_back(g);
    bytes.push_back(r);
  }
  return bytes;
}

Bytes MakeZip(const std::vector<std::pair<std::string, Bytes>>& entries) {
  Bytes bytes, directory;
  for (const auto& entry : entries) {
    const std::string& sName = entry.first;
    const Bytes& data = entry.second;
    // Entries are stored, so both the compressed and uncompressed sizes are data.size().
    const uint32_t iCrc = uint32_t(crc32(0L, data.data(), uInt(data.size())));
    const uint32_t iLocalOffset = uint32_t(bytes.size());
    Put32(bytes, 0x04034b50u);
    for (uint16_t iValue : {20, 0, 0, 0, 0}) Put16(bytes, iValue);  // version, flags, stored, time, date
    Put32(bytes, iCrc);
    Put32(bytes, uint32_t(data.size()));
    Put32(bytes, uint32_t(data.size()));
    Put16(bytes, uint16_t(sName.size()));
    Put16(bytes, 0);
    bytes.insert(bytes.end(), sName.begin(), sName.end());
    bytes.insert(bytes.end(), data.begin(), data.end());

    Put32(directory, 0x02014b50u);
    for (uint16_t iValue : {20, 20, 0, 0, 0, 0}) Put16(directory, iValue);
    Put32(directory, iCrc);
    Put32(directory, uint32_t(data.size()));
    Put32(directory, uint32_t(data.size()));
    Put16(directory, uint16_t(sName.size()));
    for (uint16_t iValue : {0, 0, 0, 0}) Put16(directory, iValue);
    Put32(directory, 0);
    Put32(directory, iLocalOffset);
    directory.insert(directory.end(), sName.begin(), sName.end());
  }
  // The central directory is built alongside the local entries and appended after them, so its
  // offset is the local data's size. The end record gives the entry count twice, then the
  // directory's size and offset.
  const uint32_t iDirectoryOffset = uint32_t(bytes.size());
  bytes.insert(bytes.end(), directory.begin(), directory.end());
  Put32(bytes, 0x06054b50u);
  Put16(bytes, 0);
  Put16(bytes, 0);
  Put16(bytes, uint16_t(entries.size()));
  Put16(bytes, uint16_t(entries.size()));
  Put32(bytes, uint32_t(directory.size()));
  Put32(bytes, iDirectoryOffset);
  Put16(bytes, 0);
  return bytes;
}

void IrrlichtTest::SetUp() {
  const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite and test names keep each test's folder apart. remove_all first clears anything an
  // earlier run left behind.
  m_Folder = std::filesystem::temp_directory_path() /
             (std::string("vela-irrlicht-") + pInfo->test_suite_name() + "-" + pInfo->name());
  std::filesystem::remove_all(m_Folder);
  std::filesystem::create_directories(m_Folder);

  m_pEngine = new vel::CIrrlichtEngine();
  m_pEngine->StartWindowed(kWidth, kHeight);
  // On failure this returns from SetUp, leaving the scene manager and driver null.
  ASSERT_NE(nullptr, m_pEngine->GetDevice());
  m_pSceneManager = m_pEngine->GetDevice()->getSceneManager();
  m_pDriver = m_pEngine->GetDevice()->getVideoDriver();
}

void IrrlichtScreenshotTest::SetUp() {
  // Irrlicht's screenshot reads the front buffer of its X window, which Mesa's llvmpipe gives
  // back black under Xvfb; softpipe gives back what was drawn, but starts far slower, so only
  // these tests take it. It must be chosen before the process's first GL driver loads (ctest
  // runs every test in a process of its own); a driver chosen by whoever runs the tests is kept.
  setenv("GALLIUM_DRIVER", "softpipe", 0);
  IrrlichtTest::SetUp();
}

void IrrlichtTest::TearDown() {
  // TearDown also runs after a failed SetUp, hence the null check. The error_code overload keeps
  // remove_all from throwing.
  if (m_pEngine) m_pEngine->Delete();
  m_pEngine = nullptr;
  std::error_code error;
  std::filesystem::remove_all(m_Folder, error);
}

} // namespace irrtest
