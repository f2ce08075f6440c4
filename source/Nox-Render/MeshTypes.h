// The records a mesh is built from: nodes, sub-meshes with their vertex data and faces, face
// blocks, and materials. Importers fill them (IImportMesh); the mesh owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CMatrix4x4.h"
#include "MeshDataType.h"
#include "RenderProcessKey.h"

namespace nox {

class ITexture;

struct SMeshNode {
  std::string name;
  uint32_t depth = 0;       // 0 for node 0, parent's depth + 1 otherwise
  uint32_t parent = 0;      // node 0 names itself
  uint32_t childCount = 0;  // nodes immediately below
  CMatrix4x4 matrix;        // default transform relative to the parent
  CMatrix4x4 secondMatrix;  // identity as imported
};

struct SMeshFace {
  uint32_t indices[3];
  uint32_t material;  // into the mesh's material list
};

struct SMeshFaceBlock {
  uint32_t material;
  uint32_t firstFace;
  uint32_t faceCount;
  uint32_t firstVertex;
  uint32_t vertexCount;
};

// Primitive types of a sub-mesh.
enum : uint32_t { kTriangleStrip = 0, kTriangleList = 1 };

struct SSubMesh {
  uint32_t node = 0;               // whose world matrix places the sub-mesh
  TMeshDataStruct dataStruct;      // vertex layout, position first
  uint32_t vertexCount = 0;
  std::unique_ptr<uint8_t[]> vertexData;  // vertexCount x MeshDataStructSize(dataStruct) bytes
  uint32_t primitiveType = kTriangleList;
  std::vector<SMeshFace> faces;
  std::vector<SMeshFaceBlock> faceBlocks;
};

struct SColourRGBA {
  float r, g, b, a;
};

const uint32_t kMaxMaterialTextures = 16;

struct SMaterialTexture {
  std::string fileName;
  ITexture* texture = nullptr;  // null until the mesh creates it
};

struct SMaterial {
  std::string name;
  SRenderProcessSpec renderSettings;  // its material part (bytes 0 to 36)
  SColourRGBA diffuse = {1, 1, 1, 1};
  SColourRGBA specular = {0, 0, 0, 0};
  float specularPower = 0;
  SMaterialTexture textures[kMaxMaterialTextures];  // the first texture-count entries are in use
};

} // namespace nox
