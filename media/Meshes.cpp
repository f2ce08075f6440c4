#include "Meshes.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

const float kPi = 3.14159265f;
const SColour kWhite{1, 1, 1, 1};

SMaterial Textured(const std::string& sName, const std::string& sTexture) {
  SMaterial material;
  material.sName = sName;
  material.sTexture = sTexture;
  return material;
}

// Untextured: the vertex colours give the colour.
SMaterial Painted(const std::string& sName) {
  SMaterial material;
  material.sName = sName;
  return material;
}

// An ellipsoid, or the part of it from the top down to fLastTheta (pi for the whole).
// Texture coordinates wrap round it (u) and run from top to bottom (v); with bTopProjected they
// are laid over it from above instead, the picture's circle on the widest ring.
void AddEllipsoid(CMeshBuilder& mesh, const SVec3& centre, const SVec3& radii, int iSlices, int iStacks,
                  int iMaterial, float fLastTheta = kPi, bool bTopProjected = false,
                  const SColour& colour = kWhite) {
  std::vector<std::vector<int>> rows;
  for (int i = 0; i <= iStacks; ++i) {
    const float fTheta = fLastTheta * i / iStacks;
    std::vector<int> row;
    for (int j = 0; j <= iSlices; ++j) {
      const float fPhi = 2 * kPi * j / iSlices;
      const SVec3 unit{std::sin(fTheta) * std::sin(fPhi), std::cos(fTheta), std::sin(fTheta) * std::cos(fPhi)};
      const SVec3 position{centre.x + radii.x * unit.x, centre.y + radii.y * unit.y, centre.z + radii.z * unit.z};
      const SVec3 normal{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z};
      SVec2 uv{static_cast<float>(j) / iSlices, static_cast<float>(i) / iStacks};
      if (bTopProjected) {
        const float fReach = std::min(1.0f, std::sin(fTheta) / std::max(std::sin(std::min(fLastTheta, kPi / 2)), 0.01f));
        uv = SVec2{0.5f + 0.49f * fReach * std::sin(fPhi), 0.5f + 0.49f * fReach * std::cos(fPhi)};
      }
      row.push_back(mesh.AddVertex(position, normal, uv, colour));
    }
    rows.push_back(row);
  }
  for (int i = 0; i < iStacks; ++i) {
    for (int j = 0; j < iSlices; ++j) {
      const int a = rows[i][j], b = rows[i][j + 1], c = rows[i + 1][j + 1], d = rows[i + 1][j];
      if (i == 0) mesh.AddTriangle(a, c, d, iMaterial);  // the top ring meets in one point
      else if (i == iStacks - 1 && fLastTheta >= kPi) mesh.AddTriangle(a, b, c, iMaterial);
      else mesh.AddQuad(a, b, c, d, iMaterial);
    }
  }
}

// An upright cylinder from fBottom to fTop, with a flat top when asked.
void AddCylinder(CMeshBuilder& mesh, float fX, float fZ, float fRadius, float fBottom, float fTop, int iSlices,
                 int iMaterial, bool bTop, const SColour& colour = kWhite) {
  std::vector<int> upper, lower;
  for (int j = 0; j <= iSlices; ++j) {
    const float fPhi = 2 * kPi * j / iSlices;
    const SVec3 out{std::sin(fPhi), 0, std::cos(fPhi)};
    const float u = static_cast<float>(j) / iSlices;
    upper.push_back(mesh.AddVertex({fX + fRadius * out.x, fTop, fZ + fRadius * out.z}, out, {u, 0}, colour));
    lower.push_back(mesh.AddVertex({fX + fRadius * out.x, fBottom, fZ + fRadius * out.z}, out, {u, 1}, colour));
  }
  for (int j = 0; j < iSlices; ++j) mesh.AddQuad(upper[j], upper[j + 1], lower[j + 1], lower[j], iMaterial);
  if (!bTop) return;
  const int iCentre = mesh.AddVertex({fX, fTop, fZ}, {0, 1, 0}, {0.5f, 0.5f}, colour);
  std::vector<int> rim;
  for (int j = 0; j <= iSlices; ++j) {
    const float fPhi = 2 * kPi * j / iSlices;
    rim.push_back(mesh.AddVertex({fX + fRadius * std::sin(fPhi), fTop, fZ + fRadius * std::cos(fPhi)}, {0, 1, 0},
                                 {0.5f + 0.5f * std::sin(fPhi), 0.5f + 0.5f * std::cos(fPhi)}, colour));
  }
  for (int j = 0; j < iSlices; ++j) mesh.AddTriangle(iCentre, rim[j], rim[j + 1], iMaterial);
}

