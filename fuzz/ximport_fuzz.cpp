// Feeds arbitrary bytes to the X file importer through a file, as the mesh manager does, and
// reads back every node, sub-mesh and material it accepts. Any crash, sanitizer report, hang or
// oversized allocation is a fault.
//
// The importer is compiled with the component and the core pieces it uses; the few services of
// the OS layer it reaches are defined here on the file system alone (no window, no message box).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CImportXFile.h"
#include "CResourceManager.h"
#include "Common.h"
#include "IOSWindow.h"
#include "paths.h"

namespace nox {

// As the engine asks: a name the file system cannot even look up (a component over 255 bytes)
// is a file that does not exist, not an exception.
bool FileExists(const std::string& sPath) {
  std::error_code error;
  return std::filesystem::exists(win32sim::HostPath(sPath), error);
}
std::string NativePath(const std::string& sPath) { return win32sim::HostPath(sPath); }
bool SystemMessageBox(const std::string& sText, const std::string& sCaption, bool) {
  std::fprintf(stderr, "%s: %s\n", sCaption.c_str(), sText.c_str());
  return true;
}

} // namespace nox

// No picture reader in this harness: every texture counts as opaque.
HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR, D3DXIMAGE_INFO*) { return D3DXERR_INVALIDDATA; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string s_sPath = "/tmp/ximport_fuzz_" + std::to_string(getpid()) + ".x";
  static const bool s_bRemovedAtExit = [] {
    std::atexit([] { std::remove(s_sPath.c_str()); });
    return true;
  }();
  (void)s_bRemovedAtExit;
  FILE* pFile = std::fopen(s_sPath.c_str(), "wb");
  if (!pFile) return 0;
  std::fwrite(data, 1, size, pFile);
  std::fclose(pFile);

  static nox::CResourceManager s_Resources(nullptr);
  static const bool s_bTypes = s_Resources.AddResourceType(
      "Texture", "", [](nox::CRenderDevice*, const nox::SResourceSpec&) -> nox::CResource* { return nullptr; });
  (void)s_bTypes;
  nox::CImportXFile importer(&s_Resources);
  try {
    if (importer.ImportFile(s_sPath) != 0) return 0;
    nox::SMeshNode node;
    for (uint32_t i = 0; i < importer.GetNumNodes(); ++i) importer.GetNode(i, &node);
    for (uint32_t i = 0; i < importer.GetNumSubMeshes(); ++i) {
      nox::SSubMesh subMesh;
      if (importer.GetSubMesh(i, &subMesh) != 0) continue;
      const uint32_t iStride = nox::MeshDataStructSize(subMesh.dataStruct);
      volatile uint8_t iSum = 0;
      for (size_t b = 0; b < size_t(subMesh.vertexCount) * iStride; ++b) iSum = iSum + subMesh.vertexData[b];
      // Every face must index its sub-mesh's vertices and a material that exists.
      for (const nox::SMeshFace& f : subMesh.faces) {
        if (f.indices[0] >= subMesh.vertexCount || f.indices[1] >= subMesh.vertexCount ||
            f.indices[2] >= subMesh.vertexCount || f.material >= importer.GetNumMaterials())
          __builtin_trap();
      }
    }
    nox::SMaterial material;
    for (uint32_t i = 0; i < importer.GetNumMaterials(); ++i) importer.GetMaterial(i, &material);
  } catch (const nox::CFatalException& e) {
    // The importer's fatal errors are for misuse of the component, never for file contents.
    std::fprintf(stderr, "fatal: %s\n%s\n", e.GetMessage().c_str(), e.GetCallStack().c_str());
    __builtin_trap();
  }
  return 0;
}
