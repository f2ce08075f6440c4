// The X file importer: frames, meshes, face matching, materials and their render settings, skin
// data, every warning and result code, and damaged files.
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "CImportXFile.h"
#include "CResourceManager.h"
#include "HostileXFiles.h"
#include "Log.h"
#include "TestSupport.h"
#include "XFileTestSupport.h"

using namespace nox;
using namespace xfiletest;
namespace fs = std::filesystem;

namespace {

// Everything the engine log receives while it lives.
class CLogCapture : public CLogStream {
public:
  // The capture collects everything written to the engine log from construction onward, across
  // every import made while it lives. A check after a second import therefore also sees what the
  // first import wrote.
  CLogCapture() : CLogStream(&gLog) {}
  // Appends exactly iCount characters rather than reading to a terminator, so text handed over in
  // pieces is joined as written.
  void WriteText(const char* sText, int32_t iCount) override { m_sText.append(sText, size_t(iCount)); }
  // Line ends are kept as newlines, so a message split over several writes still matches as one
  // piece of text.
  void EndLine() override { m_sText += '\n'; }
  // Nothing is buffered here, so there is nothing to flush.
  void FlushOutput() override {}
  // A substring search, so a warning matches wherever it appears in the text and whatever prefix
  // it carries. An empty string always matches, so cases that pass "" check only the result code.
  bool Has(const std::string& s) const { return m_sText.find(s) != std::string::npos; }
  // Handed to the failure messages, so a failing check prints everything that was logged.
  const std::string& Text() const { return m_sText; }

private:
  // Grows for the whole life of the capture and is never trimmed.
  std::string m_sText;
};

// The mesh parts of the retained-mode templates that tests write by hand.
const char kHeader[] = "xof 0303txt 0032\n";

// Builds a Material template: the face colour (RGBA, followed by the ";;" that closes it), power
// 20, black specular and emissive, and an optional texture. Material("A") gives "Material A {
// 1;1;1;1;; 20; 0;0;0;; 0;0;0;; }". A custom sColour must keep the closing ";;", because the power
// is spliced in right after it.
std::string Material(const std::string& sName, const std::string& sTexture = "", const std::string& sColour = "1;1;1;1;;") {
  std::string s = "Material " + sName + " { " + sColour + " 20; 0;0;0;; 0;0;0;; ";
  // An empty texture name leaves out the TextureFilename child entirely, so the material has no
  // texture stage.
  if (!sTexture.empty()) s += "TextureFilename { \"" + sTexture + "\"; } ";
  // The closing brace ends only the material. Callers still close the material list and the mesh
  // themselves.
  return s + "}\n";
}

// A quad on the plane z = 0 with the given children.
std::string Quad(const std::string& sChildren) {
  // Four positions and one face of four corners. The children are spliced in before the mesh's
  // closing brace, so they become child objects of the mesh.
  return "Mesh Quad { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;; " + sChildren + " }\n";
}

// Each test gets a new temporary folder, resource manager and importer. Tests that import several
// times reuse one importer, so every import must replace what the previous one left.
class ImportXFileTest : public testing::Test {
protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run side by side from sharing
    // files.
    m_Folder = fs::path(testing::TempDir()) / ("import_xfile_" + std::to_string(::getpid()));
    fs::create_directories(m_Folder);
    // The manager is built without a render device. The Texture factory below returns nullptr, so
    // a texture is never created, and the tests check only names and render settings.
    m_pResources.reset(new CResourceManager(nullptr));
    m_pResources->AddResourceType("Texture", "", [](CRenderDevice*, const SResourceSpec&) -> CResource* { return nullptr; });
    // Files written by Write and WriteTga land in this folder, where the texture-name tests expect
    // the importer to find them by name.
    m_pResources->AddResourceFolder(m_Folder.string(), "");
    // Built last, on the finished manager. The importer gets a raw pointer, so the manager must
    // outlive it.
    m_pImporter.reset(new CImportXFile(m_pResources.get()));
  }
  void TearDown() override {
    // Injected component failures are cleared first, so a test that stops early cannot pass a
    // pending failure to the next test. The importer goes before the manager it points to.
    xfilesim::ClearFaults();
    m_pImporter.reset();
    m_pResources.reset();
    fs::remove_all(m_Folder);
  }

  // The file is written in binary mode, so binary and compressed encodings reach the disk byte for
  // byte. The temporary stream closes at the end of the statement, so the file is complete before
  // its path is returned.
  std::string Write(const std::string& sName, const std::string& sBytes) {
    const fs::path path = m_Folder / sName;
    std::ofstream(path, std::ios::binary) << sBytes;
    return path.string();
  }
  // Every call overwrites the same model.x and imports it with the same importer.
  int32_t Import(const std::string& sBytes) { return m_pImporter->ImportFile(Write("model.x", sBytes)); }

  // Checks that GetSubMesh returns 0 without stopping the test, so a failure still returns a
  // default-built sub-mesh for the checks that follow.
  SSubMesh SubMesh(uint32_t i) {
    SSubMesh subMesh;
    EXPECT_EQ(0, m_pImporter->GetSubMesh(i, &subMesh));
    return subMesh;
  }
  // GetMaterial's result is not checked. Callers look only at the fields.
  SMaterial MaterialAt(uint32_t i) {
    SMaterial material;
    m_pImporter->GetMaterial(i, &material);
    return material;
  }
  // A picture whose format the image loader reports: 32-bit with alpha, or 24-bit.
  void WriteTga(const std::string& sName, bool bAlpha) {
    // An 18-byte TGA header, all zero, followed by 2 x 2 pixels.
    std::string tga(18, '\0');
    tga[2] = 2;  // uncompressed true colour
    // The width's low byte is 2.
    tga[12] = 2;
    // The height's low byte is 2.
    tga[14] = 2;
    // 32 or 24 bits per pixel.
    tga[16] = char(bAlpha ? 32 : 24);
    // The descriptor's alpha bit count: 8 with alpha, 0 without.
    tga[17] = char(bAlpha ? 8 : 0);
    // Pixel data of 16 bytes with alpha or 12 without, all mid grey, so the loader can read the
    // whole picture.
    tga += std::string(2 * 2 * (bAlpha ? 4 : 3), char(0x80));
    Write(sName, tga);
  }

  fs::path m_Folder;
  std::unique_ptr<CResourceManager> m_pResources;
  std::unique_ptr<CImportXFile> m_pImporter;
};

