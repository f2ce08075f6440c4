/*
 * Builds DirectX .x files whose size or cost grows with a parameter. There are reference trees
 * that multiply when expanded, meshes with a material or a normal per triangle, many bones naming
 * one frame, a compressed file that inflates to a chosen size, and a textured mesh with no texture
 * coordinates. Each builder returns the whole file as a string. All but InflatingBlanks start with
 * kTextHeader; InflatingBlanks writes its own tzip header and a run of blocks made by Block, each
 * holding raw deflate data from DeflateBlanks.
 */
#include "HostileXFiles.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace xfiletest {

const char kTextHeader[] = "xof 0303txt 0032\n";

namespace {

// Fixed six decimals, so 1.0 / 3 prints as 0.333333.
std::string Number(double d) {
  char s[32];
  std::snprintf(s, sizeof(s), "%.6f", d);
  return s;
}

// Materials told apart by the last component that both the material list and the grouping of
// equal materials compare, so that each comparison runs its full length.
std::string MaterialOfAlpha(double a) {
  // Face colour 0.5, 0.5, 0.5 with alpha a, power 20, then black specular and emissive colours.
  return "Material { 0.5;0.5;0.5;" + Number(a) + ";; 20; 0;0;0;; 0;0;0;; }\n";
}

// Raw deflate of n blanks, on its own (no dictionary needed, none referred to).
std::string DeflateBlanks(size_t n) {
  const std::string blanks(n, ' ');
  z_stream s{};
  // A negative window size asks zlib for raw deflate, with neither zlib header nor checksum; level
  // 9 packs the blanks into few bytes.
  if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  // deflateBound plus some slack is room for the whole output, so the single Z_FINISH call below
  // is expected to end the stream.
  std::vector<unsigned char> buffer(deflateBound(&s, uLong(n)) + 16);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blanks.data()));
  s.avail_in = uInt(n);
  s.next_out = buffer.data();
  s.avail_out = uInt(buffer.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib deflate");
  // The bytes written are the buffer size less the room left unused.
  const size_t iSize = buffer.size() - s.avail_out;
  deflateEnd(&s);
  return std::string(reinterpret_cast<const char*>(buffer.data()), iSize);
}

std::string Block(size_t n) {
  const std::string deflated = DeflateBlanks(n);
  // Both lengths are 16-bit, so n must stay at most 65535; the stored packed length counts the two
  // bytes of CK ahead of the deflate data.
  const uint16_t iOut = uint16_t(n), iIn = uint16_t(deflated.size() + 2);
  // The lengths are copied in the machine's byte order.
  std::string block(reinterpret_cast<const char*>(&iOut), 2);
  block.append(reinterpret_cast<const char*>(&iIn), 2);
  return block + "CK" + deflated;
}

} // namespace

// One triangle over three vertices, usable as a leaf.
std::string TinyMesh() { return "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"; }

// Expanded in full, frame Fk holds iFanOut^k copies of F0, so 10 levels of fan-out 2 reach 1024
// leaves while the text grows only linearly.
std::string ReferenceTree(int iLevels, int iFanOut, const std::string& sLeaf, bool bLeafEachLevel) {
  std::string s = kTextHeader;
  s += "Frame F0 { " + sLeaf + "}\n";
  for (int k = 1; k <= iLevels; ++k) {
    s += "Frame F" + std::to_string(k) + " { ";
    // Each {F(k-1)} refers by name to the frame written on the line before.
    for (int r = 0; r < iFanOut; ++r) s += "{F" + std::to_string(k - 1) + "} ";
    if (bLeafEachLevel) s += sLeaf;
    s += "}\n";
  }
  return s;
}

std::string OneMaterialPerTriangle(uint32_t iTriangles) {
  std::string s = kTextHeader;
  // A fan with vertex 0 at the origin and vertex v at (v, 1, 0), so triangle t is 0, t+1, t+2, and
  // 3 triangles use 5 vertices.
  s += "Mesh {\n" + std::to_string(iTriangles + 2) + ";\n0;0;0;";
  for (uint32_t v = 1; v < iTriangles + 2; ++v) s += ",\n" + Number(v) + ";1;0;";
  s += ";\n" + std::to_string(iTriangles) + ";\n";
  for (uint32_t t = 0; t < iTriangles; ++t)
    s += "3;0," + std::to_string(t + 1) + "," + std::to_string(t + 2) + ";" + (t + 1 < iTriangles ? ",\n" : ";\n");
  // As many materials as faces, face t taking material t, and the materials differ only in alpha t
  // / iTriangles.
  s += "MeshMaterialList {\n" + std::to_string(iTriangles) + ";\n" + std::to_string(iTriangles) + ";\n";
  for (uint32_t t = 0; t < iTriangles; ++t) s += std::to_string(t) + (t + 1 < iTriangles ? "," : ";;\n");
  for (uint32_t t = 0; t < iTriangles; ++t) s += MaterialOfAlpha(double(t) / iTriangles);
  return s + "}\n}\n";
}

