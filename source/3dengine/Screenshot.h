/// \file Screenshot.h
/// Saving the picture the engine presented last, for tests, bug reports and documentation. They
/// are free functions so that the interface's operation tables stay as they are; each back end
/// serves them in its own way.
#pragma once

#include "VelaExport.h"

#include <string>

namespace vel {

class I3DEngine;

/// Asks the engine to keep its frames readable after they are shown, for SaveScreenshot. Call it
/// once it is started and before the frame to be saved is drawn. The core back end then draws
/// through its back buffer rather than straight into the window, and the Irrlicht back end reads
/// each frame back before showing it (GL drivers need not keep a shown frame readable); either
/// costs a copy a frame.
VELA_API void KeepFramesForScreenshots(I3DEngine* pEngine);

/// Writes the frame the engine presented last to a PNG file, as large as the window's client area.
/// \return false when there is no frame to save (none kept: see KeepFramesForScreenshots) or the
/// file could not be written.
VELA_API bool SaveScreenshot(I3DEngine* pEngine, const std::string& pngFile);

} // namespace vel
