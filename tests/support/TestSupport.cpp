/*
 * Sets the soft and hard CPU-time limits both to iSeconds.
 */
#include "TestSupport.h"

#include <sys/resource.h>

void vela_test::LimitCpuSeconds(unsigned iSeconds) {
  const rlimit limit = {rlim_t(iSeconds), rlim_t(iSeconds)};
  setrlimit(RLIMIT_CPU, &limit);
}