std::string NormalsSplittingOneVertex(uint32_t iTriangles) {
  std::string s = kTextHeader;
  // Each triangle has two vertices of its own and shares only vertex 0: 2 triangles use 5
  // positions, as (0,1,2) and (0,3,4).
  const uint32_t iPositions = 2 * iTriangles + 1;
  s += "Mesh {\n" + std::to_string(iPositions) + ";\n0;0;0;";
  for (uint32_t v = 1; v < iPositions; ++v) s += ",\n" + Number(v) + ";" + Number(v % 2) + ";0;";
  s += ";\n" + std::to_string(iTriangles) + ";\n";
  for (uint32_t t = 0; t < iTriangles; ++t)
    s += "3;0," + std::to_string(2 * t + 1) + "," + std::to_string(2 * t + 2) + ";" + (t + 1 < iTriangles ? ",\n" : ";\n");
  s += "MeshNormals {\n" + std::to_string(iTriangles) + ";\n";
  // Normal t is (t / iTriangles, 0, 1), and every corner of triangle t takes it, so vertex 0 meets
  // iTriangles different normals.
  for (uint32_t t = 0; t < iTriangles; ++t)
    s += Number(double(t) / iTriangles) + ";0;1;" + (t + 1 < iTriangles ? ",\n" : ";\n");
  s += std::to_string(iTriangles) + ";\n";
  for (uint32_t t = 0; t < iTriangles; ++t) {
    const std::string n = std::to_string(t);
    s += "3;" + n + "," + n + "," + n + ";" + (t + 1 < iTriangles ? ",\n" : ";\n");
  }
  return s + "}\n}\n";
}

std::string BonesMatchingTheLastFrame(uint32_t iBones, uint32_t iFrames) {
  std::string s = kTextHeader;
  for (uint32_t f = 0; f < iFrames; ++f) s += "Frame F" + std::to_string(f) + " {}\n";
  // iFrames must be at least 1, or the name wraps to F4294967295 and names no frame written above.
  const std::string sLast = "F" + std::to_string(iFrames - 1);
  s += "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
  s += "XSkinMeshHeader { 1; 1; " + std::to_string(iBones) + "; }\n";
  for (uint32_t b = 0; b < iBones; ++b)
    s += "SkinWeights { \"" + sLast + "\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
  return s + "}\n";
}

std::string InflatingBlanks(size_t iInflated) {
  // The declared size counts the 16-byte header, so it must be at least 16 and leave a body that
  // fits in 32 bits.
  if (iInflated < 16 || iInflated - 16 > 0xFFFFFFFFu) throw std::runtime_error("no such size");
  const size_t iBody = iInflated - 16;
  const size_t kBlock = 32768;
  std::string s = "xof 0303tzip0032";
  const uint32_t iDeclared = uint32_t(iInflated);
  s.append(reinterpret_cast<const char*>(&iDeclared), 4);
  const std::string full = Block(kBlock);
  s.reserve(s.size() + (iBody / kBlock + 1) * full.size());
  // For 70000 the body is 69984: two full blocks of 32768, then one of 4448.
  for (size_t i = 0; i < iBody / kBlock; ++i) s += full;
  if (iBody % kBlock) s += Block(iBody % kBlock);
  return s;
}

std::string TexturedWithoutCoordinates(const std::string& sTexture) {
  // A quad with vertex colours and a material naming sTexture, but with no MeshTextureCoords
  // block.
  return std::string(kTextHeader) +
         "Mesh { 4; 0;0;0;, 0;1;0;, 1;1;0;, 1;0;0;; 1; 4;0,1,2,3;;\n"
         "MeshVertexColors { 4; 0;1;0;0;1;;, 1;1;0;0;1;;, 2;1;0;0;1;;, 3;1;0;0;1;;; }\n"
         "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 20; 0;0;0;; 0;0;0;; TextureFilename { \"" +
         sTexture + "\"; } } }\n}\n";
}

} // namespace xfiletest
