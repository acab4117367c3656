// The settings reader on any text: it must take anything, and what it writes back must
// read the same (so a value can never add a section or a key of its own). The profile's
// rules read the same text too: every name and value it gives lies inside the text.
#include "host/installation/IniFile.h"
#include "runtime/IniText.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniFile first;
    first.Parse(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = first.Text();
    IniFile second;
    second.Parse(text);
    if (second.Text() != text) std::abort();

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto inside = [&](std::string_view part) {
        if (!part.empty() && (part.data() < input.data() || part.data() + part.size() > input.data() + input.size()))
            std::abort();
    };
    ReadIniText(input, IniRules{false, false}, inside, [&](std::string_view key, std::string_view value) {
        inside(key);
        inside(value);
    });
    return 0;
}
