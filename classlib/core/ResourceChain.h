// The resource chain: the application's resources first, then each extension module
// in the order the modules joined. Every lookup by id (strings, dialog templates,
// bitmaps, icons) goes through AfxFindResourceHandle, so that an id the application
// also holds resolves to the application's resource.
#pragma once

#include "classlib/core/ResourceModule.h"
#include "classlib/core/WinUser.h"
#include "runtime/Chaine.h"

#include <string>

// The application's own resources (first in the chain); null when it has none.
void AfxSetResourceHandle(HINSTANCE instance);
HINSTANCE AfxGetResourceHandle();

// The module holding the resource; for RT_STRING the name is the block number
// (id / 16 + 1). Null when no module in the chain holds it.
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);

// Loads string id from a module into buffer (Windows-1252); returns its length, 0 when absent.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// Finds the string through the chain; false when no module holds it.
bool AfxLoadString(UINT id, Chaine& text);
bool AfxLoadStringUtf8(UINT id, std::string& text);
// The dialog template through the chain; null when absent.
const DialogTemplate* AfxFindDialogTemplate(UINT id);

// Makes Chaine(id) load its text through the chain (done when a module joins it).
void AfxRegisterStringLookup();

// Extension modules
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized = FALSE;
    HMODULE hModule = nullptr;
    HMODULE hResource = nullptr;
};

// Fills the record for the module's instance; FALSE when the instance is null.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Removes this module's chain nodes (deleting them) and clears the record; with all,
// every extension module leaves the chain.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// A node of the chain: created for an initialised module, it joins the chain; the
// library deletes it at termination.
class CDynLinkLibrary {
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system = FALSE);
    CDynLinkLibrary(HINSTANCE module, HINSTANCE resource);
    virtual ~CDynLinkLibrary();
    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;
};

// The number of nodes in the chain (for diagnostics and tests).
int AfxExtensionModuleCount();
