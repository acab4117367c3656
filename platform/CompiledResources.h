// Not Win32: the resources a module carries compiled in by the system's resource compiler,
// found by the system's own search (FindResource, LoadString) on Windows. On Linux a
// module's resources are its resource script, which the class library reads itself, and no
// module has compiled ones: every call answers that there are none.
#pragma once

#include <string>
#include <vector>

// The compiled resources of the module holding addressInModule (one of its functions or
// objects); nullptr when it has none.
const void* CompiledResourcesOf(const void* addressInModule);

// String id in language, else in the language the system picks; false when absent (an
// empty string is absent too, as LoadString says).
bool CompiledString(const void* resources, unsigned id, unsigned short language, std::string& utf8);

// Whether a resource of the numbered type (2 bitmap, 5 dialog, 6 string block, 14 icon
// group) and id is there, in any language.
bool HasCompiledResource(const void* resources, unsigned type, unsigned id);

// The file a bitmap or an icon was compiled from, as its bytes were (a .bmp with its file
// header, a .ico with its directory and images); false when absent.
bool CompiledBitmapFile(const void* resources, unsigned id, unsigned short language, std::vector<unsigned char>& bytes);
bool CompiledIconFile(const void* resources, unsigned id, unsigned short language, std::vector<unsigned char>& bytes);