// A ring lying flat, its colour alternating between two paints round it.
void AddTorus(CMeshBuilder& mesh, float fY, float fRing, float fTube, int iSlices, int iSides, int iMaterial,
              const SColour& first, const SColour& second) {
  std::vector<std::vector<int>> rings;
  for (int j = 0; j <= iSlices; ++j) {
    const float fPhi = 2 * kPi * j / iSlices;
    const SColour& colour = (j * 8 / iSlices) % 2 ? second : first;
    std::vector<int> ring;
    for (int i = 0; i <= iSides; ++i) {
      const float fTheta = 2 * kPi * i / iSides;
      const SVec3 out{std::sin(fPhi) * std::cos(fTheta), std::sin(fTheta), std::cos(fPhi) * std::cos(fTheta)};
      const SVec3 centre{fRing * std::sin(fPhi), fY, fRing * std::cos(fPhi)};
      ring.push_back(mesh.AddVertex(centre + out * fTube, out,
                                    {static_cast<float>(j) / iSlices, static_cast<float>(i) / iSides}, colour));
    }
    rings.push_back(ring);
  }
  for (int j = 0; j < iSlices; ++j) {
    for (int i = 0; i < iSides; ++i) {
      mesh.AddQuad(rings[j][i], rings[j + 1][i], rings[j + 1][i + 1], rings[j][i + 1], iMaterial);
    }
  }
}

// An axis-aligned box, each face with the whole picture on it.
void AddBox(CMeshBuilder& mesh, const SVec3& low, const SVec3& high, int iMaterial, const SColour& colour = kWhite) {
  const SVec3 corners[8] = {
      {low.x, low.y, low.z},  {high.x, low.y, low.z},  {high.x, high.y, low.z},  {low.x, high.y, low.z},
      {low.x, low.y, high.z}, {high.x, low.y, high.z}, {high.x, high.y, high.z}, {low.x, high.y, high.z},
  };
  // Each face: its four corners going round, top-left first as seen from outside, and its normal.
  struct SFace {
    int c[4];
    SVec3 normal;
  };
  const SFace faces[6] = {
      {{3, 2, 1, 0}, {0, 0, -1}}, {{6, 7, 4, 5}, {0, 0, 1}}, {{7, 3, 0, 4}, {-1, 0, 0}},
      {{2, 6, 5, 1}, {1, 0, 0}},  {{7, 6, 2, 3}, {0, 1, 0}}, {{0, 1, 5, 4}, {0, -1, 0}},
  };
  const SVec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const SFace& face : faces) {
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = mesh.AddVertex(corners[face.c[k]], face.normal, uvs[k], colour);
    mesh.AddQuad(v[0], v[1], v[2], v[3], iMaterial);
  }
}

// A flat quad on the ground (y = 0), facing up, with the part of the picture given.
void AddGroundQuad(CMeshBuilder& mesh, float x0, float z0, float x1, float z1, const SVec2& uv0, const SVec2& uv1,
                   int iMaterial) {
  const SVec3 up{0, 1, 0};
  const int a = mesh.AddVertex({x0, 0, z1}, up, {uv0.u, uv0.v});
  const int b = mesh.AddVertex({x1, 0, z1}, up, {uv1.u, uv0.v});
  const int c = mesh.AddVertex({x1, 0, z0}, up, {uv1.u, uv1.v});
  const int d = mesh.AddVertex({x0, 0, z0}, up, {uv0.u, uv1.v});
  mesh.AddQuad(a, b, c, d, iMaterial);
}

// --- the meshes ----------------------------------------------------------------------------------------