// Positions of a sub-mesh's vertices, read from its interleaved data.
CVector3 PositionOf(const SSubMesh& s, uint32_t v) {
  CVector3 p;
  std::memcpy(&p, s.vertexData.get() + size_t(v) * MeshDataStructSize(s.dataStruct), 12);
  return p;
}

} // namespace

// One fixture is read from five encodings with one importer, and each must yield the same frames,
// meshes and materials.
TEST_F(ImportXFileTest, TheModelImportsTheSameFromEveryEncoding) {
  const std::string text = ReadFixture("model.x");
  const std::vector<std::pair<std::string, std::string>> encodings = {
      {"text", text},
      {"binary 32", TextToBinary(text, false)},
      {"binary 64", TextToBinary(text, true)},
      {"tzip", Compress(text, 512)},
      {"bzip", Compress(TextToBinary(text, false), 400)},
  };
  // No state is reset between encodings: each import has to replace the previous one's nodes,
  // sub-meshes and materials.
  for (const auto& [sName, bytes] : encodings) {
    SCOPED_TRACE(sName);
    ASSERT_EQ(0, Import(bytes));
    EXPECT_TRUE(m_pImporter->IsImported());
    ASSERT_EQ(3u, m_pImporter->GetNumNodes());
    SMeshNode nodes[3];
    for (uint32_t i = 0; i < 3; ++i) m_pImporter->GetNode(i, &nodes[i]);
    EXPECT_EQ("Root", nodes[0].name);
    EXPECT_EQ("Body", nodes[1].name);
    EXPECT_EQ("Arm", nodes[2].name);
    // Root, Body and Arm nest in a chain, so their depths count up from 0.
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2}), std::vector<uint32_t>({nodes[0].depth, nodes[1].depth, nodes[2].depth}));
    // The root reports parent 0, its own index. Body hangs on Root and Arm on Body.
    EXPECT_EQ(std::vector<uint32_t>({0, 0, 1}), std::vector<uint32_t>({nodes[0].parent, nodes[1].parent, nodes[2].parent}));
    EXPECT_EQ(std::vector<uint32_t>({1, 1, 0}),
              std::vector<uint32_t>({nodes[0].childCount, nodes[1].childCount, nodes[2].childCount}));
    EXPECT_TRUE(nodes[0].matrix.IsIdentity());
    EXPECT_EQ(2.0f, nodes[1].matrix.e[13]);
    EXPECT_EQ(3.0f, nodes[2].matrix.e[12]);
    // Arm's second matrix stays identity while its first matrix carries a translation.
    EXPECT_TRUE(nodes[2].secondMatrix.IsIdentity());

    ASSERT_EQ(2u, m_pImporter->GetNumSubMeshes());
    SSubMesh cube = SubMesh(0);
    EXPECT_EQ(1u, cube.node);
    // 8 positions with a normal per face: 24 vertices of position, normal and coordinates.
    EXPECT_EQ(24u, cube.vertexCount);
    // 12 bytes of position, 12 of normal and 8 of coordinates make 32.
    EXPECT_EQ(32u, MeshDataStructSize(cube.dataStruct));
    // Six four-corner faces, two triangles each, give 12.
    ASSERT_EQ(12u, cube.faces.size());
    EXPECT_EQ(kTriangleList, cube.primitiveType);
    SSubMesh tri = SubMesh(1);
    EXPECT_EQ(2u, tri.node);
    EXPECT_EQ(3u, tri.vertexCount);
    ASSERT_EQ(1u, tri.faces.size());
    // Position and colour: the triangle has neither normals nor coordinates.
    ASSERT_EQ(2u, tri.dataStruct.size());
    EXPECT_EQ(kUsageDiffuse, tri.dataStruct[1].usage);
    float colour[4];
    // The stride is 28: a 12-byte position followed by a 16-byte colour. Vertex 2's colour starts
    // at 2 * 28 + 12. Blue is 1 and red is 0.
    std::memcpy(colour, tri.vertexData.get() + 2 * 28 + 12, 16);
    EXPECT_EQ(1.0f, colour[2]);
    EXPECT_EQ(0.0f, colour[0]);

    // Red, then Shared: the cube's second material and the triangle's only one are the same.
    ASSERT_EQ(2u, m_pImporter->GetNumMaterials());
    // The cube's first three faces (six triangles) use Red and the rest use Shared. Indices are
    // into the importer's global list, not the mesh's own list.
    for (int t = 0; t < 12; ++t) EXPECT_EQ(t < 6 ? 0u : 1u, cube.faces[size_t(t)].material) << t;
    EXPECT_EQ(1u, tri.faces[0].material);
    const SMaterial red = MaterialAt(0);
    EXPECT_EQ("Red", red.name);
    EXPECT_EQ("wood.bmp", red.textures[0].fileName);
    EXPECT_EQ("Shared", MaterialAt(1).name);
  }
}

