// The interface guard and the unsupported-operation convention of the back ends.
//
// Every back-end class defines a constant `kClassPart` (its class name); free functions see the
// empty one below. An operation reads:
//   VEL_GUARD("LoadMesh")
//     ... body ...
//   VEL_GUARD_END
// Nothing but a CVelaException leaves the guard; each one carries "Class::Operation<-" for every
// guarded operation it crossed.
#pragma once

#include <cstdlib>
#include <string>

#include "CVelaException.h"

namespace vel {

static const char kClassPart[] = "";

// Shows the exception's box and ends the process with exit code -1.
[[noreturn]] inline void EndUnsupported(const CVelaException& exception) {
  exception.ShowErrorBox();
  std::exit(-1);
}

} // namespace vel

#define VEL_GUARD(operation)                 \
  const std::string sVelOperation_(operation); \
  try {

#define VEL_GUARD_END                                                                   \
  }                                                                                     \
  catch (::vel::CVelaException & velException_) {                                       \
    velException_.AddCallStackEntry(std::string(kClassPart) + "::" + sVelOperation_);   \
    throw ::vel::CVelaException(velException_);                                         \
  }                                                                                     \
  catch (...) {                                                                         \
    ::vel::CVelaException velUnknown_("Unknown exception", __FILE__, -1);               \
    velUnknown_.AddCallStackEntry(std::string(kClassPart) + "::" + sVelOperation_);     \
    throw velUnknown_;                                                                  \
  }

// An operation this back end cannot carry out: raised, caught and shown at once, then the
// process ends with exit code -1. It never returns to the caller.
#define VEL_UNSUPPORTED(message)                                               \
  do {                                                                         \
    try {                                                                      \
      throw ::vel::CVelaException((message), __FILE__, __LINE__);              \
    } catch (::vel::CVelaException & velUnsupported_) {                        \
      ::vel::EndUnsupported(velUnsupported_);                                  \
    }                                                                          \
  } while (0)
