#pragma once

#include "IFont.h"

namespace nox {

// The graphics-interface independent font; the texture manager keeps its fonts as these.
class CFont : public IFont {};

} // namespace nox
