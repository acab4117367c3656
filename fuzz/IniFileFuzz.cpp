// The settings reader on any text: it must take anything, and what it writes back must
// read the same (so a value can never add a section or a key of its own).
#include "host/installation/IniFile.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniFile first;
    first.Parse(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = first.Text();
    IniFile second;
    second.Parse(text);
    if (second.Text() != text) std::abort();
    return 0;
}
