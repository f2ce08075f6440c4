// Meshes built in code and written as text X files, the way modelling tools export them:
// frames with transform matrices, meshes with normals, texture coordinates, optional vertex
// colours and a material list, materials inline or referenced by name.
#pragma once

#include <string>
#include <vector>

namespace media {

struct SVec3 {
  float x, y, z;
};
struct SVec2 {
  float u, v;
};
struct SColour {
  float r, g, b, a;
};

SVec3 operator+(const SVec3& a, const SVec3& b);
SVec3 operator-(const SVec3& a, const SVec3& b);
SVec3 operator*(const SVec3& a, float f);
SVec3 Cross(const SVec3& a, const SVec3& b);
float Dot(const SVec3& a, const SVec3& b);
SVec3 Normalised(const SVec3& v);

struct SMaterial {
  std::string sName;
  SColour faceColour{1, 1, 1, 1};
  float fPower = 20.0f;
  SVec3 specular{0, 0, 0};
  SVec3 emissive{0, 0, 0};
  std::string sTexture;  // no TextureFilename when empty
};

class CMeshBuilder {
public:
  explicit CMeshBuilder(const std::string& sName) : m_sName(sName) {}

  const std::string& Name() const { return m_sName; }
  // Index of the new vertex.
  int AddVertex(const SVec3& position, const SVec3& normal, const SVec2& uv, const SColour& colour = {1, 1, 1, 1});
  // A triangle turned so that its front (clockwise as seen, the side that is not culled) faces
  // along `facing`; the vertex normals' sum when `facing` is not given.
  void AddTriangle(int a, int b, int c, int iMaterial);
  void AddTriangle(int a, int b, int c, int iMaterial, const SVec3& facing);
  // A four-sided face kept as one polygon, as exporters write quads; a, b, c, d go round its edge.
  void AddQuad(int a, int b, int c, int d, int iMaterial);
  void AddQuad(int a, int b, int c, int d, int iMaterial, const SVec3& facing);

  // Index into the file's material table, per use in this mesh.
  int UseMaterial(int iFileMaterial);

  void SetWriteNormals(bool bOn) { m_bNormals = bOn; }
  void SetWriteColours(bool bOn) { m_bColours = bOn; }

  int VertexCount() const { return static_cast<int>(m_Positions.size()); }
  int FaceCount() const { return static_cast<int>(m_Faces.size()); }

  std::string Write(const std::vector<SMaterial>& materials, const std::vector<bool>& referenced,
                    const std::string& sIndent) const;

private:
  struct SFace {
    std::vector<int> indices;
    int iMaterial;
  };
  void AddFace(std::vector<int> indices, int iMaterial, const SVec3& facing);

  std::string m_sName;
  std::vector<SVec3> m_Positions;
  std::vector<SVec3> m_Normals;
  std::vector<SVec2> m_UVs;
  std::vector<SColour> m_Colours;
  std::vector<SFace> m_Faces;
  std::vector<int> m_MaterialUses;  // file material index of each local material
  bool m_bNormals = true;
  bool m_bColours = false;
};

// Row-vector 4x4 transform as stored in X files: the translation is in elements 12, 13, 14.
struct SMatrix {
  float e[16];
};
SMatrix Identity();
SMatrix Translation(float x, float y, float z);
SMatrix RotationY(float fRadians);
SMatrix Scaling(float x, float y, float z);
// a then b.
SMatrix operator*(const SMatrix& a, const SMatrix& b);

struct SFrame {
  std::string sName;
  SMatrix transform = Identity();
  std::vector<CMeshBuilder> meshes;
  std::vector<SFrame> children;
};

class CXFile {
public:
  // Adds a material to the file's table. A referenced one is written once at file level and
  // named from every mesh that uses it; the others are written inside each mesh's list.
  int AddMaterial(const SMaterial& material, bool bReferenced = false);
  // Template definitions at the top of the file, as many exporters write them.
  void SetWriteTemplates(bool bOn) { m_bTemplates = bOn; }
  std::vector<SFrame>& Frames() { return m_Frames; }

  std::string Text() const;
  bool Save(const std::string& sPath) const;

private:
  std::vector<SMaterial> m_Materials;
  std::vector<bool> m_Referenced;
  std::vector<SFrame> m_Frames;
  bool m_bTemplates = false;
};

std::string MaterialText(const SMaterial& material, const std::string& sIndent);

} // namespace media
