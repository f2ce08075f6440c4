// X files built to cost rather than to crash: each is small or plain, and each made a step of the
// import take time or memory out of all proportion to it. The tests load them under generous
// limits; bench_xfile_hostile measures them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xfiletest {

// The header of a text file.
extern const char kTextHeader[];

// A mesh of one triangle, without normals, coordinates or materials.
std::string TinyMesh();

// Top-level frames F0 .. F<iLevels>: F0 holds sLeaf; every later frame holds iFanOut references to
// the frame before it, and sLeaf again when bLeafEachLevel. The importer reaches F0 about
// iFanOut^iLevels times through the last frame.
std::string ReferenceTree(int iLevels, int iFanOut, const std::string& sLeaf, bool bLeafEachLevel);

// One mesh of iTriangles triangles in a fan, each with a material of its own colour: as many
// materials and face blocks as triangles.
std::string OneMaterialPerTriangle(uint32_t iTriangles);

// One mesh of iTriangles triangles that all share vertex 0, each with a normal of its own: face
// matching splits vertex 0 iTriangles ways.
std::string NormalsSplittingOneVertex(uint32_t iTriangles);

// iFrames frames, then a mesh with iBones bones (at most 65 535) all named after the last frame.
std::string BonesMatchingTheLastFrame(uint32_t iBones, uint32_t iFrames);

// A compressed text file of blanks that inflates to iInflated bytes (header included): the
// deflate stream of one block of blanks repeated, some 1 000 to 1.
std::string InflatingBlanks(size_t iInflated);

// The unit square in the plane z = 0 (clockwise seen from -Z) with red vertex colours, its
// material naming a texture, without texture coordinates.
std::string TexturedWithoutCoordinates(const std::string& sTexture);

} // namespace xfiletest