// The play field in lawn cells (two by two to a picture), the rest of the ground in grass out to
// the sky. Pictures are never repeated by coordinates beyond 0 to 1, since the engine may pack
// several textures into one surface: every tile has its own four vertices.
CXFile Ground() {
  CXFile file;
  const int iCells = file.AddMaterial(Textured("FieldCells", "field.jpg"));
  const int iGrass = file.AddMaterial(Textured("Grass", "grass.jpg"), true);

  // The field: x -100..100, z -100..300, in 20-unit tiles whose edges follow the grid's cells
  // (cells run from x = -80 to 80 and from z = 5 to 205).
  CMeshBuilder field("FieldMesh");
  const int iFieldCells = field.UseMaterial(iCells);
  const int iFieldGrass = field.UseMaterial(iGrass);
  const float kTile = 20.0f;
  for (float x0 = -100.0f; x0 < 100.0f; x0 += kTile) {
    for (float fEdge = -95.0f - kTile; fEdge < 300.0f; fEdge += kTile) {
      const float z0 = std::max(fEdge, -100.0f), z1 = std::min(fEdge + kTile, 300.0f);
      if (z1 <= z0) continue;
      const bool bCell = x0 >= -80.0f && x0 + kTile <= 80.0f && z0 >= 5.0f && z1 <= 205.0f;
      const SVec2 uv0{0.0f, (fEdge + kTile - z1) / kTile}, uv1{1.0f, (fEdge + kTile - z0) / kTile};
      AddGroundQuad(field, x0, z0, x0 + kTile, z1, uv0, uv1, bCell ? iFieldCells : iFieldGrass);
    }
  }

  CMeshBuilder meadow("MeadowMesh");
  const int iMeadowGrass = meadow.UseMaterial(iGrass);
  // Tiles of 200 from -2900 to 2900, just inside the sky; their edges meet the field's.
  for (int ix = 0; ix < 29; ++ix) {
    for (int iz = 0; iz < 29; ++iz) {
      const float x0 = -2900.0f + 200.0f * ix, z0 = -2900.0f + 200.0f * iz;
      if (x0 == -100.0f && (z0 == -100.0f || z0 == 100.0f)) continue;  // the field is there
      AddGroundQuad(meadow, x0, z0, x0 + 200.0f, z0 + 200.0f, {0, 0}, {1, 1}, iMeadowGrass);
    }
  }

  SFrame root{"Ground", Identity(), {}, {}};
  root.children.push_back(SFrame{"Field", Identity(), {field}, {}});
  root.children.push_back(SFrame{"Meadow", Identity(), {meadow}, {}});
  file.Frames().push_back(root);
  return file;
}

// A box 6000 across around the camera, seen from inside. It stands at y = -1000, so the
// ground (y = 0) lies 1000 above its middle; the side picture puts the horizon there and gives
// the few degrees above it most of its height.
CXFile Skybox() {
  CXFile file;
  const int iSide = file.AddMaterial(Textured("SkySide", "skybox_side.jpg"));
  const int iTop = file.AddMaterial(Textured("SkyTop", "skybox_top.jpg"));
  const int iBottom = file.AddMaterial(Textured("SkyBottom", "skybox_bottom.jpg"));
  CMeshBuilder mesh("SkyMesh");
  mesh.SetWriteNormals(false);  // unlit: the sky gives its own light
  const int mSide = mesh.UseMaterial(iSide), mTop = mesh.UseMaterial(iTop), mBottom = mesh.UseMaterial(iBottom);
  const float H = 3000.0f;
  // Heights of the band edges (local) and where they fall in the picture.
  const float afY[4] = {H, 1500.0f, 1000.0f, -H};
  const float afV[4] = {0.0f, 0.45f, 0.85f, 1.0f};
  const SVec3 none{0, 0, 0};
  // Each wall: a corner at its left end and its right end as seen from inside, and the way in.
  struct SWall {
    float x0, z0, x1, z1;
    SVec3 inward;
  };
  const SWall walls[4] = {
      {-H, H, H, H, {0, 0, -1}},    // ahead (+z)
      {H, H, H, -H, {-1, 0, 0}},    // right (+x)
      {H, -H, -H, -H, {0, 0, 1}},   // behind
      {-H, -H, -H, H, {1, 0, 0}},   // left
  };
  for (const SWall& wall : walls) {
    for (int band = 0; band < 3; ++band) {
      const int a = mesh.AddVertex({wall.x0, afY[band], wall.z0}, none, {0, afV[band]});
      const int b = mesh.AddVertex({wall.x1, afY[band], wall.z1}, none, {1, afV[band]});
      const int c = mesh.AddVertex({wall.x1, afY[band + 1], wall.z1}, none, {1, afV[band + 1]});
      const int d = mesh.AddVertex({wall.x0, afY[band + 1], wall.z0}, none, {0, afV[band + 1]});
      mesh.AddQuad(a, b, c, d, mSide, wall.inward);
    }
  }
  {
    const int a = mesh.AddVertex({-H, H, -H}, none, {0, 1});
    const int b = mesh.AddVertex({H, H, -H}, none, {1, 1});
    const int c = mesh.AddVertex({H, H, H}, none, {1, 0});
    const int d = mesh.AddVertex({-H, H, H}, none, {0, 0});
    mesh.AddQuad(a, b, c, d, mTop, {0, -1, 0});
  }
  {
    const int a = mesh.AddVertex({-H, -H, -H}, none, {0, 0});
    const int b = mesh.AddVertex({H, -H, -H}, none, {1, 0});
    const int c = mesh.AddVertex({H, -H, H}, none, {1, 1});
    const int d = mesh.AddVertex({-H, -H, H}, none, {0, 1});
    mesh.AddQuad(a, b, c, d, mBottom, {0, 1, 0});
  }
  file.Frames().push_back(SFrame{"Sky", Identity(), {mesh}, {}});
  return file;
}

