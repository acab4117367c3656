#include "platform/ModuleFile.h"

#include <dlfcn.h>
#include <strings.h>

namespace {

// The loader's text of its last failure; empty when it has none.
std::string LoaderText() {
    const char* text = dlerror();
    return text ? text : "";
}

}  // namespace

std::string ModuleSystemFileName(const std::string& libraryName) {
    const std::size_t sep = libraryName.find_last_of("\\/");
    std::string file = sep == std::string::npos ? libraryName : libraryName.substr(sep + 1);
    if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0) file.resize(file.size() - 4);
    return "lib" + file + ".so";
}

// LoadLibraryA tries two names and keeps no reason: the system's own name is asked again
// here, only for its loader's text (an undefined symbol, a missing file).
std::string ModuleLoadFailure(const std::string& systemFileName) {
    void* const again = dlopen(systemFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string reason = again ? std::string() : LoaderText();
    if (again) dlclose(again);
    return reason.empty() ? systemFileName + ": cannot be loaded" : reason;
}

std::string ModuleEntryFailure() { return LoaderText(); }
