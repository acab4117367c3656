#include "platform/CompiledResources.h"

// A module here carries its resource script, not compiled resources.
const void* CompiledResourcesOf(const void*) { return nullptr; }
bool CompiledString(const void*, unsigned, unsigned short, std::string&) { return false; }
bool HasCompiledResource(const void*, unsigned, unsigned) { return false; }
bool CompiledBitmapFile(const void*, unsigned, unsigned short, std::vector<unsigned char>&) { return false; }
bool CompiledIconFile(const void*, unsigned, unsigned short, std::vector<unsigned char>&) { return false; }