// A glass marble of radius 2 resting on the ground when placed at y = 2.
CXFile Marble() {
  CXFile file;
  SMaterial glass = Textured("Glass", "glass_blue.jpg");
  glass.specular = {1, 1, 1};
  glass.fPower = 40.0f;
  const int iGlass = file.AddMaterial(glass);
  CMeshBuilder mesh("MarbleMesh");
  AddEllipsoid(mesh, {0, 0, 0}, {2, 2, 2}, 20, 14, mesh.UseMaterial(iGlass));
  file.Frames().push_back(SFrame{"Marble", Identity(), {mesh}, {}});
  return file;
}

// The launcher, placed at y = 2 under the marble: a steel plinth and a painted ring the marble
// sits in.
CXFile Launcher() {
  CXFile file;
  const int iMetal = file.AddMaterial(Textured("Steel", "launcher_metal.jpg"));
  const int iPaint = file.AddMaterial(Painted("StripePaint"));
  CMeshBuilder base("PlinthMesh");
  const int mMetal = base.UseMaterial(iMetal);
  AddCylinder(base, 0, 0, 4.6f, 0.0f, 0.8f, 24, mMetal, true);
  AddCylinder(base, 0, 0, 3.6f, 0.8f, 1.1f, 24, mMetal, true);
  CMeshBuilder ring("RingMesh");
  ring.SetWriteColours(true);
  AddTorus(ring, 0.0f, 2.7f, 0.45f, 32, 8, ring.UseMaterial(iPaint), {1.0f, 0.80f, 0.10f, 1}, {0.12f, 0.12f, 0.12f, 1});

  SFrame root{"Launcher", Identity(), {}, {}};
  root.children.push_back(SFrame{"Plinth", Translation(0, -2.0f, 0), {base}, {}});
  root.children.push_back(SFrame{"Ring", Translation(0, -0.5f, 0), {ring}, {}});
  file.Frames().push_back(root);
  return file;
}

