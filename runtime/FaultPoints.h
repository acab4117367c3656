// Test-only fault points: places where a test makes the program stop, pause or fail on
// purpose (a kill between two renames, an I/O error on the nth write). They exist only in
// a build configured with the CMake option ZAV_FAULT_POINTS (the test build); there a point
// is set by the test in-process (FaultPoints::Set) or, for a test that runs `zav` as a
// process, by the environment variable of the same name, read once. In any other build every
// point is unset at compile time and the program reads no test variable.
#pragma once

namespace FaultPoints {

#if defined(ZAV_FAULT_POINTS)
constexpr bool kEnabled = true;
// The point's text; nullptr when unset.
char const* Text(char const* name);
// Overrides (or with nullptr clears) the point for this process, whatever the environment says.
void Set(char const* name, char const* value);
#else
constexpr bool kEnabled = false;
constexpr char const* Text(char const*) { return nullptr; }
inline void Set(char const*, char const*) {}
#endif

// The point's value as a number; fallback when unset or not a number.
int Number(char const* name, int fallback = -1);

}  // namespace FaultPoints
