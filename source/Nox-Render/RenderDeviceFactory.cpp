#include "CRenderDeviceDX.h"
#include "Common.h"

namespace nox {

CRenderDevice* CreateRenderDevice(int32_t iApi) {
  NOX_GUARD
  if (iApi != 0) NOX_RAISE("Unsupported API");
  // No profile folder: the catalogue is built from the hardware at every start.
  return new CRenderDeviceDX("");
  NOX_GUARD_OUTERMOST_END("nox::CreateRenderDevice")
}

} // namespace nox
