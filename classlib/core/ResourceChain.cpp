/*
 * Finds which module holds a numbered resource and converts string resources from UTF-8 to
 * Windows-1252. One process-wide chain holds the application's handle and the extension nodes,
 * which join in their constructors and leave in their destructors. Lookups walk a list that
 * searchOrder copies from it under the mutex. A module's record has to be filled by
 * AfxInitExtensionModule before a node is built from it, because the node copies the handles at
 * that moment.
 */
#include "classlib/core/ResourceChain.h"

#include "runtime/Charset.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Chain {
    // Recursive, so a thread already holding it can call another function of the chain without
    // deadlocking.
    std::recursive_mutex mutex;
    HINSTANCE application = nullptr;
    std::vector<CDynLinkLibrary*> nodes;
};

Chain& chain() {
    static Chain* instance = new Chain;  // never destroyed: modules leave it during exit
    return *instance;
}

// Application first, then the extension modules, user modules before system ones.
std::vector<ResourceModule*> searchOrder() {
    Chain& c = chain();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    std::vector<ResourceModule*> order;
    if (c.application) order.push_back(ResourceModule::FromInstance(c.application));
    // Pass 0 takes the user modules and pass 1 the system ones, each in joining order: nodes
    // joined as S1, U1, S2, U2 are searched as U1, U2, S1, S2. Nodes without a resource handle are
    // skipped.
    for (int pass = 0; pass < 2; ++pass)
        for (CDynLinkLibrary* node : c.nodes)
            if ((node->m_bSystem != FALSE) == (pass == 1) && node->m_hResource)
                order.push_back(ResourceModule::FromInstance(node->m_hResource));
    return order;
}

bool chaineLookup(unsigned id, Chaine& text) { return AfxLoadString(id, text); }

}  // namespace

void AfxSetResourceHandle(HINSTANCE instance) {
    std::lock_guard<std::recursive_mutex> lock(chain().mutex);
    chain().application = instance;
}

HINSTANCE AfxGetResourceHandle() {
    std::lock_guard<std::recursive_mutex> lock(chain().mutex);
    return chain().application;
}

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) {
    if (!IS_INTRESOURCE(name)) return nullptr;  // resources are found by number only
    // The number is packed in the pointer value itself, as MAKEINTRESOURCE makes it; nothing is
    // dereferenced.
    const UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
    for (ResourceModule* module : searchOrder())
        if (module->Has(type, id)) return module->Instance();
    return nullptr;
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    // Bad arguments return without touching the buffer, whereas an absent string empties it.
    if (!instance || !buffer || size <= 0) return 0;
    std::string utf8;
    if (!ResourceModule::FromInstance(instance)->FindString(id, utf8)) {
        buffer[0] = '\0';
        return 0;
    }
    // Converted before measuring, so the cut falls between single-byte characters and never inside
    // a UTF-8 sequence. With size 4, "Hello" becomes "Hel" and 3 is returned.
    const std::string text = Utf8ToCp1252(utf8);
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

bool AfxLoadStringUtf8(UINT id, std::string& text) {
    // Strings are grouped in blocks of 16 numbered from 1: id 100 lies in block 7, together with
    // 96 to 111.
    HINSTANCE instance = AfxFindResourceHandle(MAKEINTRESOURCE(id / 16 + 1), RT_STRING);
    // The block may be held by a module that lacks this very id: look further then.
    if (instance && ResourceModule::FromInstance(instance)->FindString(id, text)) return true;
    for (ResourceModule* module : searchOrder())
        if (module->FindString(id, text)) return true;
    return false;
}

bool AfxLoadString(UINT id, Chaine& text) {
    std::string utf8;
    // On failure text keeps what it held.
    if (!AfxLoadStringUtf8(id, utf8)) return false;
    const std::string converted = Utf8ToCp1252(utf8);
    text = Chaine(converted.data(), converted.size());
    return true;
}

const DialogTemplate* AfxFindDialogTemplate(UINT id) {
    HINSTANCE instance = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_DIALOG);
    return instance ? ResourceModule::FromInstance(instance)->FindDialog(id) : nullptr;
}

// Registering again installs the same function, so the application and each module can call this
// in any order.
void AfxRegisterStringLookup() { SetStringResourceLookup(&chaineLookup); }

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
    if (!module) return FALSE;
    state.hModule = module;
    state.hResource = module;
    state.bInitialized = TRUE;
    AfxRegisterStringLookup();
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all) {
    // Nodes are gathered first because deleting one erases it from the list being walked. They
    // must come from new, as they are deleted here. The record is cleared last, since its hModule
    // selects the nodes; with all, other modules' nodes go too but only this record is reset.
    std::vector<CDynLinkLibrary*> doomed;
    {
        Chain& c = chain();
        std::lock_guard<std::recursive_mutex> lock(c.mutex);
        for (CDynLinkLibrary* node : c.nodes)
            if (all || node->m_hModule == state.hModule) doomed.push_back(node);
    }
    for (CDynLinkLibrary* node : doomed) delete node;  // each node leaves the chain
    state.bInitialized = FALSE;
    state.hModule = nullptr;
    state.hResource = nullptr;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(system) {
    std::lock_guard<std::recursive_mutex> lock(chain().mutex);
    // Appending makes construction order the search order within the user or system group.
    chain().nodes.push_back(this);
}

// Takes a resource module separate from the code module and always ranks as a user module.
CDynLinkLibrary::CDynLinkLibrary(HINSTANCE module, HINSTANCE resource)
    : m_hModule(module), m_hResource(resource), m_bSystem(FALSE) {
    std::lock_guard<std::recursive_mutex> lock(chain().mutex);
    chain().nodes.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    std::lock_guard<std::recursive_mutex> lock(chain().mutex);
    std::erase(chain().nodes, this);
}

// Counts nodes that searches skip for lack of resources as well, but not the application.
int AfxExtensionModuleCount() {
    std::lock_guard<std::recursive_mutex> lock(chain().mutex);
    return static_cast<int>(chain().nodes.size());
}
