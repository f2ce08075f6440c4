// Meshes through the engine against peers, in one run: a textured grid of 100 000 triangles with
// normals, as a text and as a binary X file,
//   - imported by the mesh manager (X import, face blocks, textures, sub-buffers and buckets)
//     and by assimp (raw import without post-processing);
//   - allocated (device buffers made and filled) and, as the peer, the same vertex and index
//     bytes given to raw OpenGL buffers;
//   - drawn as 200 instances through the scene manager and the render buckets (one frame:
//     traversal, bucket draws, present) and, as the peer, the same data drawn 200 times by raw
//     OpenGL with the same lighting, at 1280 x 720.
// Prints a Markdown table of best import and allocation times and of median frame times with the
// CPU time of the submitting thread.
//
//   bench_mesh [frames, default 5] [import runs, default 3]
//
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <SDL.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_gl.h"
#include "CCamera.h"
#include "CInputReceiver.h"
#include "CInstance.h"
#include "CMesh.h"
#include "CRenderDeviceDX.h"
#include "CRenderManager.h"
#include "CSceneManager.h"
#include "IMeshManager.h"
#include "IOSWindow.h"
#include "MeshDataType.h"
#include "XFileWriter.h"
#include "d3d9sim.h"

using bench::Median;
using bench::ThreadCpuMs;
using bench::WallMs;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCellsX = 250;  // 250 x 200 cells of two triangles: 100 000 triangles
constexpr int kCellsY = 200;
constexpr int kColumns = 20;  // 20 x 10 instances
constexpr int kRows = 10;

// ---- the model ------------------------------------------------------------------------------------

void Append(std::string* s, const char* format, double a, double b, double c) {
  char text[96];
  std::snprintf(text, sizeof(text), format, a, b, c);
  *s += text;
}

// A gently waved grid 2.5 x 2 units in the XY plane facing -Z, normals indexed like the
// positions, texture coordinates across it and one textured material.
std::string GridModel() {
  const int iVertices = (kCellsX + 1) * (kCellsY + 1);
  std::string positions, normals, uvs;
  for (int y = 0; y <= kCellsY; ++y) {
    for (int x = 0; x <= kCellsX; ++x) {
      const bool bLast = y == kCellsY && x == kCellsX;
      const double dx = 0.2 * std::cos(x * 0.1), dy = 0.2 * std::cos(y * 0.1);
      Append(&positions, "%.5f;%.5f;%.5f;", x * 0.01 - 1.25, y * 0.01 - 1.0, 0.02 * std::sin(x * 0.1) * std::sin(y * 0.1));
      positions += bLast ? ";\n" : ",\n";
      const double l = std::sqrt(dx * dx + dy * dy + 1);
      Append(&normals, "%.5f;%.5f;%.5f;", -dx / l, -dy / l, -1 / l);
      normals += bLast ? ";\n" : ",\n";
      Append(&uvs, "%.5f;%.5f;%.0f", double(x) / kCellsX, 1.0 - double(y) / kCellsY, 0);
      uvs.erase(uvs.size() - 1);
      uvs += bLast ? ";\n" : ",\n";
    }
  }
  const int iFaces = 2 * kCellsX * kCellsY;
  std::string faces;
  int iWritten = 0;
  for (int y = 0; y < kCellsY; ++y) {
    for (int x = 0; x < kCellsX; ++x) {
      // Clockwise as the camera on -Z sees them.
      const int a = y * (kCellsX + 1) + x, b = a + 1, c = a + kCellsX + 1, d = c + 1;
      const int kTriangles[2][3] = {{a, c, d}, {a, d, b}};
      for (const auto& t : kTriangles)
        faces += "3;" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + ";" +
                 (++iWritten == iFaces ? ";\n" : ",\n");
    }
  }
  const std::string sVertices = std::to_string(iVertices) + ";\n";
  const std::string sFaces = std::to_string(iFaces) + ";\n";
  return "xof 0303txt 0032\nMesh Grid {\n" + sVertices + positions + sFaces + faces + "MeshNormals {\n" + sVertices +
         normals + sFaces + faces + "}\nMeshTextureCoords {\n" + sVertices + uvs + "}\n" +
         "MeshMaterialList {\n1;\n1;\n0;;\nMaterial {\n1.0;1.0;1.0;1.0;;\n20.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n"
         "TextureFilename {\n\"grid.bmp\";\n}\n}\n}\n}\n";
}

