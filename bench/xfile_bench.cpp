// X file import speed: our importer (the D3DX stand-in's file component and CImportXFile) against
// a peer importer (assimp, raw import without post-processing), on the same files in one run,
// alternating, several runs each. Prints per file and encoding the triangle counts of both and
// the best MB/s of both.
//
//   bench_xfile [runs] [fixture folder]
//   bench_xfile --profile FILE [times]   only our importer, on one file, for a profiler
//
// VELA_BENCH_KEEP=1 keeps the generated files (in the temporary folder's vela_bench_xfile/).
// The inputs are generated: a sphere of quads and a triangle grid of about 10 MB as text, and
// their binary (32- and 64-bit floats) and compressed forms; plus the test fixtures.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "CImportXFile.h"
#include "XFileWriter.h"

namespace fs = std::filesystem;

namespace {

struct SInput {
  std::string name;
  std::string path;
  size_t bytes;
};

void Append(std::string* s, const char* format, double a, double b, double c) {
  char line[128];
  std::snprintf(line, sizeof(line), format, a, b, c);
  *s += line;
}

// A UV sphere of quads with normals (equal to the positions on a unit sphere) and texture
// coordinates.
std::string SphereOfQuads(int iRings, int iSegments) {
  const double kPi = 3.14159265358979;
  const int iVertices = (iRings + 1) * (iSegments + 1);
  std::string positions, uvs;
  for (int r = 0; r <= iRings; ++r) {
    for (int g = 0; g <= iSegments; ++g) {
      const double theta = kPi * r / iRings, phi = 2 * kPi * g / iSegments;
      const bool bLast = r == iRings && g == iSegments;
      Append(&positions, "  %.6f;%.6f;%.6f;", std::sin(theta) * std::cos(phi), std::cos(theta),
             std::sin(theta) * std::sin(phi));
      positions += bLast ? ";\n" : ",\n";
      Append(&uvs, "  %.6f;%.6f;%.0f", double(g) / iSegments, double(r) / iRings, 0);
      uvs.pop_back();
      uvs += bLast ? ";\n" : ",\n";
    }
  }
  const int iFaces = iRings * iSegments;
  std::string faces;
  for (int r = 0; r < iRings; ++r) {
    for (int g = 0; g < iSegments; ++g) {
      const int a = r * (iSegments + 1) + g, b = a + iSegments + 1;
      faces += "  4;" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(b + 1) + "," +
               std::to_string(a + 1) + ";" + ((r == iRings - 1 && g == iSegments - 1) ? ";\n" : ",\n");
    }
  }
  const std::string sVertices = "  " + std::to_string(iVertices) + ";\n";
  const std::string sFaces = "  " + std::to_string(iFaces) + ";\n";
  return "xof 0303txt 0032\nFrame Sphere {\n Mesh SphereMesh {\n" + sVertices + positions + sFaces + faces +
         "  MeshNormals {\n" + sVertices + positions + sFaces + faces + "  }\n" + "  MeshTextureCoords {\n" +
         sVertices + uvs + "  }\n" +
         "  MeshMaterialList {\n  1;\n  1;\n  0;;\n  Material {\n   1.0;1.0;1.0;1.0;;\n   20.0;\n"
         "   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n   TextureFilename {\n    \"sphere.png\";\n   }\n  }\n  }\n }\n}\n";
}

// A flat grid of triangles with one material.
std::string TriangleGrid(int n) {
  std::string s = "xof 0303txt 0032\nMesh Grid {\n " + std::to_string(n * n) + ";\n";
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      Append(&s, " %.4f;%.4f;%.4f;", x * 0.5, y * 0.5, std::sin(x * 0.1) * std::cos(y * 0.1));
      s += (y == n - 1 && x == n - 1) ? ";\n" : ",\n";
    }
  }
  const int iFaces = 2 * (n - 1) * (n - 1);
  s += " " + std::to_string(iFaces) + ";\n";
  int iWritten = 0;
  for (int y = 0; y + 1 < n; ++y) {
    for (int x = 0; x + 1 < n; ++x) {
      const int a = y * n + x, b = a + 1, c = a + n, d = c + 1;
      for (const auto& t : {std::vector<int>{a, c, b}, std::vector<int>{b, c, d}}) {
        s += " 3;" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + ";" +
             (++iWritten == iFaces ? ";\n" : ",\n");
      }
    }
  }
  s += " MeshMaterialList { 1; 1; 0;; Material { 0.5;0.5;0.5;1.0;; 10.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n";
  return s;
}