TEST_F(ImportXFileTest, PolygonsBecomeFansAndAFileOfOneMeshHangsOnTheRoot) {
  // A four-corner face with material 1 and a five-corner face with material 0. Position 5 is used
  // by no face.
  ASSERT_EQ(0, Import(std::string(kHeader) +
                      "Mesh { 6; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;2;0;, 5;5;5;; 2; 4;0,1,2,3;, 5;0,1,2,3,4;; "
                      "MeshMaterialList { 2; 2; 1, 0;; " + Material("A") + Material("B", "", "0;1;0;1;;") + "} }"));
  // A mesh with no frame still gets one node, and the mesh hangs on it.
  ASSERT_EQ(1u, m_pImporter->GetNumNodes());
  ASSERT_EQ(1u, m_pImporter->GetNumSubMeshes());
  SSubMesh s = SubMesh(0);
  EXPECT_EQ(0u, s.node);
  // Each face is fanned from its first corner into corners - 2 triangles: the quad gives (0,1,2)
  // and (0,2,3), and the pentagon adds (0,3,4). Each triangle keeps its face's material.
  const std::vector<std::array<uint32_t, 4>> expected = {
      {0, 1, 2, 1}, {0, 2, 3, 1}, {0, 1, 2, 0}, {0, 2, 3, 0}, {0, 3, 4, 0}};
  ASSERT_EQ(expected.size(), s.faces.size());
  for (size_t t = 0; t < expected.size(); ++t) {
    const SMeshFace& f = s.faces[t];
    EXPECT_EQ(expected[t], (std::array<uint32_t, 4>{f.indices[0], f.indices[1], f.indices[2], f.material})) << t;
  }
  // Without normals the vertex that no face uses stays, and nothing is duplicated.
  EXPECT_EQ(6u, s.vertexCount);
  // Position 5, at (5,5,5), is kept in place after the used vertices.
  EXPECT_EQ(5.0f, PositionOf(s, 5).x);
  // Faces of no corners and faces of many, the same in text and binary: the triangle list is
  // sized from the data for faces of three corners or more and must grow for the others.
  const std::string mixed = std::string(kHeader) +
                            "Mesh { 5; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;2;0;; 3; 0;;, 5;4,3,2,1,0;, 4;0,1,2,3;; "
                            "MeshNormals { 5; 0;0;1;, 0;0;1;, 0;0;1;, 0;0;1;, 0;0;1;; 3; 0;;, 5;4,3,2,1,0;, 4;0,1,2,3;; } "
                            "MeshMaterialList { 2; 3; 0, 1, 0;; " + Material("A") + Material("B", "", "0;1;0;1;;") + "} }";
  const std::vector<std::array<uint32_t, 4>> mixedFans = {
      {4, 3, 2, 1}, {4, 2, 1, 1}, {4, 1, 0, 1}, {0, 1, 2, 0}, {0, 2, 3, 0}};
  // Faces of 0, 5 and 4 corners take materials 0, 1, 0. The empty face yields no triangle, though
  // it still takes its material entry. The pentagon fans from corner 4 into three triangles and
  // the quad into two, which makes five.
  for (const std::string& file : {mixed, TextToBinary(mixed, false)}) {
    ASSERT_EQ(0, Import(file));
    s = SubMesh(0);
    EXPECT_EQ(5u, s.vertexCount);
    ASSERT_EQ(mixedFans.size(), s.faces.size());
    for (size_t t = 0; t < mixedFans.size(); ++t) {
      const SMeshFace& f = s.faces[t];
      EXPECT_EQ(mixedFans[t], (std::array<uint32_t, 4>{f.indices[0], f.indices[1], f.indices[2], f.material})) << t;
    }
  }
}

TEST_F(ImportXFileTest, FaceMatchingSplitsPositionsOnlyWhereNormalsDiffer) {
  // A quad whose corners share one normal stays four vertices; with a normal per corner of
  // the second triangle's new corner it grows.
  ASSERT_EQ(0, Import(std::string(kHeader) + Quad("MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; }")));
  EXPECT_EQ(4u, SubMesh(0).vertexCount);
  // Triangle 0 gives positions 0, 1 and 2 normal 0. Triangle 1 wants normal 1 at positions 0, 2
  // and 3. Position 3 is still free and takes it in place, while positions 0 and 2 already hold
  // normal 0, so copies 5 and 6 are added, giving 7 vertices.
  ASSERT_EQ(0, Import(std::string(kHeader) +
                      "Mesh { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 9;9;9;; 2; 3;0,1,2;, 3;0,2,3;; "
                      "MeshNormals { 2; 0;0;1;, 0;1;0;; 2; 3;0,0,0;, 3;1,1,1;; } "
                      "MeshTextureCoords { 5; 0;0;, 1;0;, 1;1;, 0;1;, 0.5;0.5;; } }"));
  SSubMesh s = SubMesh(0);
  // Corners 0 and 2 of the second triangle carry another normal: two new vertices copy them.
  // Vertex 4 is used by no face: it keeps a zero normal.
  EXPECT_EQ(7u, s.vertexCount);
  // The second triangle now names the copies 5 and 6 and the original 3, in corner order.
  EXPECT_EQ(5u, s.faces[1].indices[0]);
  EXPECT_EQ(6u, s.faces[1].indices[1]);
  EXPECT_EQ(3u, s.faces[1].indices[2]);
  // Position, normal and coordinates make a 32-byte stride. The normal sits at byte 12 and the
  // coordinates at byte 24.
  const uint32_t iStride = MeshDataStructSize(s.dataStruct);
  float normal[3], uv[2];
  // Vertex 4's normal sums to 0, as no face reached it.
  std::memcpy(normal, s.vertexData.get() + 4 * iStride + 12, 12);
  EXPECT_EQ(0.0f, normal[0] + normal[1] + normal[2]);
  // Copy 5 repeats position 0 with normal (0,1,0).
  std::memcpy(normal, s.vertexData.get() + 5 * iStride + 12, 12);
  EXPECT_EQ(1.0f, normal[1]);
  // Copy 6 takes its coordinates from position 2, (1,1), along with that position's (1,1,0).
  std::memcpy(uv, s.vertexData.get() + 6 * iStride + 24, 8);
  EXPECT_EQ(1.0f, uv[0]);
  EXPECT_EQ(1.0f, uv[1]);
  EXPECT_EQ(1.0f, PositionOf(s, 6).y);
  // Normals indexed exactly as the positions: nothing splits, an unused vertex loses its normal.
  ASSERT_EQ(0, Import(std::string(kHeader) +
                      "Mesh { 4; 0;0;0;, 1;0;0;, 0;1;0;, 7;7;7;; 1; 3;0,1,2;; "
                      "MeshNormals { 4; 1;0;0;, 0;1;0;, 0;0;1;, 1;1;1;; 1; 3;0,1,2;; } }"));
  s = SubMesh(0);
  ASSERT_EQ(4u, s.vertexCount);
  for (uint32_t v = 0; v < 4; ++v) {
    // The stride is 24 here: position and normal, with no coordinates. Vertices 0 to 2 get unit
    // normals summing to 1, while vertex 3 gets 0 even though the file gives it (1,1,1).
    std::memcpy(normal, s.vertexData.get() + v * 24 + 12, 12);
    EXPECT_EQ(v < 3 ? 1.0f : 0.0f, normal[0] + normal[1] + normal[2]) << v;
  }
  // Indexed as the positions but with a normal more than there are positions: each corner still
  // takes the normal its index names.
  ASSERT_EQ(0, Import(std::string(kHeader) +
                      "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
                      "MeshNormals { 4; 1;0;0;, 0;2;0;, 0;0;3;, 4;4;4;; 1; 3;0,1,2;; } }"));
  s = SubMesh(0);
  ASSERT_EQ(3u, s.vertexCount);
  for (uint32_t v = 0; v < 3; ++v) {
    std::memcpy(normal, s.vertexData.get() + v * 24 + 12, 12);
    EXPECT_EQ(float(v + 1), normal[0] + normal[1] + normal[2]) << v;
  }
}

