// The service library's entry points: C names, exported, everything else kept inside.
#pragma once

#ifdef _WIN32
#define ZBA_EXPORT extern "C" __declspec(dllexport)
#else
#define ZBA_EXPORT extern "C" __attribute__((visibility("default")))
#endif
