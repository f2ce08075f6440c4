// Marks what a shared engine library exports: the factory, the interface classes and the types
// their headers use. The build hides everything else (-fvisibility=hidden).
#pragma once

#if defined(__GNUC__)
#define VELA_API __attribute__((visibility("default")))
#else
#define VELA_API
#endif
