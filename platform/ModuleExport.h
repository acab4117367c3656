// How a shared module marks what it exports, on each platform: a Windows DLL exports and
// imports by declaration (dllexport while the DLL is built, dllimport for its users); an ELF
// shared library exports what is visible, and its users need no mark.
#pragma once

#if defined(_WIN32)
#define ZAV_MODULE_EXPORT __declspec(dllexport)
#define ZAV_MODULE_IMPORT __declspec(dllimport)
// A DLL exports only what is marked, so a member needs no mark of its own to stay inside.
#define ZAV_MODULE_LOCAL
#else
#define ZAV_MODULE_EXPORT __attribute__((visibility("default")))
#define ZAV_MODULE_IMPORT __attribute__((visibility("default")))
#define ZAV_MODULE_LOCAL __attribute__((visibility("hidden")))
#endif
