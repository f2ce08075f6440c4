// Shared definitions of the core: text constants and the error classes every core file uses.
#pragma once

#include <cstdint>
#include <string>

namespace nox {

// One copy per translation unit, on purpose: the constants are tiny and need no linkage.
static const char kNewLine[] = "\n";
static const char kPathSeparator[] = "\\";

} // namespace nox

#include "Errors.h"