std::string Write(const fs::path& folder, const std::string& name, const std::string& bytes) {
  const fs::path path = folder / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Best of the runs, in seconds; the triangle count of the last run.
struct SResult {
  double seconds = 1e30;
  uint64_t triangles = 0;
  bool ok = true;
};

void RunOurs(const SInput& input, SResult* pResult) {
  const auto t0 = std::chrono::steady_clock::now();
  nox::CImportXFile importer(nullptr);
  const int32_t iResult = importer.ImportFile(input.path);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  pResult->seconds = std::min(pResult->seconds, s);
  pResult->ok = iResult == 0;
  uint64_t iTriangles = 0;
  for (uint32_t i = 0; iResult == 0 && i < importer.GetNumSubMeshes(); ++i) {
    nox::SSubMesh subMesh;
    if (importer.GetSubMesh(i, &subMesh) == 0) iTriangles += subMesh.faces.size();
  }
  pResult->triangles = iTriangles;
}

void RunPeer(const SInput& input, SResult* pResult) {
  const auto t0 = std::chrono::steady_clock::now();
  Assimp::Importer importer;
  const aiScene* pScene = importer.ReadFile(input.path, 0);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  pResult->seconds = std::min(pResult->seconds, s);
  pResult->ok = pScene != nullptr;
  uint64_t iTriangles = 0;
  for (unsigned m = 0; pScene && m < pScene->mNumMeshes; ++m) {
    const aiMesh* pMesh = pScene->mMeshes[m];
    for (unsigned f = 0; f < pMesh->mNumFaces; ++f)
      if (pMesh->mFaces[f].mNumIndices > 2) iTriangles += pMesh->mFaces[f].mNumIndices - 2;
  }
  pResult->triangles = iTriangles;
}

long MinorFaults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--profile") {
    // Instruction counts under callgrind are steady where wall time on a shared machine is not.
    // The page faults tell what memory the imports took fresh from the system.
    const int iTimes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    double best = 1e30;
    int32_t iResult = 0;
    long iFaults = 0;
    for (int i = 0; i < iTimes; ++i) {
      const long iBefore = MinorFaults();
      const auto t0 = std::chrono::steady_clock::now();
      nox::CImportXFile importer(nullptr);
      iResult = importer.ImportFile(argv[2]);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      iFaults += MinorFaults() - iBefore;
    }
    const double mb = double(fs::file_size(argv[2])) / (1024.0 * 1024.0);
    std::printf("%s: result %d, best %.3f ms (%.0f MB/s), %ld page faults in %d imports\n", argv[2], int(iResult),
                best * 1e3, mb / best, iFaults, iTimes);
    return iResult == 0 ? 0 : 1;
  }
  const int iRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path fixtures = argc > 2 ? fs::path(argv[2]) : fs::path(VELA_XFILE_FIXTURES);
  const fs::path folder = fs::temp_directory_path() / "vela_bench_xfile";
  fs::create_directories(folder);

  std::vector<SInput> inputs;
  auto add = [&](const std::string& name, const std::string& text) {
    const std::string bin32 = xfiletest::TextToBinary(text, false);
    const std::string bin64 = xfiletest::TextToBinary(text, true);
    const std::pair<std::string, std::string> forms[] = {
        {"text", text},         {"binary 32", bin32},
        {"binary 64", bin64},   {"tzip", xfiletest::Compress(text)},
        {"bzip 32", xfiletest::Compress(bin32)},
    };
    for (const auto& [form, bytes] : forms) {
      std::string file = name + " (" + form + ")";
      std::string fileName = name + "_" + form + ".x";
      std::replace(fileName.begin(), fileName.end(), ' ', '_');
      inputs.push_back({file, Write(folder, fileName, bytes), bytes.size()});
    }
  };
  std::fprintf(stderr, "generating inputs in %s\n", folder.string().c_str());
  add("sphere of quads", SphereOfQuads(260, 400));
  add("triangle grid", TriangleGrid(380));
  if (fs::exists(fixtures)) {
    for (const auto& entry : fs::directory_iterator(fixtures)) {
      if (entry.path().extension() != ".x") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      add(entry.path().stem().string(), ss.str());
    }
  }

  std::printf("| File (encoding) | Size | Triangles (ours) | Triangles (assimp) | Ours MB/s | assimp MB/s | Ratio |\n");
  std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  for (const SInput& input : inputs) {
    SResult ours, peer;
    for (int r = 0; r < iRuns; ++r) {
      RunOurs(input, &ours);
      RunPeer(input, &peer);
    }
    const double mb = double(input.bytes) / (1024.0 * 1024.0);
    char size[32];
    if (input.bytes >= 1 << 20) std::snprintf(size, sizeof(size), "%.1f MB", mb);
    else std::snprintf(size, sizeof(size), "%zu B", input.bytes);
    std::printf("| %s | %s | %s | %s | %.0f | %.0f | %.1fx |\n", input.name.c_str(), size,
                ours.ok ? std::to_string(ours.triangles).c_str() : "failed",
                peer.ok ? std::to_string(peer.triangles).c_str() : "failed", mb / ours.seconds, mb / peer.seconds,
                peer.seconds / ours.seconds);
    std::fflush(stdout);
  }
  // VELA_BENCH_KEEP=1 leaves the generated files for profiling.
  if (!std::getenv("VELA_BENCH_KEEP")) fs::remove_all(folder);
  return 0;
}
