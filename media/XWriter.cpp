/*
 * Builds X-file text from meshes and frames held in memory and writes it to disk. CMeshBuilder
 * keeps parallel per-vertex arrays plus faces, and turns each face toward a requested direction as
 * it is added. CXFile::Text writes the header, the optional templates and the file-level
 * materials, then hands each frame to WriteFrame. WriteFrame recurses through child frames and
 * calls each mesh's Write with the file's material table and its referenced flags. Every index a
 * mesh passes to UseMaterial must already be valid in that table by the time the text is written,
 * because Write indexes the table directly.
 */
#include "XWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace media {

SVec3 operator+(const SVec3& a, const SVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SVec3 operator-(const SVec3& a, const SVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SVec3 operator*(const SVec3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
SVec3 Cross(const SVec3& a, const SVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const SVec3& a, const SVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
SVec3 Normalised(const SVec3& v) {
  const float fLength = std::sqrt(Dot(v, v));
  // A zero-length vector has no direction, so +Y is returned instead of dividing by zero; {0,0,0}
  // gives {0,1,0}.
  return fLength > 0.0f ? v * (1.0f / fLength) : SVec3{0, 1, 0};
}

namespace {

// Six decimals as exporters write them; never "-0.000000".
std::string F(float f) {
  char szText[32];
  std::snprintf(szText, sizeof(szText), "%.6f", static_cast<double>(f));
  std::string s = szText;
  // A tiny negative such as -0.0000001 rounds to "-0.000000" under %.6f, so it is rewritten to the
  // unsigned form.
  if (s == "-0.000000") s = "0.000000";
  return s;
}

// Written as it stands after the xof line when templates are on; it declares the layout of each
// block that Text and Write emit below.
const char kTemplates[] =
    "template Header {\n <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n WORD major;\n WORD minor;\n DWORD flags;\n}\n\n"
    "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n FLOAT y;\n FLOAT z;\n}\n\n"
    "template Coords2d {\n <F6F23F44-7686-11cf-8F52-0040333594A3>\n FLOAT u;\n FLOAT v;\n}\n\n"
    "template Matrix4x4 {\n <F6F23F45-7686-11cf-8F52-0040333594A3>\n array FLOAT matrix[16];\n}\n\n"
    "template ColorRGBA {\n <35FF44E0-6C7C-11cf-8F52-0040333594A3>\n FLOAT red;\n FLOAT green;\n FLOAT blue;\n"
    " FLOAT alpha;\n}\n\n"
    "template ColorRGB {\n <D3E16E81-7835-11cf-8F52-0040333594A3>\n FLOAT red;\n FLOAT green;\n FLOAT blue;\n}\n\n"
    "template IndexedColor {\n <1630B820-7842-11cf-8F52-0040333594A3>\n DWORD index;\n ColorRGBA indexColor;\n}\n\n"
    "template Material {\n <3D82AB4D-62DA-11cf-AB39-0020AF71E433>\n ColorRGBA faceColor;\n FLOAT power;\n"
    " ColorRGB specularColor;\n ColorRGB emissiveColor;\n [...]\n}\n\n"
    "template TextureFilename {\n <A42790E1-7810-11cf-8F52-0040333594A3>\n STRING filename;\n}\n\n"
    "template MeshFace {\n <3D82AB5F-62DA-11cf-AB39-0020AF71E433>\n DWORD nFaceVertexIndices;\n"
    " array DWORD faceVertexIndices[nFaceVertexIndices];\n}\n\n"
    "template MeshTextureCoords {\n <F6F23F40-7686-11cf-8F52-0040333594A3>\n DWORD nTextureCoords;\n"
    " array Coords2d textureCoords[nTextureCoords];\n}\n\n"
    "template MeshMaterialList {\n <F6F23F42-7686-11cf-8F52-0040333594A3>\n DWORD nMaterials;\n DWORD nFaceIndexes;\n"
    " array DWORD faceIndexes[nFaceIndexes];\n [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]\n}\n\n"
    "template MeshNormals {\n <F6F23F43-7686-11cf-8F52-0040333594A3>\n DWORD nNormals;\n"
    " array Vector normals[nNormals];\n DWORD nFaceNormals;\n array MeshFace faceNormals[nFaceNormals];\n}\n\n"
    "template MeshVertexColors {\n <1630B821-7842-11cf-8F52-0040333594A3>\n DWORD nVertexColors;\n"
    " array IndexedColor vertexColors[nVertexColors];\n}\n\n"
    "template Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n DWORD nVertices;\n array Vector vertices[nVertices];\n"
    " DWORD nFaces;\n array MeshFace faces[nFaces];\n [...]\n}\n\n"
    "template FrameTransformMatrix {\n <F6F23F41-7686-11cf-8F52-0040333594A3>\n Matrix4x4 frameMatrix;\n}\n\n"
    "template Frame {\n <3D82AB46-62DA-11cf-AB39-0020AF71E433>\n [...]\n}\n\n";

// Elements of a list: "," between them, ";" after the last.
const char* Separator(size_t i, size_t n) { return i + 1 < n ? "," : ";"; }

// Count, then the indices separated by commas, then ";": {0,1,2} gives "3;0,1,2;". The caller
// appends the list separator, producing "3;0,1,2;," or "3;0,1,2;;".
std::string FaceText(const std::vector<int>& indices) {
  std::string s = std::to_string(indices.size()) + ";";
  for (size_t i = 0; i < indices.size(); ++i) s += (i ? "," : "") + std::to_string(indices[i]);
  return s + ";";
}

// Each nesting level adds one space of indent. A frame's meshes are written before its child
// frames, and both sit inside the frame's braces.
void WriteFrame(std::string& sOut, const SFrame& frame, const std::vector<SMaterial>& materials,
                const std::vector<bool>& referenced, const std::string& sIndent) {
  sOut += sIndent + "Frame " + frame.sName + " {\n";
  sOut += sIndent + " FrameTransformMatrix {\n" + sIndent + "  ";
  // The 16 elements are written in storage order with commas between them; the last is followed by
  // ";;", which closes the array and then the matrix.
  for (int i = 0; i < 16; ++i) sOut += F(frame.transform.e[i]) + (i < 15 ? "," : ";;\n");
  sOut += sIndent + " }\n";
  for (const CMeshBuilder& mesh : frame.meshes) sOut += mesh.Write(materials, referenced, sIndent + " ");
  for (const SFrame& child : frame.children) WriteFrame(sOut, child, materials, referenced, sIndent + " ");
  sOut += sIndent + "}\n";
}

} // namespace

// The colour ends in ";;" to close the nested ColorRGBA, then power, specular and emissive follow
// in template order. The texture name is written between quotes exactly as given.
std::string MaterialText(const SMaterial& material, const std::string& sIndent) {
  std::string s = sIndent + "Material " + material.sName + " {\n";
  s += sIndent + " " + F(material.faceColour.r) + ";" + F(material.faceColour.g) + ";" + F(material.faceColour.b) +
       ";" + F(material.faceColour.a) + ";;\n";
  s += sIndent + " " + F(material.fPower) + ";\n";
  s += sIndent + " " + F(material.specular.x) + ";" + F(material.specular.y) + ";" + F(material.specular.z) + ";;\n";
  s += sIndent + " " + F(material.emissive.x) + ";" + F(material.emissive.y) + ";" + F(material.emissive.z) + ";;\n";
  if (!material.sTexture.empty()) {
    s += sIndent + " TextureFilename {\n" + sIndent + "  \"" + material.sTexture + "\";\n" + sIndent + " }\n";
  }
  return s + sIndent + "}\n";
}

// All four arrays grow together, so one index addresses a vertex's position, normal, UV and
// colour. The first vertex gets index 0.
int CMeshBuilder::AddVertex(const SVec3& position, const SVec3& normal, const SVec2& uv, const SColour& colour) {
  m_Positions.push_back(position);
  m_Normals.push_back(Normalised(normal));
  m_UVs.push_back(uv);
  m_Colours.push_back(colour);
  return static_cast<int>(m_Positions.size()) - 1;
}

// Indices must hold at least three valid vertex indices, because the first three positions are
// read to find the winding.
void CMeshBuilder::AddFace(std::vector<int> indices, int iMaterial, const SVec3& facing) {
  // Direct3D's front faces run clockwise on screen; in its left-handed space that is the side
  // the cross product of the first two edges points to.
  const SVec3 normal = Cross(m_Positions[indices[1]] - m_Positions[indices[0]],
                             m_Positions[indices[2]] - m_Positions[indices[0]]);
  if (Dot(normal, facing) < 0.0f) {
    // Reversing all but the first entry flips the winding but keeps the starting vertex: {a,b,c,d}
    // becomes {a,d,c,b}. A dot product of exactly 0 leaves the order as given.
    for (size_t i = 1, j = indices.size() - 1; i < j; ++i, --j) std::swap(indices[i], indices[j]);
  }
  m_Faces.push_back(SFace{indices, iMaterial});
}

void CMeshBuilder::AddTriangle(int a, int b, int c, int iMaterial) {
  // The vertex normals were normalised in AddVertex, so each one weighs equally in this facing
  // sum.
  AddTriangle(a, b, c, iMaterial, m_Normals[a] + m_Normals[b] + m_Normals[c]);
}

void CMeshBuilder::AddTriangle(int a, int b, int c, int iMaterial, const SVec3& facing) {
  AddFace({a, b, c}, iMaterial, facing);
}

void CMeshBuilder::AddQuad(int a, int b, int c, int d, int iMaterial) {
  AddQuad(a, b, c, d, iMaterial, m_Normals[a] + m_Normals[b] + m_Normals[c] + m_Normals[d]);
}

void CMeshBuilder::AddQuad(int a, int b, int c, int d, int iMaterial, const SVec3& facing) {
  AddFace({a, b, c, d}, iMaterial, facing);
}

// Returns the mesh-local material index, which is the value AddTriangle and AddQuad expect as
// iMaterial. Lookups are linear and never add a duplicate: file materials 5, 2, 5 give local
// indices 0, 1, 0.
int CMeshBuilder::UseMaterial(int iFileMaterial) {
  for (size_t i = 0; i < m_MaterialUses.size(); ++i) {
    if (m_MaterialUses[i] == iFileMaterial) return static_cast<int>(i);
  }
  m_MaterialUses.push_back(iFileMaterial);
  return static_cast<int>(m_MaterialUses.size()) - 1;
}

// Sections are written in a fixed order: vertices, faces, normals, texture coordinates, colours,
// material list. Every list ends its last element with ";" by way of Separator.
std::string CMeshBuilder::Write(const std::vector<SMaterial>& materials, const std::vector<bool>& referenced,
                                const std::string& sIndent) const {
  const std::string& I = sIndent;
  const size_t nVertices = m_Positions.size();
  const size_t nFaces = m_Faces.size();
  std::string s = I + "Mesh " + m_sName + " {\n";
  s += I + " " + std::to_string(nVertices) + ";\n";
  for (size_t i = 0; i < nVertices; ++i) {
    const SVec3& p = m_Positions[i];
    s += I + " " + F(p.x) + ";" + F(p.y) + ";" + F(p.z) + ";" + Separator(i, nVertices) + "\n";
  }
  s += I + " " + std::to_string(nFaces) + ";\n";
  for (size_t i = 0; i < nFaces; ++i) s += I + " " + FaceText(m_Faces[i].indices) + Separator(i, nFaces) + "\n";

  // Normals are stored per vertex, so the face lists can reuse the mesh's own vertex indices
  // unchanged.
  if (m_bNormals) {
    // One normal per vertex, and face normal lists that repeat the faces, as most exporters do.
    s += I + " MeshNormals {\n" + I + "  " + std::to_string(nVertices) + ";\n";
    for (size_t i = 0; i < nVertices; ++i) {
      const SVec3& n = m_Normals[i];
      s += I + "  " + F(n.x) + ";" + F(n.y) + ";" + F(n.z) + ";" + Separator(i, nVertices) + "\n";
    }
    s += I + "  " + std::to_string(nFaces) + ";\n";
    for (size_t i = 0; i < nFaces; ++i) s += I + "  " + FaceText(m_Faces[i].indices) + Separator(i, nFaces) + "\n";
    s += I + " }\n";
  }

  s += I + " MeshTextureCoords {\n" + I + "  " + std::to_string(nVertices) + ";\n";
  for (size_t i = 0; i < nVertices; ++i) {
    s += I + "  " + F(m_UVs[i].u) + ";" + F(m_UVs[i].v) + ";" + Separator(i, nVertices) + "\n";
  }
  s += I + " }\n";

  if (m_bColours) {
    s += I + " MeshVertexColors {\n" + I + "  " + std::to_string(nVertices) + ";\n";
    for (size_t i = 0; i < nVertices; ++i) {
      const SColour& c = m_Colours[i];
      // Each entry is an IndexedColor: the vertex index, then a ColorRGBA closed by ";;", then the
      // list separator.
      s += I + "  " + std::to_string(i) + ";" + F(c.r) + ";" + F(c.g) + ";" + F(c.b) + ";" + F(c.a) + ";;" +
           Separator(i, nVertices) + "\n";
    }
    s += I + " }\n";
  }

  s += I + " MeshMaterialList {\n";
  s += I + "  " + std::to_string(m_MaterialUses.size()) + ";\n";
  s += I + "  " + std::to_string(nFaces) + ";\n";
  // These are mesh-local indices into m_MaterialUses, not indices into the file's table.
  for (size_t i = 0; i < nFaces; ++i) s += I + "  " + std::to_string(m_Faces[i].iMaterial) + Separator(i, nFaces) + "\n";
  for (int iFileMaterial : m_MaterialUses) {
    // A referenced material appears only as its name in braces and relies on Text having written
    // it at file level. Any other material is written in full here, so two meshes using it each
    // carry their own copy.
    if (referenced[iFileMaterial]) s += I + "  { " + materials[iFileMaterial].sName + " }\n";
    else s += MaterialText(materials[iFileMaterial], I + "  ");
  }
  s += I + " }\n";
  return s + I + "}\n";
}

// Scaling(1,1,1) supplies the ones on the diagonal; every other element is zero.
SMatrix Identity() { return Scaling(1, 1, 1); }

SMatrix Translation(float x, float y, float z) {
  SMatrix m = Identity();
  m.e[12] = x;
  m.e[13] = y;
  m.e[14] = z;
  return m;
}

SMatrix RotationY(float fRadians) {
  // Row-vector form of Direct3D's left-handed turn about Y: +Z turns towards +X.
  SMatrix m = Identity();
  const float c = std::cos(fRadians), s = std::sin(fRadians);
  m.e[0] = c;
  // With a row vector v times m, x' = z·e[8]. So at 90° the vector (0,0,1) maps to (1,0,0).
  m.e[2] = -s;
  m.e[8] = s;
  m.e[10] = c;
  return m;
}

SMatrix Scaling(float x, float y, float z) {
  // Value-initialisation zeroes the twelve elements that are not set below.
  SMatrix m{};
  m.e[0] = x;
  m.e[5] = y;
  m.e[10] = z;
  m.e[15] = 1;
  return m;
}

// Row-major product of a and b. With row vectors, v·a·b applies a first:
// Scaling(2,2,2)*Translation(1,0,0) sends (1,0,0) to (2,0,0) and then to (3,0,0).
SMatrix operator*(const SMatrix& a, const SMatrix& b) {
  SMatrix m{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float f = 0;
      for (int k = 0; k < 4; ++k) f += a.e[4 * r + k] * b.e[4 * k + c];
      m.e[4 * r + c] = f;
    }
  }
  return m;
}

// The two vectors stay the same length. The returned index is what CMeshBuilder::UseMaterial
// takes.
int CXFile::AddMaterial(const SMaterial& material, bool bReferenced) {
  m_Materials.push_back(material);
  m_Referenced.push_back(bReferenced);
  return static_cast<int>(m_Materials.size()) - 1;
}

// Referenced materials are written before any frame, so the name references inside the meshes
// point back to blocks already defined.
std::string CXFile::Text() const {
  std::string s = "xof 0303txt 0032\n";
  if (m_bTemplates) s += kTemplates;
  s += "Header {\n 1;\n 0;\n 1;\n}\n\n";
  for (size_t i = 0; i < m_Materials.size(); ++i) {
    if (m_Referenced[i]) s += MaterialText(m_Materials[i], "") + "\n";
  }
  for (const SFrame& frame : m_Frames) WriteFrame(s, frame, m_Materials, m_Referenced, "");
  return s;
}

bool CXFile::Save(const std::string& sPath) const {
  // Binary mode writes each "\n" exactly as it is, with no newline translation on any platform.
  std::ofstream file(sPath, std::ios::binary);
  const std::string sText = Text();
  file.write(sText.data(), static_cast<std::streamsize>(sText.size()));
  // The stream state after the write: false if the file could not be opened or the write failed.
  return static_cast<bool>(file);
}

} // namespace media
