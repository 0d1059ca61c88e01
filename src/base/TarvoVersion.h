#pragma once
// The program's version, set once in the top-level CMakeLists.txt (project VERSION).
#ifndef TARVO_VERSION_STRING
#define TARVO_VERSION_STRING "unknown"
#endif

inline constexpr const char* kTarvoVersion = TARVO_VERSION_STRING;