TEST_F(ImportXFileTest, EqualMaterialsAreSharedAndATextureNameTellsThemApart) {
  // Left open: callers add one material and then "} } }" to close the material list, the mesh and
  // the frame.
  const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; ";
  // The same name, colours and texture in two frames collapse into one global material.
  ASSERT_EQ(0, Import(std::string(kHeader) + "Frame A { " + mesh + Material("M", "a.bmp") + "} } }" + "Frame B { " +
                      mesh + Material("M", "a.bmp") + "} } }"));
  EXPECT_EQ(1u, m_pImporter->GetNumMaterials());
  // Only the texture differs, so there are two materials, and the second mesh's face points at
  // global index 1.
  ASSERT_EQ(0, Import(std::string(kHeader) + "Frame A { " + mesh + Material("M", "a.bmp") + "} } }" + "Frame B { " +
                      mesh + Material("M", "b.bmp") + "} } }"));
  EXPECT_EQ(2u, m_pImporter->GetNumMaterials());
  EXPECT_EQ(1u, SubMesh(1).faces[0].material);
  // A mesh without a material list gets the default material: white, power 20, no texture.
  ASSERT_EQ(0, Import(std::string(kHeader) + Quad("")));
  ASSERT_EQ(1u, m_pImporter->GetNumMaterials());
  const SMaterial m = MaterialAt(0);
  EXPECT_EQ(20.0f, m.specularPower);
  // The default material has no texture, so it gets diffuse mode 0 and no stages.
  EXPECT_EQ(0u, GetSpecField(m.renderSettings, kSpecDiffuseMode));
  EXPECT_EQ(0u, GetSpecField(m.renderSettings, kSpecStageCount));
  // Both triangles of the quad use material 0. This checks the second one.
  EXPECT_EQ(0u, SubMesh(0).faces[1].material);
}

// Exporters name materials as their users do ("01 - Default" becomes 01_-_Default); such a
// material is read where it stands and where a mesh names it by reference.
TEST_F(ImportXFileTest, MaterialsNamedAsExportersNameThemImport) {
  const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; ";
  // The first material sits at file level and frame A names it by reference. Frame B holds a
  // material whose name starts with a digit. The file-level material is read first, so it is index
  // 0.
  ASSERT_EQ(0, Import(std::string(kHeader) + Material("01_-_Default", "", "1;0;0;1;;") + "Frame A { " + mesh +
                      "{ 01_-_Default } } } }\nFrame B { " + mesh + Material("2-Sided", "", "0;1;0;1;;") + "} } }"));
  ASSERT_EQ(2u, m_pImporter->GetNumMaterials());
  EXPECT_EQ("01_-_Default", MaterialAt(0).name);
  EXPECT_EQ(1.0f, MaterialAt(0).diffuse.r);
  EXPECT_EQ("2-Sided", MaterialAt(1).name);
}

TEST_F(ImportXFileTest, TextureNamesChooseCullingAlphaTestAndBlending) {
  // Real files, so the loader can report whether each picture has alpha.
  WriteTga("glass.tga", true);
  WriteTga("opaque.tga", false);
  WriteTga("glass_noxcutout.tga", true);
  struct SCase {
    const char* texture;
    uint32_t cull, alphaTest, alphaRef, blend;
  };
  // Tags in the name come first: the glass_noxcutout case, although 32-bit with alpha, is cut out
  // rather than blended. Without a tag, a picture with alpha turns off culling, alpha-tests at 16
  // and blends. A 24-bit picture, a missing file, and a tag in capitals without the leading
  // underscore all keep the defaults.
  const SCase cases[] = {
      {"wall_noxdecal.bmp", kCullCCW, kAlphaTestGreater, 127, kBlendNone},
      {"glass_noxcutout.tga", kCullNone, kAlphaTestGreater, 127, kBlendNone},
      {"fire_noxadd.bmp", kCullNone, kAlphaTestOff, 0, kBlendAdditive},
      {"light_noxmul2.bmp", kCullNone, kAlphaTestOff, 0, kBlendMultiply2},
      {"shadow_noxmul.bmp", kCullNone, kAlphaTestOff, 0, kBlendMultiply},
      {"glass.tga", kCullNone, kAlphaTestGreater, 16, kBlendAlpha},
      {"opaque.tga", kCullCCW, kAlphaTestOff, 0, kBlendNone},
      {"missing.tga", kCullCCW, kAlphaTestOff, 0, kBlendNone},
      {"NOXADD_upper.bmp", kCullCCW, kAlphaTestOff, 0, kBlendNone},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.texture);
    // Each case re-imports with the same importer, so each material is checked fresh.
    ASSERT_EQ(0, Import(std::string(kHeader) + Quad("MeshMaterialList { 1; 1; 0;; " + Material("M", c.texture) + "}")));
    const SMaterial m = MaterialAt(0);
    // One texture gives one stage, whichever render settings the name picks.
    EXPECT_EQ(1u, GetSpecField(m.renderSettings, kSpecStageCount));
    EXPECT_EQ(c.texture, m.textures[0].fileName);
    // The Texture factory returns nullptr, so only the name is kept.
    EXPECT_EQ(nullptr, m.textures[0].texture);
    // The stage's second field is 2 in every case, whatever the tag.
    EXPECT_EQ(2u, GetSpecField(m.renderSettings, SpecStageSecond(0)));
    EXPECT_EQ(c.cull, GetSpecField(m.renderSettings, kSpecCullMode));
    EXPECT_EQ(c.alphaTest, GetSpecField(m.renderSettings, kSpecAlphaTest));
    EXPECT_EQ(c.alphaRef, GetSpecField(m.renderSettings, kSpecAlphaRef));
    EXPECT_EQ(c.blend, GetSpecField(m.renderSettings, kSpecBlendMode));
  }
}