// The aim arrow: flat on the ground, pointing along +z. The game hangs it 10 behind the
// launcher, so the arrow itself starts 16 further on, in front of the marble.
CXFile Arrow() {
  CXFile file;
  const int iPaint = file.AddMaterial(Painted("ArrowPaint"));
  CMeshBuilder mesh("ArrowMesh");
  mesh.SetWriteColours(true);
  const int m = mesh.UseMaterial(iPaint);
  const SColour tail{1.0f, 0.45f, 0.05f, 1}, head{1.0f, 0.95f, 0.20f, 1};
  // The outline, going round: shaft then head.
  const SVec2 outline[7] = {{-0.6f, 0}, {0.6f, 0}, {0.6f, 10}, {2.2f, 10}, {0, 15}, {-2.2f, 10}, {-0.6f, 10}};
  const float fThick = 0.3f;
  auto colourAt = [&](float z) {
    const float t = z / 15.0f;
    return SColour{tail.r + (head.r - tail.r) * t, tail.g + (head.g - tail.g) * t, tail.b + (head.b - tail.b) * t, 1};
  };
  int top[7];
  for (int i = 0; i < 7; ++i) {
    top[i] = mesh.AddVertex({outline[i].u, fThick, outline[i].v}, {0, 1, 0},
                            {outline[i].u / 4.4f + 0.5f, 1.0f - outline[i].v / 15.0f}, colourAt(outline[i].v));
  }
  mesh.AddQuad(top[0], top[1], top[2], top[6], m);
  mesh.AddTriangle(top[3], top[4], top[5], m);
  // Rims round the edge, so the arrow has a little thickness when seen low.
  for (int i = 0; i < 7; ++i) {
    const SVec2& p = outline[i];
    const SVec2& q = outline[(i + 1) % 7];
    const SVec3 out = Normalised(SVec3{q.v - p.v, 0, -(q.u - p.u)});
    const int a = mesh.AddVertex({p.u, fThick, p.v}, out, {0, 0}, colourAt(p.v));
    const int b = mesh.AddVertex({q.u, fThick, q.v}, out, {1, 0}, colourAt(q.v));
    const int c = mesh.AddVertex({q.u, 0, q.v}, out, {1, 1}, colourAt(q.v));
    const int d = mesh.AddVertex({p.u, 0, p.v}, out, {0, 1}, colourAt(p.v));
    mesh.AddQuad(a, b, c, d, m);
  }
  file.Frames().push_back(SFrame{"Arrow", Translation(0, -1.8f, 16.0f), {mesh}, {}});
  return file;
}

// A bush of unit size (the game scales it 30 to 50 times): three crossed cards of leaves,
// drawn from both sides, the transparent texels cut away.
CXFile Bush() {
  CXFile file;
  const int iLeaves = file.AddMaterial(Textured("Leaves", "bush_noxcutout.png"));
  CMeshBuilder mesh("LeavesMesh");
  const int m = mesh.UseMaterial(iLeaves);
  for (int k = 0; k < 3; ++k) {
    const float fAngle = kPi * k / 3.0f;
    const float dx = 0.5f * std::cos(fAngle), dz = 0.5f * std::sin(fAngle);
    const SVec3 up{0, 1, 0};  // lit as from above on both sides
    const int a = mesh.AddVertex({-dx, 0.85f, -dz}, up, {0, 0});
    const int b = mesh.AddVertex({dx, 0.85f, dz}, up, {1, 0});
    const int c = mesh.AddVertex({dx, 0.0f, dz}, up, {1, 1});
    const int d = mesh.AddVertex({-dx, 0.0f, -dz}, up, {0, 1});
    mesh.AddQuad(a, b, c, d, m, {-std::sin(fAngle), 0, std::cos(fAngle)});
  }
  file.Frames().push_back(SFrame{"Bush", Identity(), {mesh}, {}});
  return file;
}

// A toadstool 7.5 high: a domed cap (the skin, laid on from above) on a pale stalk, the gills
// under the cap in the stalk's colour. Placed at y = -8 it is just out of sight.
CXFile Mushroom() {
  CXFile file;
  file.SetWriteTemplates(true);
  const int iCap = file.AddMaterial(Textured("Cap", "mushroom.png"));
  const int iStalk = file.AddMaterial(Textured("Stalk", "mushroom_stalk.png"));
  CMeshBuilder mesh("MushroomMesh");
  const int mCap = mesh.UseMaterial(iCap), mStalk = mesh.UseMaterial(iStalk);
  const float fCapBase = 4.3f;
  AddEllipsoid(mesh, {0, fCapBase, 0}, {5.0f, 3.2f, 5.0f}, 24, 8, mCap, kPi * 0.55f, true);
  // The underside: a ring from the rim in to the stalk, facing down.
  const float fRimTheta = kPi * 0.55f;
  const float fRimRadius = 5.0f * std::sin(fRimTheta), fRimY = fCapBase + 3.2f * std::cos(fRimTheta);
  std::vector<int> outer, inner;
  for (int j = 0; j <= 24; ++j) {
    const float fPhi = 2 * kPi * j / 24;
    const float s = std::sin(fPhi), c = std::cos(fPhi);
    outer.push_back(mesh.AddVertex({fRimRadius * s, fRimY, fRimRadius * c}, {0, -1, 0}, {j / 24.0f, 0}));
    inner.push_back(mesh.AddVertex({1.6f * s, fCapBase + 0.4f, 1.6f * c}, {0, -1, 0}, {j / 24.0f, 1}));
  }
  for (int j = 0; j < 24; ++j) mesh.AddQuad(outer[j], outer[j + 1], inner[j + 1], inner[j], mStalk);
  AddCylinder(mesh, 0, 0, 1.8f, 0.0f, fCapBase + 0.4f, 16, mStalk, false);
  file.Frames().push_back(SFrame{"Mushroom", Identity(), {mesh}, {}});
  return file;
}

