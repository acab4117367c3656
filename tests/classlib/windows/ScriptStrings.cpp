// The string table as the class library's own reader makes it of the embedded script
// (apart from the module test, which sees the system's names and not the layer's).
#include "ScriptStrings.h"

#include "classlib/core/ResourceScript.h"
#include "resources/ModuleResources.h"

std::map<unsigned, std::string> ScriptStrings() {
    ResourceModule script("script");
    ResourceScript reader;
    const auto anyFile = [](const std::string&, std::vector<unsigned char>& bytes) {
        bytes.assign(1, 0);
        return true;
    };
    std::map<unsigned, std::string> strings;
    if (!reader.ReadHeader(ModuleResourceHeader()) || !reader.Read(ModuleResourceScript(), anyFile, script))
        return strings;
    for (const UINT id : script.StringIds()) script.FindString(id, strings[id]);
    return strings;
}