TEST_F(ImportXFileTest, ColourSettingsFollowTheMaterialsColours) {
  struct SCase {
    const char* colours;  // face colour; power; specular; emissive
    uint32_t diffuseMode, specularMode, powerFlag;
  };
  // The first case is the plain white material, with all modes 0. The second changes only green,
  // and the diffuse mode becomes 1. The third has alpha 0.5, power 0 and a red specular, and gives
  // diffuse mode 2, specular mode 1 and power flag 0.
  const SCase cases[] = {
      {"1;1;1;1;; 20; 0;0;0;; 0;0;0;;", 0, 0, 1},
      {"1;0.5;1;1;; 20; 0;0;0;; 0;0;0;;", 1, 0, 1},
      {"1;1;1;0.5;; 0; 0.5;0;0;; 0;0;0;;", 2, 1, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.colours);
    // The material is written inline without a name, so only its colours can differ.
    ASSERT_EQ(0, Import(std::string(kHeader) + Quad(std::string("MeshMaterialList { 1; 1; 0;; Material { ") + c.colours + " } }")));
    const SMaterial m = MaterialAt(0);
    EXPECT_EQ(c.diffuseMode, GetSpecField(m.renderSettings, kSpecDiffuseMode));
    EXPECT_EQ(c.specularMode, GetSpecField(m.renderSettings, kSpecSpecularMode));
    // Both lighting fields are 1 in all three cases.
    EXPECT_EQ(1u, GetSpecField(m.renderSettings, kSpecLighting));
    EXPECT_EQ(1u, GetSpecField(m.renderSettings, kSpecLightingBeside));
    EXPECT_EQ(c.powerFlag, GetSpecField(m.renderSettings, kSpecSpecularPower));
    // The specular alpha is 0 in every case.
    EXPECT_EQ(0.0f, m.specular.a);
  }
}

TEST_F(ImportXFileTest, WindowsTextureNamesFallBackToTheirBaseName) {
  // "BM" alone is enough: the file only has to exist under that name.
  Write("wood.bmp", "BM");
  // A Windows absolute path and a relative path both fall back to the base name wood.bmp, which is
  // found in the folder. The names WOOD.BMP and wood.bmp are kept as written, with the case
  // unchanged.
  for (const char* sName : {"C:\\models\\tex\\wood.bmp", "..\\tex\\wood.bmp", "WOOD.BMP", "wood.bmp"}) {
    SCOPED_TRACE(sName);
    ASSERT_EQ(0, Import(std::string(kHeader) + Quad("MeshMaterialList { 1; 1; 0;; " + Material("M", sName) + "}")));
    const std::string sExpected = std::string(sName) == "WOOD.BMP" ? "WOOD.BMP" : "wood.bmp";
    EXPECT_EQ(sExpected, MaterialAt(0).textures[0].fileName);
  }
  // A name found as given is kept as given; one found nowhere too.
  ASSERT_EQ(0, Import(std::string(kHeader) + Quad("MeshMaterialList { 1; 1; 0;; " + Material("M", "C:\\gone\\stone.bmp") + "}")));
  EXPECT_EQ("C:\\gone\\stone.bmp", MaterialAt(0).textures[0].fileName);
}

TEST_F(ImportXFileTest, SkinDataIsReadAndBonesMatchTheirFrames) {
  // The quad sits in frame Hip beside frame Knee. The header declares 2 bones, and the two
  // SkinWeights name Hip and Knee, each with its vertices, weights and an identity offset matrix.
  const std::string skinned = std::string(kHeader) +
      "Frame Hip { Frame Knee { } " +
      Quad("VertexDuplicationIndices { 4; 3; 0,1,2,0;; } FaceAdjacency { 3; 7,8,9;; } XSkinMeshHeader { 2; 4; 2; } "
           "SkinWeights { \"Hip\"; 2; 0,1; 0.25,0.75; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } "
           "SkinWeights { \"Knee\"; 1; 3; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }") + " }";
  // Created before both imports, so the warning check below sees the log of both.
  CLogCapture log;
  ASSERT_EQ(0, Import(skinned)) << log.Text();
  EXPECT_EQ(3u, m_pImporter->GetNumNodes());
  // The same file with a bone that names no frame.
  std::string broken = skinned;
  // Six characters cover "Knee" with its quotes, so the bone now names a frame that does not
  // exist.
  broken.replace(broken.find("\"Knee\""), 6, "\"Ankle\"");
  // A bone that matches no frame fails the whole import with code 12, and nothing from the file is
  // kept.
  EXPECT_EQ(12, Import(broken));
  EXPECT_TRUE(log.Has("Warning level 2: Bone without matching frame in X-File"));
  EXPECT_FALSE(m_pImporter->IsImported());
  EXPECT_EQ(0u, m_pImporter->GetNumNodes());
  EXPECT_EQ(0u, m_pImporter->GetNumSubMeshes());
}

