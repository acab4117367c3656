/*
 * Binds the backup library's entry points at construction and forwards calls to them. The
 * constructor loads the library and looks up each required name through Lookup, which unloads it
 * at the first one missing. A null m_hModule thus stands for both kinds of failure, and the
 * forwarding methods test it before using a pointer.
 */
#include "online/CZBAModule.h"

#include "online/ZBAHostServices.h"
#include "platform/ModuleFile.h"

CZBAModule& CZBAModule::Instance() {
    // Constructed on first use, even if several threads arrive together, and unloaded when the
    // process ends its static objects.
    static CZBAModule module;
    return module;
}

CZBAModule::CZBAModule(const char* libraryName)
    : m_hModule(LoadLibraryA(libraryName)), m_FileName(ModuleSystemFileName(libraryName ? libraryName : "")) {
    // The reason is fetched at once, before another loader call can replace it. The lookups below
    // then return null without touching it.
    if (!m_hModule) NoteLoadFailure();
    m_pInit = reinterpret_cast<InitFn>(Lookup("ZBAInit"));
    m_pExit = reinterpret_cast<ExitFn>(Lookup("ZBAExit"));
    m_pExecute = reinterpret_cast<ExecuteFn>(Lookup("ZBAExecute"));
    m_pGetErrorStatus = reinterpret_cast<StatusFn>(Lookup("ZBAGetErrorStatus"));
    m_pBackupInit = Lookup("ZBABackupInit");
    m_pBackupRegister = Lookup("ZBABackupRegister");
    m_pBackupSend = Lookup("ZBABackupSend");
    m_pCancel = Lookup("ZBACancel");
    m_pGetProxySettings = Lookup("ZBAGetProxySettings");
    // Tested again because a failed Lookup may have cleared the handle since the load.
    if (m_hModule) {
        m_pGetErrorDetail = reinterpret_cast<DetailFn>(GetProcAddress(m_hModule, "ZBAGetErrorDetail"));
        // A library that cannot take the process's symbols at load time (Windows) asks for them.
        if (const auto setHost = reinterpret_cast<ZBASetHostFn>(GetProcAddress(m_hModule, kZBASetHostEntry)))
            setHost(&ZBAHostServicesOfThisProcess());
    } else {
        // An entry point was missing: none of the pointers may be used.
        m_pInit = nullptr;
        // Entries found before the missing one still hold addresses inside the unloaded library,
        // so they are cleared too.
        m_pExit = nullptr;
        m_pExecute = nullptr;
        m_pGetErrorStatus = nullptr;
        m_pBackupInit = m_pBackupRegister = m_pBackupSend = m_pCancel = m_pGetProxySettings = nullptr;
    }
}

CZBAModule::~CZBAModule() {
    if (m_hModule) FreeLibrary(m_hModule);
}

void CZBAModule::NoteLoadFailure() { m_LoadError = ModuleLoadFailure(m_FileName); }

// Once a name is missing the library is unloaded, and later lookups give null.
FARPROC CZBAModule::Lookup(const char* name) {
    if (!m_hModule) return nullptr;
    FARPROC const entry = GetProcAddress(m_hModule, name);
    if (!entry) {
        m_MissingEntry = name;
        // Taken before FreeLibrary, which could replace the loader's message. If the loader gives
        // none, a text naming the entry is used.
        m_LoadError = ModuleEntryFailure();
        if (m_LoadError.empty()) m_LoadError = std::string("undefined symbol: ") + name;
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
    return entry;
}

// A 0 from here can also mean that the library is not loaded; IsLoaded tells the cases apart.
std::uint32_t CZBAModule::Init(ZBAInitRecord* record) const { return IsLoaded() ? m_pInit(record) : 0; }

bool CZBAModule::Exit(std::uint32_t handle) const { return IsLoaded() && m_pExit(handle) != 0; }

bool CZBAModule::Execute(std::uint32_t handle, ZBABackupRecord* record) const {
    return IsLoaded() && m_pExecute(handle, record) != 0;
}

bool CZBAModule::GetErrorStatus(std::uint32_t handle, ZBAStatusRecord* status) const {
    return IsLoaded() && m_pGetErrorStatus(handle, status) != 0;
}

bool CZBAModule::GetErrorDetail(std::uint32_t handle, char* text, std::uint32_t size) const {
    // This entry is optional, so its pointer needs its own test even when the library is loaded.
    return IsLoaded() && m_pGetErrorDetail && text && size > 0 && m_pGetErrorDetail(handle, text, size) != 0;
}