// A worm segment: a round body of about 9.4 across, so neighbours 10 apart nearly touch, with
// eyes towards the player and feet. Placed at y = 10 it stands on the ground.
CXFile Segment() {
  CXFile file;
  file.SetWriteTemplates(true);
  const int iSkin = file.AddMaterial(Textured("Skin", "wormskin.jpg"));
  const int iDetail = file.AddMaterial(Painted("Detail"));
  CMeshBuilder body("BodyMesh");
  AddEllipsoid(body, {0, 0, 0}, {4.7f, 4.3f, 4.7f}, 24, 16, body.UseMaterial(iSkin));

  CMeshBuilder details("DetailMesh");
  details.SetWriteColours(true);
  const int m = details.UseMaterial(iDetail);
  const SColour eyeWhite{0.97f, 0.97f, 0.92f, 1}, pupil{0.05f, 0.05f, 0.08f, 1}, foot{0.32f, 0.20f, 0.10f, 1};
  for (int side = -1; side <= 1; side += 2) {
    AddEllipsoid(details, {side * 1.7f, 1.9f, -3.6f}, {1.2f, 1.3f, 0.9f}, 12, 8, m, kPi, false, eyeWhite);
    AddEllipsoid(details, {side * 1.8f, 1.8f, -4.45f}, {0.55f, 0.6f, 0.25f}, 10, 6, m, kPi, false, pupil);
    for (int front = -1; front <= 1; front += 2) {
      AddEllipsoid(details, {side * 3.0f, -3.8f, front * 2.0f}, {1.3f, 0.7f, 1.6f}, 10, 6, m, kPi, false, foot);
    }
  }

  SFrame root{"Segment", Translation(0, -5.4f, 0), {}, {}};
  root.children.push_back(SFrame{"Body", Identity(), {body}, {}});
  root.children.push_back(SFrame{"Face", Identity(), {details}, {}});
  file.Frames().push_back(root);
  return file;
}

// One length of the side wall: a panel 17 long (z 0.5 to 17.5, so the barriers placed 18
// apart leave a small gap) and 6 high, between two steel posts.
CXFile Barrier() {
  CXFile file;
  const int iPanel = file.AddMaterial(Textured("Panel", "barrier1a.bmp"));
  const int iPost = file.AddMaterial(Textured("Post", "launcher_metal.jpg"));
  CMeshBuilder mesh("BarrierMesh");
  const int mPanel = mesh.UseMaterial(iPanel), mPost = mesh.UseMaterial(iPost);
  AddBox(mesh, {-0.8f, 0.0f, 1.2f}, {0.8f, 6.0f, 16.8f}, mPanel);
  AddCylinder(mesh, 0, 1.2f, 1.1f, 0.0f, 7.0f, 12, mPost, true);
  AddCylinder(mesh, 0, 16.8f, 1.1f, 0.0f, 7.0f, 12, mPost, true);
  file.Frames().push_back(SFrame{"Barrier", Identity(), {mesh}, {}});
  return file;
}

} // namespace

std::vector<SNamedMesh> MakeMeshes() {
  std::vector<SNamedMesh> meshes;
  meshes.push_back(SNamedMesh{"Ground.x", Ground()});
  meshes.push_back(SNamedMesh{"Skybox_SciFi.x", Skybox()});
  meshes.push_back(SNamedMesh{"Marble.x", Marble()});
  meshes.push_back(SNamedMesh{"Dummy.x", Launcher()});
  meshes.push_back(SNamedMesh{"Arrow.x", Arrow()});
  meshes.push_back(SNamedMesh{"Bush.x", Bush()});
  meshes.push_back(SNamedMesh{"Mushroom.x", Mushroom()});
  meshes.push_back(SNamedMesh{"Segment.x", Segment()});
  meshes.push_back(SNamedMesh{"Barrier.x", Barrier()});
  return meshes;
}

} // namespace media