// A 64 x 64 checkerboard as a 24-bit BMP.
std::string Checkerboard() {
  const int n = 64, iRow = n * 3, iBytes = 54 + iRow * n;
  std::string s(size_t(iBytes), '\0');
  auto put = [&s](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + i] = char((value >> (8 * i)) & 0xFF);
  };
  s[0] = 'B';
  s[1] = 'M';
  put(2, uint32_t(iBytes), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, n, 4);
  put(22, n, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, uint32_t(iRow * n), 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool bLight = ((x / 8) + (y / 8)) % 2 == 0;
      const size_t at = 54 + size_t(y) * iRow + size_t(x) * 3;
      s[at] = char(bLight ? 0xE0 : 0x40);
      s[at + 1] = char(bLight ? 0xC0 : 0x60);
      s[at + 2] = char(bLight ? 0x80 : 0x20);
    }
  return s;
}

// ---- the engine -------------------------------------------------------------------------------------

class CNullReceiver : public nox::IEventReceiver {
public:
  void HandleEvent(const nox::SOSEvent&) override {}
};

class CEngine {
public:
  bool Open(const std::string& sFolder) {
    m_pWindow.reset(nox::CreateOSWindow("bench_mesh", &m_Input, &m_Receiver, kWidth, kHeight));
    if (!m_pWindow) return false;
    m_pDevice = std::make_unique<nox::CRenderDeviceDX>("");
    if (m_pDevice->Start(m_pWindow.get(), nox::kWindowedMode, nox::kHardwareDevice, 0, 1) != 0) return false;
    m_pDevice->AddResourceFolder(sFolder);
    m_pScene.reset(nox::CreateSceneManager());
    return m_pDevice->GetRenderManager() && m_pDevice->GetMeshManager();
  }

  // Import and allocation of the file in a group of its own, in milliseconds; the mesh stays.
  nox::CMesh* Load(const std::string& sFile, uint32_t iGroup, double* pImportMs, double* pAllocateMs) {
    nox::CMesh* pMesh = nullptr;
    double t = WallMs();
    if (m_pDevice->GetMeshManager()->ImportMesh(sFile, iGroup, &pMesh) != 0) return nullptr;
    *pImportMs = WallMs() - t;
    t = WallMs();
    if (pMesh->AllocateResources() != 0) return nullptr;
    glFinish();
    *pAllocateMs = WallMs() - t;
    m_pDevice->GetRenderManager()->SortBuckets();
    return pMesh;
  }

  void Remove(nox::CMesh* pMesh) { m_pDevice->GetMeshManager()->RemoveMesh(pMesh); }

  // 200 instances in a grid of 20 x 10, each a fifth of the model's size, and the camera.
  void Place(nox::CMesh* pMesh) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        m_Instances.push_back(m_pScene->CreateInstance(
            pMesh, nox::CVector3((c - (kColumns - 1) / 2.0f) * 0.55f, (r - (kRows - 1) / 2.0f) * 0.45f, 0),
            nox::CVector3(0, 0, 0), nox::kXYZ, nox::CVector3(0.2f, 0.2f, 0.2f)));
    m_pCamera = m_pScene->CreateCamera(nox::CVector3(0, 0, -6), nox::CVector3(0, 0, 0), nox::kXYZ, 0.1f, 100.0f,
                                       float(kWidth) / kHeight, 3.1415927f / 3, 0.0f, false);
    m_pScene->Update();
  }

  // One frame as the engine draws it.
  void Frame(double* pCpuMs, double* pFrameMs) {
    const double wall = WallMs(), cpu = ThreadCpuMs();
    m_pScene->Update();
    m_pDevice->ClearBackBuffer(true, 0xFF202020, true, 1.0f);
    m_pDevice->StartRender();
    m_pDevice->GetRenderManager()->Render(m_pCamera->AbsMatrix(), m_pCamera->GetProjectionMatrix());
    m_pDevice->FinishRender();
    *pCpuMs = ThreadCpuMs() - cpu;
    m_pDevice->FlipBackBuffer();
    glFinish();  // the device's context is current: wait for llvmpipe's rasteriser threads
    *pFrameMs = WallMs() - wall;
  }

  // Pixels of the last frame presented that are not the clear colour.
  static long Covered() {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!d3d9sim::GetPresentedFrame(&width, &height, &rgba)) return -1;
    long n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] != 0x20 || rgba[i + 1] != 0x20 || rgba[i + 2] != 0x20;
    return n;
  }

  const std::vector<nox::CInstance*>& Instances() const { return m_Instances; }
  nox::CMatrix4x4 ViewProjection() const {
    return m_pCamera->GetProjectionMatrix() * m_pCamera->AbsMatrix().RigidInverse();
  }

  void Close() {
    m_pScene.reset();
    if (m_pDevice) m_pDevice->Stop();
    m_pDevice.reset();
    m_pWindow.reset();
  }

