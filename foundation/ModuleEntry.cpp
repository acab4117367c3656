#include "foundation/ModuleEntry.h"

#include "classlib/core/ResourceScript.h"
#include "platform/CompiledResources.h"
#include "resources/ModuleResources.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string& resourceError() {
    static std::string error;
    return error;
}

bool embeddedFile(const std::string& name, std::vector<unsigned char>& bytes) {
    unsigned long count = 0;
    const EmbeddedResourceFile* files = ModuleResourceFiles(&count);
    for (unsigned long i = 0; i < count; ++i) {
        if (name != files[i].name) continue;
        bytes.assign(files[i].data, files[i].data + files[i].size);
        return true;
    }
    return false;
}

// Where this library was built with its resources compiled in (a Windows DLL), they are
// found by the system's search; the script's templates stay for the dialogs. Only
// resources that carry every string block of the script are the module's own (a test
// program linking the library has none).
void useCompiledResources(ResourceModule& module) {
    const void* compiled = CompiledResourcesOf(reinterpret_cast<const void*>(&ZAVSaveRestoreInstance));
    if (compiled == nullptr) return;
    for (const UINT id : module.StringIds())
        if (!HasCompiledResource(compiled, 6, id / 16 + 1)) return;
    module.UseCompiled(compiled);
}

ResourceModule* readModule() {
    auto module = std::make_unique<ResourceModule>("ZAVSaveRestore");
    ResourceScript reader;
    if (!reader.ReadHeader(ModuleResourceHeader()) || !reader.Read(ModuleResourceScript(), embeddedFile, *module)) {
        resourceError() = reader.Error();
        return nullptr;
    }
    useCompiledResources(*module);
    return module.release();  // lives as long as the process, as a loaded module's resources do
}

// readModule runs once, on the first call, and a failure is kept as null without another try. The
// reference lets LoadedModule's destructor clear the pointer.
ResourceModule*& moduleResources() {
    static ResourceModule* module = readModule();
    return module;
}

// Joins the chain when the library is loaded, leaves it when unloaded; the resources
// go with the library.
struct LoadedModule {
    LoadedModule() {
        if (!DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr))
            std::fprintf(stderr, "ZAVSaveRestore: ressources illisibles: %s\n", ZAVSaveRestoreResourceError());
    }
    ~LoadedModule() {
        // Leaving the chain comes before the deletion, so that the chain does not lead to freed
        // resources.
        DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_DETACH, nullptr);
        delete moduleResources();
        moduleResources() = nullptr;
    }
};
LoadedModule loadedModule;

}  // namespace

HINSTANCE ZAVSaveRestoreInstance() {
    ResourceModule* module = moduleResources();
    return module ? module->Instance() : nullptr;
}

const char* ZAVSaveRestoreResourceError() { return resourceError().c_str(); }

// The record is built no later than LoadedModule's constructor, so it outlives loadedModule and
// still exists for the detach.
AFX_EXTENSION_MODULE& ZAVSaveRestoreModule() {
    static AFX_EXTENSION_MODULE state;
    return state;
}

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        AFX_EXTENSION_MODULE& state = ZAVSaveRestoreModule();
        if (state.bInitialized) return TRUE;  // already in the chain
        if (!AfxInitExtensionModule(state, instance)) return FALSE;
        new CDynLinkLibrary(state);  // the class library owns and deletes the node
        return TRUE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(ZAVSaveRestoreModule());
        return TRUE;
    }
    return TRUE;
}
