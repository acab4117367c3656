// A module for the LoadLibraryA tests: one exported function with a known answer.
extern "C" __attribute__((visibility("default"))) int ZavProbeAnswer() { return 42; }