private:
  nox::CInputReceiver m_Input;
  CNullReceiver m_Receiver;
  std::unique_ptr<nox::IOSWindow> m_pWindow;
  std::unique_ptr<nox::CRenderDeviceDX> m_pDevice;
  std::unique_ptr<nox::ISceneManager> m_pScene;
  std::vector<nox::CInstance*> m_Instances;
  nox::CCamera* m_pCamera = nullptr;
};

// ---- raw OpenGL ---------------------------------------------------------------------------------

// The lighting of DiffuseTex.vsh and ColTex.psh, written for GL.
const char kRawVertex[] = R"(#version 410
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uWorld;
uniform mat4 uViewProj;
out vec4 vColour;
out vec2 vTexCoord;
const vec3 kLightDirection = vec3(0.3713907, -0.7427814, 0.5570860);
void main() {
  gl_Position = uViewProj * (uWorld * vec4(aPosition, 1.0));
  vec3 n = mat3(uWorld) * aNormal;
  float l = dot(n, n) > 1e-12 ? 0.4 + 0.6 * clamp(dot(normalize(n), -kLightDirection), 0.0, 1.0) : 1.0;
  vColour = vec4(l, l, l, 1.0);
  vTexCoord = aTexCoord;
}
)";

const char kRawPixel[] = R"(#version 410
in vec4 vColour;
in vec2 vTexCoord;
uniform sampler2D uSkin;
out vec4 fColour;
void main() {
  fColour = texture(uSkin, vTexCoord) * vColour;
}
)";

class CRawGL {
public:
  bool Open() {
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    m_pWindow = SDL_CreateWindow("raw GL", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_pWindow) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_Context = SDL_GL_CreateContext(m_pWindow);
    if (!m_Context) return false;
    SDL_GL_SetSwapInterval(0);
    m_iProgram = bench::LinkProgram(kRawVertex, kRawPixel);
    if (!m_iProgram) return false;
    glUseProgram(m_iProgram);
    glUniform1i(glGetUniformLocation(m_iProgram, "uSkin"), 0);
    m_iWorld = glGetUniformLocation(m_iProgram, "uWorld");
    m_iViewProj = glGetUniformLocation(m_iProgram, "uViewProj");
    // The same checkerboard as the engine's texture.
    std::vector<uint8_t> texels(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool bLight = ((x / 8) + (y / 8)) % 2 == 0;
        uint8_t* p = &texels[size_t(y * 64 + x) * 3];
        p[0] = bLight ? 0x80 : 0x20;
        p[1] = bLight ? 0xC0 : 0x60;
        p[2] = bLight ? 0xE0 : 0x40;
      }
    glGenTextures(1, &m_iTexture);
    glBindTexture(GL_TEXTURE_2D, m_iTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    return true;
  }

  // The vertex and index bytes the engine's mesh holds, into GL buffers; in milliseconds.
  double Load(const nox::SSubMesh& subMesh) {
    MakeCurrent();
    const double t = WallMs();
    const uint32_t iStride = nox::MeshDataStructSize(subMesh.dataStruct);
    std::vector<uint16_t> indices;
    indices.reserve(subMesh.faces.size() * 3);
    for (const nox::SMeshFace& face : subMesh.faces) indices.insert(indices.end(), face.indices, face.indices + 3);
    if (!m_iArray) {
      glGenVertexArrays(1, &m_iArray);
      glGenBuffers(2, m_iBuffers);
    }
    glBindVertexArray(m_iArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_iBuffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(subMesh.vertexCount) * iStride, subMesh.vertexData.get(), GL_STATIC_DRAW);
    uint32_t iOffset = 0;
    for (const nox::SMeshDataType& element : subMesh.dataStruct) {
      const GLuint kLocations[10] = {0, 9, 9, 9, 9, 9, 1, 9, 9, 2};  // position, normal, texture coordinates
      const GLuint location = element.usage < 10 ? kLocations[element.usage] : 9;
      if (location != 9) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, location == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, GLsizei(iStride),
                              reinterpret_cast<void*>(uintptr_t(iOffset)));
      }
      iOffset += nox::MeshDataTypeSize(element);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_iBuffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glFinish();
    m_iIndices = GLsizei(indices.size());
    return WallMs() - t;
  }

