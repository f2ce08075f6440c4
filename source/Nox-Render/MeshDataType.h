// Descriptions of vertex and index data: an ordered list of (data type, usage) entries laid out
// one after another without gaps.
#pragma once

#include <cstdint>
#include <vector>

struct _D3DVERTEXELEMENT9;

namespace nox {

struct SMeshDataType {
  uint32_t type;   // 0 to 45: the element's data type
  uint32_t usage;  // 0 to 17: what the element means
};

typedef std::vector<SMeshDataType> TMeshDataStruct;

// Usages that other parts of the core name.
enum : uint32_t {
  kUsagePosition = 0,
  kUsageNormal = 6,
  kUsageTexCoords = 9,
  kUsageDiffuse = 10,
  kUsageIndex = 14,
  kUsageIgnored = 16,
  kUsageGeneric = 17,
};

// Types that other parts of the core name.
enum : uint32_t {
  kTypeFloat2 = 1,
  kTypeFloat3 = 2,
  kTypeFloat4 = 3,
  kTypeColour = 16,
  kTypeIndex16 = 29,
  kTypeGeneric = 43,
  kTypeIndex32 = 44,
};

// Room a declaration array needs: 64 elements and the end marker.
const uint32_t kMaxDeclElements = 64;

uint32_t MeshDataTypeSize(const SMeshDataType& dataType);
uint32_t MeshDataStructSize(const TMeshDataStruct& dataStruct);
// The (n+1)-th entry with the usage: its type and list position (each written when the pointer
// is not null); 2 when there are not that many.
int32_t FindMeshDataStructElt(const TMeshDataStruct& dataStruct, const uint32_t& iUsage, uint32_t* pType,
                              uint32_t* pIndex, uint32_t n);
// Fills a declaration of up to 64 elements and the end marker; false when the description
// cannot be expressed.
bool VertexDeclFromDataStruct(const TMeshDataStruct& dataStruct, _D3DVERTEXELEMENT9* pElements);
// The fixed-function vertex format code, 0 when there is none.
uint32_t FVFFromDataStruct(const TMeshDataStruct& dataStruct);

} // namespace nox
