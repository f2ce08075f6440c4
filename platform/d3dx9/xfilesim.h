// Controls of the X file component beyond the API: one-shot faults, so that tests reach every
// failure path of its callers for real.
#pragma once

#include <string>

#include "d3dx9xof.h"

namespace xfilesim {

enum class ECall {
  kD3DXFileCreate,
  kRegisterTemplates,
  kCreateEnumObject,
  kGetChildren,  // of an enumerator or a data object
  kGetChild,
  kGetName,
  kGetType,
  kLock,
};

// The call of the named kind after `skip` successful ones fails with the given code (once).
void FailNext(ECall call, HRESULT code, int skip = 0);
// What the last refused file or template block broke, and where ("line 3: ..."), for diagnostics.
std::string LastParseError();
// Forgets every pending fault.
void ClearFaults();

} // namespace xfilesim
