#include "online/CZBAModule.h"

#include <dlfcn.h>
#include <strings.h>

namespace {

// "DERUzIZO.dll" as the platform layer looks it up here: "libDERUzIZO.so".
std::string SystemFileName(const std::string& libraryName) {
    const std::size_t sep = libraryName.find_last_of("\\/");
    std::string file = sep == std::string::npos ? libraryName : libraryName.substr(sep + 1);
    if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0) file.resize(file.size() - 4);
    return "lib" + file + ".so";
}

// The loader's text of its last failure; empty when it has none.
std::string LoaderText() {
    const char* text = dlerror();
    return text ? text : "";
}

}  // namespace

CZBAModule& CZBAModule::Instance() {
    static CZBAModule module;
    return module;
}

CZBAModule::CZBAModule(const char* libraryName)
    : m_hModule(LoadLibraryA(libraryName)), m_FileName(SystemFileName(libraryName ? libraryName : "")) {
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
    if (m_hModule) {
        m_pGetErrorDetail = reinterpret_cast<DetailFn>(GetProcAddress(m_hModule, "ZBAGetErrorDetail"));
    } else {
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

// The platform layer tries two names and keeps no reason: the system's own name is
// asked again here, only for its loader's text (an undefined symbol, a missing file).
void CZBAModule::NoteLoadFailure() {
    void* const again = dlopen(m_FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    m_LoadError = again ? std::string() : LoaderText();
    if (again) dlclose(again);
    if (m_LoadError.empty()) m_LoadError = m_FileName + ": cannot be loaded";
}

// Once a name is missing the library is unloaded, and later lookups give null.
FARPROC CZBAModule::Lookup(const char* name) {
    if (!m_hModule) return nullptr;
    FARPROC const entry = GetProcAddress(m_hModule, name);
    if (!entry) {
        m_MissingEntry = name;
        m_LoadError = LoaderText();
        if (m_LoadError.empty()) m_LoadError = std::string("undefined symbol: ") + name;
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
    return entry;
}

std::uint32_t CZBAModule::Init(ZBAInitRecord* record) const { return IsLoaded() ? m_pInit(record) : 0; }

bool CZBAModule::Exit(std::uint32_t handle) const { return IsLoaded() && m_pExit(handle) != 0; }

bool CZBAModule::Execute(std::uint32_t handle, ZBABackupRecord* record) const {
    return IsLoaded() && m_pExecute(handle, record) != 0;
}

bool CZBAModule::GetErrorStatus(std::uint32_t handle, ZBAStatusRecord* status) const {
    return IsLoaded() && m_pGetErrorStatus(handle, status) != 0;
}

bool CZBAModule::GetErrorDetail(std::uint32_t handle, char* text, std::uint32_t size) const {
    return IsLoaded() && m_pGetErrorDetail && text && size > 0 && m_pGetErrorDetail(handle, text, size) != 0;
}
