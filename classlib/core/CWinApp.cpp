/*
 * Publishes the process-wide application pointer, heads the resource lookup with the application's
 * own module and gives access to its settings. Construction makes the object current and installs
 * the string lookup; SetResourceInstance puts its resources in place later. The integer profile
 * calls work on the same stored text as the string ones, through the single store that Profile()
 * returns.
 */
#include "classlib/core/CWinApp.h"

#include "host/installation/HostProfileStore.h"
#include "classlib/core/ResourceChain.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace {
std::atomic<CWinApp*> currentApp{nullptr};
}

CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName ? appName : "ZAV") {
    currentApp = this;
    AfxRegisterStringLookup();
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    // Clears the pointer only while it still names this object, so destroying an older application
    // leaves a newer one published.
    currentApp.compare_exchange_strong(self, nullptr);
    if (AfxGetResourceHandle() == m_hInstance) AfxSetResourceHandle(nullptr);
}

void CWinApp::SetResourceInstance(HINSTANCE instance) {
    m_hInstance = instance;
    AfxSetResourceHandle(instance);
}

// The previous store is destroyed here, which ends any reference obtained from Profile(). Passing
// null makes the next Profile() call create the default store.
void CWinApp::SetProfileStore(std::unique_ptr<ProfileStore> store) { profile_ = std::move(store); }

ProfileStore& CWinApp::Profile() {
    if (!profile_) profile_ = std::make_unique<HostProfileStore>(m_pszAppName.Str());
    return *profile_;
}

Chaine CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
    std::string value;
    if (section && entry && Profile().Read(section, entry, value)) return Chaine(value.data(), value.size());
    return Chaine(defaultValue ? defaultValue : "");
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    if (!section || !entry) return FALSE;
    return Profile().Write(section, entry, value ? value : "") ? TRUE : FALSE;
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
    std::string value;
    if (!section || !entry || !Profile().Read(section, entry, value) || value.empty())
        return static_cast<UINT>(defaultValue);
    // Parsing stops at the first non-digit: "12px" gives 12, and text with no leading number gives
    // 0 rather than the default.
    return static_cast<UINT>(std::strtol(value.c_str(), nullptr, 10));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    return WriteProfileString(section, entry, std::to_string(value).c_str());
}

CWinApp* AfxGetApp() { return currentApp; }

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_hInstance : nullptr;
}
