/*
 * Tests the functions that turn a mesh layout, a list of {type, usage} pairs, into byte sizes,
 * Direct3D 9 vertex declarations and fixed-function vertex format codes. Each test builds layouts
 * inline and checks the results against Direct3D constants. The tests share only the importer
 * layout and the SDecl buffer, so they can run in any order. A declaration fills consecutive
 * elements followed by an end element, and a fixed-function code of 0 means the layout has no
 * equivalent.
 */
#include <gtest/gtest.h>

#include <d3d9vertex.h>

#include "MeshDataType.h"

namespace {

using nox::SMeshDataType;
using nox::TMeshDataStruct;

// Position, normal, texture coordinates, diffuse as four floats: the importer's layout.
const TMeshDataStruct kImporterLayout = {{2, 0}, {2, 6}, {1, 9}, {3, 10}};

struct SDecl {
  // The extra slot holds the end element that follows the last real one: Stream 0xFF and Type
  // D3DDECLTYPE_UNUSED, as checked after four and sixteen elements.
  D3DVERTEXELEMENT9 elements[nox::kMaxDeclElements + 1];
};

} // namespace

TEST(MeshDataType, SizesFollowTheTypeTable) {
  const struct {
    uint32_t type;
    uint32_t size;
  } cases[] = {{0, 4}, {3, 16}, {4, 2}, {7, 8}, {8, 1}, {11, 4}, {15, 4}, {16, 4}, {17, 1},
               {24, 4}, {25, 2}, {28, 8}, {29, 2}, {32, 8}, {36, 8}, {40, 8}, {41, 4}, {42, 4},
               {43, 4}, {44, 4}, {45, 1}};
  // Streaming the type code into the failure message shows which table row failed.
  for (const auto& c : cases) EXPECT_EQ(c.size, nox::MeshDataTypeSize(SMeshDataType{c.type, 0})) << c.type;
  // The four importer elements start at 0, 12, 24 and 32, and the last one spans 16 bytes, so the
  // stride is 32 + 16 = 48.
  EXPECT_EQ(48u, nox::MeshDataStructSize(kImporterLayout));
  EXPECT_EQ(0u, nox::MeshDataStructSize(TMeshDataStruct{}));
}

TEST(MeshDataType, ImporterLayoutDeclaration) {
  SDecl decl;
  // ASSERT stops the test on failure, so the loop below never reads elements that were not filled.
  ASSERT_TRUE(nox::VertexDeclFromDataStruct(kImporterLayout, decl.elements));
  const struct {
    WORD offset;
    BYTE type, usage;
  } expected[] = {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION},
                  {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL},
                  {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD},
                  {32, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0, decl.elements[i].Stream);
    EXPECT_EQ(expected[i].offset, decl.elements[i].Offset) << i;
    EXPECT_EQ(expected[i].type, decl.elements[i].Type) << i;
    EXPECT_EQ(expected[i].usage, decl.elements[i].Usage) << i;
    EXPECT_EQ(0, decl.elements[i].UsageIndex) << i;
  }
  // Element 4 must be the end element right after the four real ones.
  EXPECT_EQ(0xFF, decl.elements[4].Stream);
  EXPECT_EQ(D3DDECLTYPE_UNUSED, decl.elements[4].Type);
  // A diffuse colour must be a packed colour for the fixed-function format.
  EXPECT_EQ(0u, nox::FVFFromDataStruct(kImporterLayout));
}

TEST(MeshDataType, FixedFunctionCodes) {
  const struct {
    TMeshDataStruct layout;
    uint32_t code;
  } cases[] = {
      {{{2, 0}, {2, 6}, {1, 9}}, 0x112},
      {{{3, 2}, {16, 10}}, D3DFVF_XYZRHW | D3DFVF_DIFFUSE},
      {{{3, 3}}, D3DFVF_XYZW},
      {{{2, 0}, {1, 4}, {15, 5}, {2, 6}}, D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL},
      {{{2, 0}, {0, 4}}, D3DFVF_XYZB1},
      {{{2, 0}, {0, 13}, {16, 10}, {16, 11}, {0, 9}, {2, 9}, {3, 9}},
       D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (3 << D3DFVF_TEXCOUNT_SHIFT) |
           D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE4(2)},
      // No equivalent: order, types and usages the fixed-function layout does not have.
      {{{2, 6}, {2, 0}}, 0},
      {{{2, 0}, {2, 0}}, 0},
      {{{2, 0}, {2, 16}, {1, 9}}, 0},
      {{{2, 0}, {16, 11}, {16, 10}}, 0},
      {{{2, 0}, {2, 7}}, 0},
      {{{2, 0}, {15, 5}}, 0},
  };
  // The failure message gives the layout's element count, which tells the cases apart.
  for (const auto& c : cases) EXPECT_EQ(c.code, nox::FVFFromDataStruct(c.layout)) << "layout of " << c.layout.size();

  TMeshDataStruct eightSets = {{2, 0}};
  for (int i = 0; i < 8; ++i) eightSets.push_back({1, 9});
  // A layout with eight sets of texture coordinates is accepted. A ninth set turns the result into
  // 0, not into a larger count.
  EXPECT_EQ(D3DFVF_XYZ | (8u << D3DFVF_TEXCOUNT_SHIFT), nox::FVFFromDataStruct(eightSets));
  eightSets.push_back({1, 9});
  EXPECT_EQ(0u, nox::FVFFromDataStruct(eightSets));
}

