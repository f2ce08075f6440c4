/*
 * Turns vertex descriptions, lists of (type, usage) entries, into byte sizes, element lookups,
 * Direct3D 9 vertex declarations and fixed-function vertex format codes. A table indexed by type
 * value gives each type's size and its declaration type, if it has one. Because entries are packed
 * without gaps, an element's offset is the sum of the sizes before it. The declaration builder
 * uses SingleDeclUsage and a seen-flag array to reject repeated single-use usages. The format
 * builder walks the list with a stage counter that enforces the fixed-function element order.
 */
#include "MeshDataType.h"

#include <d3d9vertex.h>

#include "Common.h"

namespace nox {

namespace {

// Types marked with this have a size but no declaration type, so VertexDeclFromDataStruct rejects
// them.
const int kNoDeclType = -1;

struct STypeInfo {
  uint8_t size;
  int declType;
};

// Indexed by type value.
const STypeInfo kTypes[46] = {
    {4, D3DDECLTYPE_FLOAT1}, {8, D3DDECLTYPE_FLOAT2}, {12, D3DDECLTYPE_FLOAT3}, {16, D3DDECLTYPE_FLOAT4},
    {2, kNoDeclType}, {4, D3DDECLTYPE_FLOAT16_2}, {6, kNoDeclType}, {8, D3DDECLTYPE_FLOAT16_4},
    {1, kNoDeclType}, {2, kNoDeclType}, {3, kNoDeclType}, {4, kNoDeclType},                       // signed bytes
    {1, kNoDeclType}, {2, kNoDeclType}, {3, kNoDeclType}, {4, D3DDECLTYPE_UBYTE4},              // unsigned bytes
    {4, D3DDECLTYPE_D3DCOLOR},
    {1, kNoDeclType}, {2, kNoDeclType}, {3, kNoDeclType}, {4, kNoDeclType},                     // normalised signed bytes
    {1, kNoDeclType}, {2, kNoDeclType}, {3, kNoDeclType}, {4, D3DDECLTYPE_UBYTE4N},             // normalised unsigned bytes
    {2, kNoDeclType}, {4, D3DDECLTYPE_SHORT2}, {6, kNoDeclType}, {8, D3DDECLTYPE_SHORT4},       // shorts
    {2, kNoDeclType}, {4, kNoDeclType}, {6, kNoDeclType}, {8, kNoDeclType},                     // unsigned shorts
    {2, kNoDeclType}, {4, D3DDECLTYPE_SHORT2N}, {6, kNoDeclType}, {8, D3DDECLTYPE_SHORT4N},     // normalised shorts
    {2, kNoDeclType}, {4, D3DDECLTYPE_USHORT2N}, {6, kNoDeclType}, {8, D3DDECLTYPE_USHORT4N},   // normalised unsigned shorts
    {4, D3DDECLTYPE_UDEC3}, {4, D3DDECLTYPE_DEC3N},
    {4, kNoDeclType},  // generic 4-byte element
    {4, kNoDeclType},  // 32-bit index
    {1, kNoDeclType},  // 8-bit value
};

// This is 46; any type value at or beyond it is treated as unknown.
const uint32_t kNumTypes = sizeof(kTypes) / sizeof(kTypes[0]);

// What a Direct3D 9 declaration element can name: a 16-bit offset and texture coordinate
// usage indices 0 to 15. A description beyond either has no declaration.
const uint32_t kMaxDeclOffset = 0xFFFF;
const uint32_t kMaxTexCoordSets = 16;

// Usages 9, 12 and 15 all become texture coordinates, numbered in the order they appear.
bool IsTexCoords(uint32_t iUsage) {
  return iUsage == 9 || iUsage == 12 || iUsage == 15;
}

// Declaration usage of the usages that occur once; -1 for the others.
int SingleDeclUsage(uint32_t iUsage, int* pUsageIndex, int* pOnceGroup) {
  *pUsageIndex = 0;
  // The once group indexes bSeen in VertexDeclFromDataStruct, so its values 0 to 9 must stay
  // within that array's ten slots. Usages 0 and 1 share group 0, so a list holding both is
  // rejected. Usage 11 is the second colour, COLOR with index 1.
  switch (iUsage) {
    case 0:
    case 1: *pOnceGroup = 0; return D3DDECLUSAGE_POSITION;
    case 2:
    case 3: *pOnceGroup = 1; return D3DDECLUSAGE_POSITIONT;
    case 4: *pOnceGroup = 2; return D3DDECLUSAGE_BLENDWEIGHT;
    case 5: *pOnceGroup = 3; return D3DDECLUSAGE_BLENDINDICES;
    case 6: *pOnceGroup = 4; return D3DDECLUSAGE_NORMAL;
    case 7: *pOnceGroup = 5; return D3DDECLUSAGE_TANGENT;
    case 8: *pOnceGroup = 6; return D3DDECLUSAGE_BINORMAL;
    case 10: *pOnceGroup = 7; return D3DDECLUSAGE_COLOR;
    case 11: *pOnceGroup = 8; *pUsageIndex = 1; return D3DDECLUSAGE_COLOR;
    case 13: *pOnceGroup = 9; return D3DDECLUSAGE_PSIZE;
    default: *pOnceGroup = -1; return -1;
  }
}

} // namespace

uint32_t MeshDataTypeSize(const SMeshDataType& dataType) {
  NOX_GUARD
  // Type values are trusted; one outside the table has no size rather than reading past it.
  return dataType.type < kNumTypes ? kTypes[dataType.type].size : 0;
  NOX_GUARD_END("nox::MeshDataTypeSize")
}

// Unknown types add 0. Example: float3 position (12), float3 normal (12) and float2 coordinates
// (8) give a 32-byte vertex.
uint32_t MeshDataStructSize(const TMeshDataStruct& dataStruct) {
  NOX_GUARD
  uint32_t iSize = 0;
  for (const SMeshDataType& dataType : dataStruct) iSize += MeshDataTypeSize(dataType);
  return iSize;
  NOX_GUARD_END("nox::MeshDataStructSize")
}

// n is the number of matches to skip, so n = 0 finds the first entry with the usage and n = 1 the
// second.
int32_t FindMeshDataStructElt(const TMeshDataStruct& dataStruct, const uint32_t& iUsage, uint32_t* pType,
                              uint32_t* pIndex, uint32_t n) {
  NOX_GUARD
  uint32_t iSeen = 0;
  for (uint32_t i = 0; i < dataStruct.size(); ++i) {
    if (dataStruct[i].usage != iUsage) continue;
    if (iSeen++ < n) continue;
    if (pType) *pType = dataStruct[i].type;
    if (pIndex) *pIndex = i;
    return 0;
  }
  return 2;
  NOX_GUARD_END("nox::FindMeshDataStructElt")
}

bool VertexDeclFromDataStruct(const TMeshDataStruct& dataStruct, D3DVERTEXELEMENT9* pElements) {
  NOX_GUARD
  if (!pElements) NOX_RAISE("Invalid parameter");
  // Held in 64 bits so that summing many sizes cannot wrap before the offset check below.
  uint64_t iOffset = 0;
  bool bSeen[10] = {};
  uint32_t iTexIndex = 0;
  uint32_t iWritten = 0;
  for (const SMeshDataType& entry : dataStruct) {
    // pElements needs kMaxDeclElements + 1 slots; checking before each write keeps one free for
    // the end marker.
    if (iWritten == kMaxDeclElements) return false;
    if (entry.type >= kNumTypes || kTypes[entry.type].declType == kNoDeclType) return false;
    D3DVERTEXELEMENT9 element;
    element.Stream = 0;
    const uint64_t iStart = iOffset;
    element.Offset = WORD(iStart);
    element.Type = BYTE(kTypes[entry.type].declType);
    element.Method = D3DDECLMETHOD_DEFAULT;
    // The offset advances before the ignored-usage skip, so ignored entries take space in the
    // vertex without getting an element.
    iOffset += MeshDataTypeSize(entry);

    if (entry.usage == kUsageIgnored) continue;
    if (IsTexCoords(entry.usage)) {
      if (iTexIndex == kMaxTexCoordSets) return false;
      element.Usage = D3DDECLUSAGE_TEXCOORD;
      element.UsageIndex = BYTE(iTexIndex++);
    } else {
      int iUsageIndex = 0, iOnceGroup = -1;
      const int iDeclUsage = SingleDeclUsage(entry.usage, &iUsageIndex, &iOnceGroup);
      if (iDeclUsage < 0) return false;  // index, generic data and unknown usages
      // A second entry in the same once group, such as two normals, cannot be declared.
      if (bSeen[iOnceGroup]) return false;
      bSeen[iOnceGroup] = true;
      element.Usage = BYTE(iDeclUsage);
      element.UsageIndex = BYTE(iUsageIndex);
    }
    // Only the element's start offset must fit in 16 bits; bytes past it do not matter.
    if (iStart > kMaxDeclOffset) return false;
    pElements[iWritten++] = element;
  }
  pElements[iWritten] = D3DVERTEXELEMENT9 D3DDECL_END();
  return true;
  NOX_GUARD_END("nox::VertexDeclFromDataStruct")
}

// The stage goes 1 after position, 2 after weights, 3 after indices, 4 after the normal, 5 after
// point size, 6 after diffuse, 7 after specular and 8 after texture coordinates. Each case accepts
// only lower stages, so the elements must follow that order. Any other usage or type returns 0.
uint32_t FVFFromDataStruct(const TMeshDataStruct& dataStruct) {
  NOX_GUARD
  uint32_t iStage = 0;
  uint32_t iCode = 0;
  uint32_t iTexSets = 0;
  for (uint32_t i = 0; i < dataStruct.size(); ++i) {
    const uint32_t iType = dataStruct[i].type;
    switch (dataStruct[i].usage) {
      case 0:
      case 1:
        // Position must come first and be float3 (type 2).
        if (iStage != 0 || iType != 2) return 0;
        iCode |= D3DFVF_XYZ;
        iStage = 1;
        break;
      case 2:
      case 3:
        // Position must be float4 (type 3); usage 2 gives XYZRHW and usage 3 gives XYZW.
        if (iStage != 0 || iType != 3) return 0;
        iCode |= dataStruct[i].usage == 2 ? D3DFVF_XYZRHW : D3DFVF_XYZW;
        iStage = 1;
        break;
      case 4: {
        // Weights must directly follow an untransformed position in entry 0. Types 0 to 2 (1 to 3
        // floats) select XYZB1 to XYZB3, so float2 weights give XYZB2.
        if (iStage != 1 || (dataStruct[0].usage != 0 && dataStruct[0].usage != 1) || iType > 2) return 0;
        static const uint32_t kBlends[] = {D3DFVF_XYZB1, D3DFVF_XYZB2, D3DFVF_XYZB3};
        iCode = (iCode & ~uint32_t(D3DFVF_POSITION_MASK)) | kBlends[iType];
        iStage = 2;
        break;
      }
      case 5: {
        // Indices must be entry 1 after the weights and take one more position slot. Float2
        // weights with UBYTE4 indices (type 15) turn XYZB2 into XYZB3 with LASTBETA_UBYTE4; type
        // 16 selects the colour form instead.
        if (iStage != 2 || dataStruct[1].usage != 4 || (iType != 15 && iType != 16)) return 0;
        const uint32_t iPosition = iCode & D3DFVF_POSITION_MASK;
        const uint32_t iGrown = iPosition == D3DFVF_XYZB1 ? D3DFVF_XYZB2
                                : iPosition == D3DFVF_XYZB2 ? D3DFVF_XYZB3
                                                            : D3DFVF_XYZB4;
        iCode = (iCode & ~uint32_t(D3DFVF_POSITION_MASK)) | iGrown;
        iCode |= iType == 15 ? D3DFVF_LASTBETA_UBYTE4 : D3DFVF_LASTBETA_D3DCOLOR;
        iStage = 3;
        break;
      }
      case 6:
        if (iStage < 1 || iStage > 3 || iType != 2) return 0;
        iCode |= D3DFVF_NORMAL;
        iStage = 4;
        break;
      case 13:
        if (iStage < 1 || iStage > 4 || iType != 0) return 0;
        iCode |= D3DFVF_PSIZE;
        iStage = 5;
        break;
      case 10:
        if (iStage < 1 || iStage > 5 || iType != 16) return 0;
        iCode |= D3DFVF_DIFFUSE;
        iStage = 6;
        break;
      case 11:
        if (iStage < 1 || iStage > 6 || iType != 16) return 0;
        iCode |= D3DFVF_SPECULAR;
        iStage = 7;
        break;
      case 9: {
        // Stage 8 admits repeats, allowing up to eight sets. For set k, types 0 to 3 select 1 to 4
        // floats.
        if (iStage < 1 || iStage > 8 || iType > 3 || iTexSets == 8) return 0;
        const uint32_t k = iTexSets++;
        const uint32_t kSizes[] = {uint32_t(D3DFVF_TEXCOORDSIZE1(k)), uint32_t(D3DFVF_TEXCOORDSIZE2(k)),
                                   uint32_t(D3DFVF_TEXCOORDSIZE3(k)), uint32_t(D3DFVF_TEXCOORDSIZE4(k))};
        iCode |= kSizes[iType];
        iStage = 8;
        break;
      }
      default:
        return 0;
    }
  }
  // The number of texture-coordinate sets goes into the texture count bits.
  return (iTexSets << D3DFVF_TEXCOUNT_SHIFT) | iCode;
  NOX_GUARD_END("nox::FVFFromDataStruct")
}

} // namespace nox
