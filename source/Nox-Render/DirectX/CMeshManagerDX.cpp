/*
 * Sends X files to the X file importer; other files, or an X file whose import fails, go to the
 * base mesh manager.
 */
#include "CMeshManagerDX.h"

#include <memory>
#include <new>

#include "CImportXFile.h"
#include "Common.h"

namespace nox {

IImportMesh* CMeshManagerDX::MakeIImportMesh(CResourceManager* pResourceManager, const std::string& sFileName) {
  NOX_GUARD
  if (CImportXFile::IsXFile(sFileName)) {
    // If the import fails, the unique_ptr deletes the importer before falling back.
    std::unique_ptr<CImportXFile> pImporter(new (std::nothrow) CImportXFile(pResourceManager));
    if (pImporter && pImporter->ImportFile(sFileName) == 0) return pImporter.release();
  }
  return CMeshManager::MakeIImportMesh(pResourceManager, sFileName);
  NOX_GUARD_END("nox::CMeshManagerDX::MakeIImportMesh")
}

} // namespace nox