  // With pCovered, also counts the pixels drawn that are not the clear colour.
  void Frame(const std::vector<nox::CMatrix4x4>& worlds, const nox::CMatrix4x4& viewProjection, double* pCpuMs,
             double* pFrameMs, long* pCovered = nullptr) {
    MakeCurrent();
    const double wall = WallMs(), cpu = ThreadCpuMs();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.125f, 0.125f, 0.125f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(m_iProgram);
    glBindVertexArray(m_iArray);
    glBindTexture(GL_TEXTURE_2D, m_iTexture);
    // The rows of a row-vector matrix are the columns GL reads.
    glUniformMatrix4fv(m_iViewProj, 1, GL_FALSE, viewProjection.e);
    for (const nox::CMatrix4x4& world : worlds) {
      glUniformMatrix4fv(m_iWorld, 1, GL_FALSE, world.e);
      glDrawElements(GL_TRIANGLES, m_iIndices, GL_UNSIGNED_SHORT, nullptr);
    }
    *pCpuMs = ThreadCpuMs() - cpu;
    if (pCovered) {
      std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
      glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      *pCovered = 0;
      for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        *pCovered += rgba[i] != 0x20 || rgba[i + 1] != 0x20 || rgba[i + 2] != 0x20;
    }
    SDL_GL_SwapWindow(m_pWindow);
    glFinish();
    *pFrameMs = WallMs() - wall;
  }

  void Close() {
    if (m_Context) SDL_GL_DeleteContext(m_Context);
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
  }

private:
  void MakeCurrent() {
    if (SDL_GL_GetCurrentContext() != m_Context) SDL_GL_MakeCurrent(m_pWindow, m_Context);
  }

  SDL_Window* m_pWindow = nullptr;
  SDL_GLContext m_Context = nullptr;
  GLuint m_iProgram = 0;
  GLint m_iWorld = -1, m_iViewProj = -1;
  GLuint m_iTexture = 0;
  GLuint m_iArray = 0;
  GLuint m_iBuffers[2] = {};
  GLsizei m_iIndices = 0;
};

double AssimpImportMs(const std::string& sPath, uint64_t* pTriangles) {
  Assimp::Importer importer;
  const double t = WallMs();
  const aiScene* pScene = importer.ReadFile(sPath, 0);
  const double ms = WallMs() - t;
  *pTriangles = 0;
  if (!pScene) return -1;
  for (unsigned m = 0; m < pScene->mNumMeshes; ++m)
    for (unsigned f = 0; f < pScene->mMeshes[m]->mNumFaces; ++f)
      *pTriangles += pScene->mMeshes[m]->mFaces[f].mNumIndices >= 3 ? pScene->mMeshes[m]->mFaces[f].mNumIndices - 2 : 0;
  return ms;
}

} // namespace