TEST(MeshDataType, DeclarationRules) {
  SDecl decl;
  // Usages that may occur once; 0 and 1 count as one.
  EXPECT_FALSE(nox::VertexDeclFromDataStruct({{2, 0}, {2, 1}}, decl.elements));
  EXPECT_FALSE(nox::VertexDeclFromDataStruct({{3, 2}, {3, 3}}, decl.elements));
  EXPECT_FALSE(nox::VertexDeclFromDataStruct({{16, 10}, {16, 10}}, decl.elements));
  // Usages 10 and 11 can each appear once, and the second one gets UsageIndex 1 rather than 0.
  EXPECT_TRUE(nox::VertexDeclFromDataStruct({{16, 10}, {16, 11}}, decl.elements));
  EXPECT_EQ(1, decl.elements[1].UsageIndex);
  // Order does not matter to a declaration.
  EXPECT_TRUE(nox::VertexDeclFromDataStruct({{2, 6}, {2, 0}}, decl.elements));
  // Index, generic and unknown usages, and types without a declaration type.
  EXPECT_FALSE(nox::VertexDeclFromDataStruct({{29, 14}}, decl.elements));
  EXPECT_FALSE(nox::VertexDeclFromDataStruct({{43, 17}}, decl.elements));
  EXPECT_FALSE(nox::VertexDeclFromDataStruct({{2, 18}}, decl.elements));
  EXPECT_FALSE(nox::VertexDeclFromDataStruct({{4, 9}}, decl.elements));

  // Ignored data shifts the later offsets and writes no element.
  ASSERT_TRUE(nox::VertexDeclFromDataStruct({{2, 0}, {3, 16}, {1, 9}}, decl.elements));
  // The ignored 16-byte element sits between the 12-byte position and the texture coordinates, so
  // those start at 12 + 16 = 28 and fill element 1.
  EXPECT_EQ(28, decl.elements[1].Offset);
  EXPECT_EQ(D3DDECLUSAGE_TEXCOORD, decl.elements[1].Usage);
  EXPECT_EQ(0xFF, decl.elements[2].Stream);

  // Texture coordinates of all three kinds share one running index.
  ASSERT_TRUE(nox::VertexDeclFromDataStruct({{1, 9}, {1, 12}, {1, 15}}, decl.elements));
  // The third set gets UsageIndex 2 even though each set has a different usage.
  EXPECT_EQ(2, decl.elements[2].UsageIndex);
}

// A declaration takes what the device takes: texture coordinate sets 0 to 15 and 16-bit offsets.
TEST(MeshDataType, SixteenTextureSetsAndSixteenBitOffsetsAtMost) {
  SDecl decl;
  TMeshDataStruct sets(16, SMeshDataType{1, 9});
  ASSERT_TRUE(nox::VertexDeclFromDataStruct(sets, decl.elements));
  EXPECT_EQ(15, decl.elements[15].UsageIndex);
  EXPECT_EQ(0xFF, decl.elements[16].Stream);
  for (uint32_t iKind : {9u, 12u, 15u}) {
    TMeshDataStruct seventeen = sets;
    seventeen.push_back(SMeshDataType{1, iKind});
    // A seventeenth set of any of the three kinds would need UsageIndex 16, so the declaration is
    // refused.
    EXPECT_FALSE(nox::VertexDeclFromDataStruct(seventeen, decl.elements)) << "17th set of usage " << iKind;
  }

  // Ignored data pushes the next element to 65532, the last offset a float can start at.
  TMeshDataStruct far(4095, SMeshDataType{3, 16});
  far.push_back({2, 16});
  far.push_back({0, 13});
  ASSERT_TRUE(nox::VertexDeclFromDataStruct(far, decl.elements));
  // 4095 ignored 16-byte elements take 65520 bytes, and the ignored 12-byte one brings this to
  // 65532. The 4-byte element therefore starts at 65532 and ends at 65536.
  EXPECT_EQ(65532, decl.elements[0].Offset);
  EXPECT_EQ(0xFF, decl.elements[1].Stream);
  far.push_back({2, 0});
  // The next element would start at 65536, which does not fit in the 16-bit Offset field.
  EXPECT_FALSE(nox::VertexDeclFromDataStruct(far, decl.elements)) << "an element at 65536";
  far.back().usage = 16;
  EXPECT_TRUE(nox::VertexDeclFromDataStruct(far, decl.elements)) << "ignored data beyond is no element";
}

TEST(MeshDataType, FindElement) {
  const TMeshDataStruct layout = {{2, 0}, {1, 9}, {2, 6}, {0, 9}};
  uint32_t iType = 99, iIndex = 99;
  // The function returns 0 on a match and writes the element's type and its position in the
  // layout. The last argument picks the n-th matching element, counting from 0.
  EXPECT_EQ(0, nox::FindMeshDataStructElt(layout, nox::kUsageTexCoords, &iType, &iIndex, 0));
  EXPECT_EQ(1u, iType);
  EXPECT_EQ(1u, iIndex);
  EXPECT_EQ(0, nox::FindMeshDataStructElt(layout, nox::kUsageTexCoords, &iType, &iIndex, 1));
  EXPECT_EQ(0u, iType);
  EXPECT_EQ(3u, iIndex);
  iType = iIndex = 99;
  // With no third match it returns 2 and leaves both outputs unchanged.
  EXPECT_EQ(2, nox::FindMeshDataStructElt(layout, nox::kUsageTexCoords, &iType, &iIndex, 2));
  EXPECT_EQ(99u, iType);
  EXPECT_EQ(99u, iIndex);
  // Null output pointers are accepted when only the return value is wanted.
  EXPECT_EQ(0, nox::FindMeshDataStructElt(layout, nox::kUsageNormal, nullptr, nullptr, 0));
}