// References repeat what they name, and the importer builds a frame, a mesh or a material for
// every repeat, copying its name and data: what references add is bounded, and a file that asks for
// more is refused with a warning. What real files do with references stays well inside the bounds.
TEST_F(ImportXFileTest, WhatReferencesAddIsBounded) {
  // Each " 1;2;3;," is 8 characters, so 90 000 positions come to about 720 KB of text.
  std::string bigMesh = "Mesh Big { 90000;";  // a megabyte of positions
  for (int v = 0; v < 90000; ++v) bigMesh += " 1;2;3;,";
  // The last position's comma becomes the ';' that closes the position list.
  bigMesh.back() = ';';
  bigMesh += " 1; 3;0,1,2;; }";
  const std::string sLongName(1 << 20, 'n');
  // Referenced by its GUID, so that only the object holds the name.
  const std::string sGuid = "<11111111-2222-3333-4444-555555555555>";
  // A frame with a 1 MiB name and a GUID, then frame F, which refers to it 40 times by GUID.
  std::string longNames = std::string(kHeader) + "Frame " + sLongName + " " + sGuid + " { }\nFrame F {";
  for (int r = 0; r < 40; ++r) longNames += " { " + sGuid + " }";
  longNames += " }\n";
  std::string sharedMaterial = std::string(kHeader) + Material("Shared", "", "1;0;0;1;;");
  // 2 000 frames, each with a triangle mesh that refers to the one file-level material: 2 000
  // sub-meshes, 2 001 nodes and one material.
  for (int m = 0; m < 2000; ++m)
    sharedMaterial += "Frame { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Shared } } } }\n";
  // The file-level Wheel counts as a sub-mesh, and so does each of the four references to it: five
  // in all. The four frames plus one node on top make five nodes.
  const std::string placedMesh =
      std::string(kHeader) + "Mesh Wheel { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n" +
      "Frame A { { Wheel } } Frame B { { Wheel } } Frame C { { Wheel } } Frame D { { Wheel } }\n";
  struct SCase {
    const char* what;
    std::string file;
    int32_t result;
    uint32_t nodes, subMeshes, materials;  // when imported
  };
  // By the formula below, doubling 17 times would give 2^18 - 1 = 262 143 frames and is refused,
  // while 13 times stays at 32 753 with the root. The refused cases leave nothing to count, so
  // their counts are 0.
  const SCase cases[] = {
      {"frames doubling 17 times", ReferenceTree(17, 2, "", false), 12, 0, 0, 0},
      {"a mesh doubling 16 times", ReferenceTree(16, 2, TinyMesh(), false), 12, 0, 0, 0},
      {"a megabyte mesh repeated 40 times", ReferenceTree(1, 40, bigMesh, false), 12, 0, 0, 0},
      {"a megabyte name repeated 40 times", longNames, 12, 0, 0, 0},
      // Fk holds 2^(k+1) - 1 frames, 32 752 for k = 0 to 13; the root comes on top.
      {"frames doubling 13 times", ReferenceTree(13, 2, "", false), 0, 32753, 0, 0},
      {"a material shared by 2 000 meshes", sharedMaterial, 0, 2001, 2000, 1},
      {"a mesh placed by 4 frames", placedMesh, 0, 5, 5, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CLogCapture log;
    EXPECT_EQ(c.result, Import(c.file));
    // A refused file must log the warning and leave no nodes, so the counts are not compared.
    if (c.result != 0) {
      EXPECT_TRUE(log.Has("Warning level 2: X-File references repeat more objects or data than an import takes"))
          << log.Text();
      EXPECT_EQ(0u, m_pImporter->GetNumNodes());
      continue;
    }
    EXPECT_EQ(c.nodes, m_pImporter->GetNumNodes());
    EXPECT_EQ(c.subMeshes, m_pImporter->GetNumSubMeshes());
    EXPECT_EQ(c.materials, m_pImporter->GetNumMaterials());
  }
}

// Shapes of file that made a step of the import grow with the square of their size: face matching
// (every normal of a position against the ones before it), the global material list (every
// material against the list) and bone matching (every bone against every frame). Each imports well
// inside a generous bound on CPU time.
TEST_F(ImportXFileTest, FaceMatchingTakesTimeInProportionToTheCorners) {
  // The positions are vertex 0 plus two for each triangle, 2n + 1. Each of the n - 1 later
  // triangles adds a copy of vertex 0, for 3n in total. The last triangle's copy is 2n + 1 + (n -
  // 2) = 3n - 1.
  const uint32_t n = 300000;  // triangles around vertex 0, each with a normal of its own
  // The whole import and its checks must fit in 30 seconds of CPU time.
  EXPECT_WITHIN_CPU_SECONDS(30, {
    EXPECT_EQ(0, Import(NormalsSplittingOneVertex(n)));
    const SSubMesh subMesh = SubMesh(0);
    // Vertex 0 keeps the first normal; each later triangle's corner there is a vertex of its own,
    // numbered after the positions in the order of the triangles.
    EXPECT_EQ(3 * n, subMesh.vertexCount);
    EXPECT_EQ(0u, subMesh.faces[0].indices[0]);
    EXPECT_EQ(2 * n + 1, subMesh.faces[1].indices[0]);
    EXPECT_EQ(3 * n - 1, subMesh.faces[n - 1].indices[0]);
  });
}

TEST_F(ImportXFileTest, TheGlobalMaterialListTakesTimeInProportionToTheMaterials) {
  // Distinct materials are never merged and keep their order, so the last triangle's material is n
  // - 1.
  const uint32_t n = 200000;  // triangles, each with a material of its own
  EXPECT_WITHIN_CPU_SECONDS(30, {
    EXPECT_EQ(0, Import(OneMaterialPerTriangle(n)));
    EXPECT_EQ(n, m_pImporter->GetNumMaterials());
    EXPECT_EQ(n - 1, SubMesh(0).faces[n - 1].material);
  });
}

TEST_F(ImportXFileTest, BoneMatchingTakesTimeInProportionToBonesAndFrames) {
  // 200 000 frames plus one node on top make 200 001. No warning at all means every bone found its
  // frame.
  EXPECT_WITHIN_CPU_SECONDS(30, {
    CLogCapture log;
    EXPECT_EQ(0, Import(BonesMatchingTheLastFrame(65535, 200000)));
    EXPECT_EQ(200001u, m_pImporter->GetNumNodes());
    EXPECT_FALSE(log.Has("Warning")) << log.Text();
  });
}

// Each malformed mesh: its result, the warning it writes, and nothing kept.
TEST_F(ImportXFileTest, MalformedMeshesGiveTheirWarningAndCode) {
  // One material for the quad's single face. Used twice, it makes the duplicate-list case.
  const std::string quadMaterials = "MeshMaterialList { 1; 1; 0;; " + Material("M") + "}";
  // Left open: each case adds its normals and closes the mesh itself.
  const std::string twoTriangles = "Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;; ";
  struct SCase {
    const char* what;
    std::string file;
    int32_t result;
    const char* warning;
  };
  // Index checks look at every corner of every face. Colour index 4 lies past the quad's vertices
  // 0 to 3, normal index 1 lies past a single normal, and a face of two corners still has its
  // index 3 checked against 3 positions. When a face's normal index is bad and a later face is the
  // wrong size, the index error wins because it comes first. A single material reference for two
  // faces is taken with a level-4 warning, and stray objects get level-3 warnings. Both import.
  const SCase cases[] = {
      {"more materials than announced", Quad("MeshMaterialList { 1; 1; 0;; " + Material("M") + Material("N") + "}"), 12,
       "Warning level 2: Incorrect number of materials in X-File mesh"},
      {"fewer materials than announced", Quad("MeshMaterialList { 2; 1; 0;; " + Material("M") + "}"), 12,
       "Warning level 2: Incorrect number of materials in X-File mesh"},
      {"inconsistent normal faces", Quad("MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; }"), 12,
       "Warning level 2: Inconsistent number of normal faces in X-File mesh"},
      {"a normal face of another size", Quad("MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }"), 12,
       "Warning level 2: Mismatch between face and face normal lists in X-File mesh"},
      {"two normal lists", Quad("MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; }"), 12,
       "Warning level 2: Multiple mesh normal definitions in X-File mesh"},
      {"two coordinate lists", Quad("MeshTextureCoords { 4; 0;0;, 0;0;, 0;0;, 0;0;; } MeshTextureCoords { 4; 0;0;, 0;0;, 0;0;, 0;0;; }"), 12,
       "Warning level 2: Multiple texture coordinate definitions in X-File mesh"},
      {"too few coordinates", Quad("MeshTextureCoords { 3; 0;0;, 0;0;, 0;0;; }"), 12,
       "Warning level 2: Inconsistent number of texture coordinates in X-File mesh (or format unsupported)"},
      {"two colour lists", Quad("MeshVertexColors { 1; 0;1;1;1;1;;; } MeshVertexColors { 1; 0;1;1;1;1;;; }"), 12,
       "Warning level 2: Multiple vertex colour definitions in X-File mesh"},
      {"two material lists", Quad(quadMaterials + quadMaterials), 12, "Warning level 2: Multiple material lists in X-File mesh"},
      {"face references of another count", Quad("MeshMaterialList { 1; 2; 0, 0;; " + Material("M") + "}"), 12,
       "Warning level 2: Inconsistent number of face material references in X-File mesh"},
      {"two duplication lists", Quad("VertexDuplicationIndices { 4; 4; 0,1,2,3;; } VertexDuplicationIndices { 4; 4; 0,1,2,3;; }"), 12,
       "Warning level 2: Multiple vertex duplication lists in X-File mesh"},
      {"duplication of another count", Quad("VertexDuplicationIndices { 3; 4; 0,1,2;; }"), 12,
       "Warning level 2: Inconsistent number of vertices in vertex duplication list in X-File mesh"},
      {"two adjacency lists", Quad("FaceAdjacency { 1; 0;; } FaceAdjacency { 1; 0;; }"), 12,
       "Warning level 2: Multiple face adjacency lists in X-File mesh"},
      {"two skin headers", Quad("XSkinMeshHeader { 1; 1; 0; } XSkinMeshHeader { 1; 1; 0; }"), 12,
       "Warning level 2: Multiple skinning definitions in X-File mesh"},
      {"weights without a skin header", Quad("SkinWeights { \"Quad\"; 0;;; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }"), 12,
       "Warning level 2: Incorrect number of bones, or bones without skinning definition in X-File mesh"},
      {"fewer weights than bones", Quad("XSkinMeshHeader { 1; 1; 2; } SkinWeights { \"Quad\"; 0;;; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }"), 12,
       "Warning level 2: Incorrect number of bones in X-File mesh"},
      {"a vertex colour beyond the vertices", Quad("MeshVertexColors { 1; 4; 1;1;1;1;;; }"), 12,
       "Warning level 2: Error parsing data objects in X-File"},
      {"a normal index beyond the normals", Quad("MeshNormals { 1; 0;0;1;; 1; 4;0,0,1,0;; }"), 12,
       "Warning level 2: Error parsing data objects in X-File"},
      {"normal faces as the faces, with fewer normals than positions", Quad("MeshNormals { 2; 0;0;1;, 0;1;0;; 1; 4;0,1,2,3;; }"), 12,
       "Warning level 2: Error parsing data objects in X-File"},
      // The first fault in face order is the one reported.
      {"a normal index beyond the normals before a normal face of another size",
       twoTriangles + "MeshNormals { 1; 0;0;1;; 2; 3;0,1,0;, 4;0,0,0,0;; } }", 12,
       "Warning level 2: Error parsing data objects in X-File"},
      {"a normal face of another size after good ones", twoTriangles + "MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 4;0,0,0,0;; } }", 12,
       "Warning level 2: Mismatch between face and face normal lists in X-File mesh"},
      {"a face index beyond the vertices", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }", 12,
       "Warning level 2: Error parsing data objects in X-File"},
      {"a face index beyond the vertices in a face of five corners",
       "Mesh { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 0;2;0;; 2; 3;0,1,2;, 5;0,1,2,3,5;; }", 12,
       "Warning level 2: Error parsing data objects in X-File"},
      {"a face index beyond the vertices in a face of two corners", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;, 2;0,3;; }", 12,
       "Warning level 2: Error parsing data objects in X-File"},
      {"a material index beyond the materials", Quad("MeshMaterialList { 1; 1; 1;; " + Material("M") + "}"), 12,
       "Warning level 2: Error parsing data objects in X-File"},
      {"a single reference for several faces",
       "Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;; MeshMaterialList { 1; 1; 0;; " + Material("M") + "} }",
       0, "Warning level 4: Non-standard single material reference in X-File mesh"},
      {"an unexpected object in a mesh", Quad("Frame Odd { }"), 0, "Warning level 3: Unexpected data object type in X-File mesh"},
      {"an unexpected object in a material list", Quad("MeshMaterialList { 1; 1; 0;; Frame Odd { } " + Material("M") + "}"), 0,
       "Warning level 3: Unexpected data object type in X-File material list"},
      {"an unexpected object in a material", Quad("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 20; 0;0;0;; 0;0;0;; Frame Odd { } } }"), 0,
       "Warning level 3: Unexpected data object type in X-File material"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CLogCapture log;
    EXPECT_EQ(c.result, Import(std::string(kHeader) + c.file));
    EXPECT_TRUE(log.Has(c.warning)) << log.Text();
    // One fault, one warning: the readers stop at the first.
    EXPECT_EQ(log.Text().find("Warning"), log.Text().rfind("Warning")) << log.Text();
    // Only the non-fatal cases, with result 0, leave an import behind.
    EXPECT_EQ(c.result == 0, m_pImporter->IsImported());
    if (c.result != 0) {
      EXPECT_EQ(0u, m_pImporter->GetNumNodes());
      EXPECT_EQ(0u, m_pImporter->GetNumSubMeshes());
      EXPECT_EQ(0u, m_pImporter->GetNumMaterials());
    }
  }
}