int main(int argc, char** argv) {
  const int iFrames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int iRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // The render processes read their shader files from the working folder: the build folder's.
  if (chdir(VELA_SHADER_DIR) != 0) {
    std::fprintf(stderr, "bench_mesh: cannot enter %s\n", VELA_SHADER_DIR);
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / ("vela_bench_mesh_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string sText = GridModel();
  std::ofstream(folder / "grid.bmp", std::ios::binary) << Checkerboard();
  std::ofstream(folder / "grid-text.x", std::ios::binary) << sText;
  std::ofstream(folder / "grid-binary.x", std::ios::binary) << xfiletest::TextToBinary(sText, false);

  CEngine engine;
  if (!engine.Open(folder.string())) {
    std::fprintf(stderr, "bench_mesh: the engine's device could not be started\n");
    return 1;
  }
  CRawGL raw;
  if (!raw.Open()) {
    std::fprintf(stderr, "bench_mesh: no OpenGL 4.5 context\n");
    return 1;
  }

  std::printf("| Step | File | Ours (ms) | Peer | Peer (ms) | Ratio |\n| --- | --- | ---: | --- | ---: | ---: |\n");
  nox::CMesh* pKept = nullptr;
  uint32_t iGroup = 1;
  for (const char* sFile : {"grid-text.x", "grid-binary.x"}) {
    const std::string sPath = (folder / sFile).string();
    double bestImport = 1e30, bestAllocate = 1e30, bestAssimp = 1e30, bestUpload = 1e30;
    uint64_t iOurTriangles = 0, iTheirTriangles = 0;
    for (int r = 0; r < iRuns; ++r) {
      double importMs = 0, allocateMs = 0;
      nox::CMesh* pMesh = engine.Load(sPath, iGroup++, &importMs, &allocateMs);
      if (!pMesh) {
        std::fprintf(stderr, "bench_mesh: %s did not load\n", sFile);
        return 1;
      }
      bestImport = std::min(bestImport, importMs);
      bestAllocate = std::min(bestAllocate, allocateMs);
      iOurTriangles = pMesh->GetNumTriangles();
      bestUpload = std::min(bestUpload, raw.Load(pMesh->GetSubMeshes()[0]));
      const double assimpMs = AssimpImportMs(sPath, &iTheirTriangles);
      if (assimpMs < 0) {
        std::fprintf(stderr, "bench_mesh: assimp did not read %s\n", sFile);
        return 1;
      }
      bestAssimp = std::min(bestAssimp, assimpMs);
      if (!pKept) {
        pKept = pMesh;
      } else {
        engine.Remove(pMesh);
      }
    }
    if (iOurTriangles != 100000 || iTheirTriangles != 100000) {
      std::fprintf(stderr, "bench_mesh: %s has %llu triangles (ours) and %llu (assimp)\n", sFile,
                   (unsigned long long)iOurTriangles, (unsigned long long)iTheirTriangles);
      return 1;
    }
    std::printf("| import | %s (%.1f MB) | %.1f | assimp import | %.1f | %.2f |\n", sFile,
                double(fs::file_size(sPath)) / 1e6, bestImport, bestAssimp, bestImport / bestAssimp);
    std::printf("| allocate | %s | %.1f | raw GL buffers | %.1f | %.2f |\n", sFile, bestAllocate, bestUpload,
                bestAllocate / bestUpload);
    std::fflush(stdout);
  }
  // The raw GL buffers hold the kept mesh's data, as the engine's do.
  raw.Load(pKept->GetSubMeshes()[0]);

  engine.Place(pKept);
  std::vector<nox::CMatrix4x4> worlds;
  for (nox::CInstance* pInstance : engine.Instances())
    worlds.push_back(pInstance->AbsNodeMatrix(pKept->GetSubMeshes()[0].node));
  const nox::CMatrix4x4 viewProjection = engine.ViewProjection();

  std::vector<double> ourFrames, ourCpu, rawFrames, rawCpu;
  long iOurCovered = 0, iRawCovered = 0;
  for (int i = 0; i < iFrames + 1; ++i) {
    double cpu = 0, ms = 0;
    // The first frame warms both up (programs linked) and shows what each drew.
    d3d9sim::CapturePresentedFrames(i == 0);
    engine.Frame(&cpu, &ms);
    if (i == 0) iOurCovered = CEngine::Covered();
    if (i > 0) ourFrames.push_back(ms), ourCpu.push_back(cpu);
    raw.Frame(worlds, viewProjection, &cpu, &ms, i == 0 ? &iRawCovered : nullptr);
    if (i > 0) rawFrames.push_back(ms), rawCpu.push_back(cpu);
  }
  const double of = Median(ourFrames), rf = Median(rawFrames), oc = Median(ourCpu), rc = Median(rawCpu);
  std::printf("| frame of 200 instances (median of %d) | grid-text.x | %.0f | raw GL, same data | %.0f | %.2f |\n",
              iFrames, of, rf, of / rf);
  std::printf("| CPU of that frame's submission | grid-text.x | %.2f | raw GL, same data | %.2f | %.2f |\n", oc, rc,
              oc / rc);
  // Both must have drawn the same scene for the times to compare.
  std::printf("\nPixels covered by the 200 instances: ours %ld, raw GL %ld (of %d).\n", iOurCovered, iRawCovered,
              kWidth * kHeight);

  raw.Close();
  engine.Close();
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
