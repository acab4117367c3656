/*
 * Binds the entry points of a DLL at run time and forwards four operations to them. The
 * constructor resolves the names one after another through Lookup, and a failed lookup clears
 * m_hModule. That handle is the one state the forwarding methods test, through IsLoaded, before
 * they use a function pointer.
 */
#include "online/CZBAModule.h"

CZBAModule& CZBAModule::Instance() {
    static CZBAModule module;
    return module;
}

// A null from LoadLibraryA needs no test of its own: Lookup then answers null for every name and
// the block at the end runs.
CZBAModule::CZBAModule(const char* libraryName) : m_hModule(LoadLibraryA(libraryName)) {
    m_pInit = reinterpret_cast<InitFn>(Lookup("ZBAInit"));
    m_pExit = reinterpret_cast<ExitFn>(Lookup("ZBAExit"));
    m_pExecute = reinterpret_cast<ExecuteFn>(Lookup("ZBAExecute"));
    m_pGetErrorStatus = reinterpret_cast<StatusFn>(Lookup("ZBAGetErrorStatus"));
    m_pBackupInit = Lookup("ZBABackupInit");
    m_pBackupRegister = Lookup("ZBABackupRegister");
    m_pBackupSend = Lookup("ZBABackupSend");
    m_pCancel = Lookup("ZBACancel");
    m_pGetProxySettings = Lookup("ZBAGetProxySettings");
    if (!m_hModule) {
        // An entry point was missing: none of the pointers may be used.
        m_pInit = nullptr;
        m_pExit = nullptr;
        m_pExecute = nullptr;
        m_pGetErrorStatus = nullptr;
        m_pBackupInit = m_pBackupRegister = m_pBackupSend = m_pCancel = m_pGetProxySettings = nullptr;
    }
}

CZBAModule::~CZBAModule() {
    if (m_hModule) FreeLibrary(m_hModule);
}

// Once a name is missing the library is unloaded, and later lookups give null.
FARPROC CZBAModule::Lookup(const char* name) {
    if (!m_hModule) return nullptr;
    FARPROC const entry = GetProcAddress(m_hModule, name);
    if (!entry) {
        FreeLibrary(m_hModule);
        // Clearing the handle turns IsLoaded false and keeps the destructor from freeing the
        // library a second time.
        m_hModule = nullptr;
    }
    return entry;
}

std::uint32_t CZBAModule::Init(ZBAInitRecord* record) const {
    // CZBASession takes a 0 from here as having no session.
    return IsLoaded() ? m_pInit(record) : 0;
}

bool CZBAModule::Exit(std::uint32_t handle) const {
    return IsLoaded() && m_pExit(handle) != 0;
}

bool CZBAModule::Execute(std::uint32_t handle, ZBABackupRecord* record) const {
    return IsLoaded() && m_pExecute(handle, record) != 0;
}

bool CZBAModule::GetErrorStatus(std::uint32_t handle, ZBAStatusRecord* status) const {
    return IsLoaded() && m_pGetErrorStatus(handle, status) != 0;
}