// Damaged and hostile files: a code and a warning, never a crash.
TEST_F(ImportXFileTest, DamagedFilesGiveACodeAndAWarning) {
  const std::string model = ReadFixture("model.x");
  // Lowering the byte at index 20 by one gives the "a block inflating beyond its size" case below,
  // which is refused with code 3.
  std::string overBlock = Compress(model, 256);
  overBlock[20] = char(overBlock[20] - 1);
  std::string deep = kHeader;
  // 5 000 frames opened and none closed.
  for (int i = 0; i < 5000; ++i) deep += "Frame {";
  struct SCase {
    const char* what;
    std::string file;
    int32_t result;
    const char* warning;
  };
  // Code 33 means the file is not an X file, code 3 means no enumerator could be made for it, and
  // code 12 covers parse failures, including dangling and cyclic references and deep nesting.
  const SCase cases[] = {
      {"an empty file", "", 33, "File is not an X-File"},
      {"not an X file", "BM this is a picture", 33, "File is not an X-File"},
      {"a truncated header", "xof 03", 3, "Error creating enumerator for X-File"},
      {"an unknown format", "xof 0302zip 0032", 3, "Error creating enumerator for X-File"},
      {"garbage after the header", "xof 0302txt 0032 @@@@", 12, "Error parsing data objects in X-File"},
      {"a truncated text file", model.substr(0, model.size() / 2), 12, "Error parsing data objects in X-File"},
      {"a truncated binary file", TextToBinary(model, false).substr(0, 900), 12, "Error parsing data objects in X-File"},
      {"counts larger than the data", std::string(kHeader) + "Mesh { 100; 0;0;0;; 0;; }", 12, "Error parsing data objects in X-File"},
      {"a dangling reference", std::string(kHeader) + Quad("MeshMaterialList { 1; 1; 0;; { Nowhere } }"), 12,
       "Error parsing data objects in X-File"},
      {"cyclic references", std::string(kHeader) + "Frame A { Frame B { { A } } }", 12, "Error parsing data objects in X-File"},
      {"deep nesting", deep, 12, "Error parsing data objects in X-File"},
      {"a block inflating beyond its size", overBlock, 3, "Error creating enumerator for X-File"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CLogCapture log;
    EXPECT_EQ(c.result, Import(c.file));
    EXPECT_TRUE(log.Has(c.warning)) << log.Text();
    EXPECT_FALSE(m_pImporter->IsImported());
    EXPECT_EQ(0u, m_pImporter->GetNumNodes());
  }
  // A path with no file behind it gets the same 33 as a file that is not an X file.
  EXPECT_EQ(33, m_pImporter->ImportFile((m_Folder / "absent.x").string()));
  // An empty path is not an X file.
  EXPECT_FALSE(CImportXFile::IsXFile(""));
}

// The component's failures reach the importer's codes and messages.
TEST_F(ImportXFileTest, FileComponentFailuresMapToCodesWarningsAndFatalErrors) {
  // Written once. Each case imports the same path, with one component call made to fail.
  const std::string path = Write("model.x", ReadFixture("model.x"));
  using xfilesim::ECall;
  struct SCase {
    ECall call;
    HRESULT code;
    int skip;
    int32_t result;
    const char* warning;
  };
  // In the three RegisterTemplates cases, skip 0, 1 and 2 reach the RM, skinning and extension
  // templates in turn. The extension case yields 12 where the other two yield 3. Cases with an
  // empty warning check only the code.
  const SCase cases[] = {
      {ECall::kD3DXFileCreate, E_OUTOFMEMORY, 0, 22, ""},
      {ECall::kD3DXFileCreate, E_FAIL, 0, 3, ""},
      {ECall::kRegisterTemplates, E_FAIL, 0, 3, "Warning level 1: Error registering RM templates for X-File"},
      {ECall::kRegisterTemplates, E_FAIL, 1, 3, "Warning level 1: Error registering skinning templates for X-File"},
      {ECall::kRegisterTemplates, E_FAIL, 2, 12, "Warning level 1: Error registering extension templates for X-File"},
      {ECall::kCreateEnumObject, D3DXFERR_PARSEERROR, 0, 12, ""},
      {ECall::kCreateEnumObject, D3DXFERR_FILENOTFOUND, 0, 3, "Warning level 1: Error creating enumerator for X-File"},
      {ECall::kGetChildren, E_FAIL, 0, 12, "Warning level 2: Error parsing data objects in X-File"},
      {ECall::kGetChildren, E_FAIL, 3, 12, "Warning level 2: Error parsing data objects in X-File"},
      {ECall::kGetChild, E_FAIL, 2, 12, "Warning level 2: Error parsing data objects in X-File"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.call) << " skip " << c.skip);
    CLogCapture log;
    // Sets up the failure for the next matching call. It is cleared after each case, so each case
    // sees exactly one failure.
    xfilesim::FailNext(c.call, c.code, c.skip);
    EXPECT_EQ(c.result, m_pImporter->ImportFile(path));
    EXPECT_TRUE(log.Has(c.warning)) << log.Text();
    EXPECT_EQ(0u, m_pImporter->GetNumNodes());
    xfilesim::ClearFaults();
  }
  struct SFatal {
    ECall call;
    HRESULT code;
    const char* message;
  };
  // These codes end the import with a fatal error carrying the message, instead of a result code.
  const SFatal fatals[] = {
      {ECall::kD3DXFileCreate, E_POINTER, "Invalid parameter to D3DXFileCreate"},
      {ECall::kRegisterTemplates, D3DXFERR_BADVALUE, "Invalid parameter to RegisterTemplates"},
      {ECall::kCreateEnumObject, D3DXFERR_BADVALUE, "Invalid parameter to CreateEnumObject"},
      {ECall::kGetChild, D3DXFERR_NOMOREOBJECTS, "Invalid child ID"},
      {ECall::kGetType, E_FAIL, "Failure getting X-File GUID"},
      {ECall::kGetName, E_FAIL, "Failure getting X-File name"},
      {ECall::kLock, E_FAIL, "Unexpected failure in Lock"},
  };
  for (const SFatal& f : fatals) {
    SCOPED_TRACE(f.message);
    xfilesim::FailNext(f.call, f.code);
    EXPECT_FATAL(m_pImporter->ImportFile(path), f.message);
    // Cleared before the next case whether or not the fatal check passed, and a fatal import
    // leaves nothing imported.
    xfilesim::ClearFaults();
    EXPECT_FALSE(m_pImporter->IsImported());
  }
  // And it imports again afterwards.
  EXPECT_EQ(0, m_pImporter->ImportFile(path));
}
