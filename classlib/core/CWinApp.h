// CWinApp: the application object. One per process; AfxGetApp() answers it. The host
// application derives from it (and may also derive from the component's interfaces,
// which the component reaches by cross-casting AfxGetApp()).
#pragma once

#include "host/installation/ProfileStore.h"
#include "classlib/core/WinUser.h"
#include "runtime/Chaine.h"

#include <memory>

class CWinApp {
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    Chaine m_pszAppName;
    HINSTANCE m_hInstance = nullptr;  // the application's own resources, first in the chain

    // Sets the application's resources (null: none).
    void SetResourceInstance(HINSTANCE instance);

    // Profile strings (Windows-1252). Without a store set, the host installation's
    // per-user profile is used (HostProfileStore).
    Chaine GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    void SetProfileStore(std::unique_ptr<ProfileStore> store);
    ProfileStore& Profile();

private:
    std::unique_ptr<ProfileStore> profile_;
};

// The application object of the process, or null.
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
