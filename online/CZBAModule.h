// CZBAModule: the online-backup service library, loaded once per process. Either all
// nine entry points are found or the library counts as not loaded, and then every
// operation answers 0 or false. Why it is not loaded is kept: the file it was looked
// for under, the entry point that was missing, and the loader's own reason.
#pragma once

#include "online/ZBARecords.h"
#include "platform/Win32.h"

#include <cstdint>
#include <string>

class CZBAModule {
public:
    // The process-wide instance, loading "DERUzIZO.dll" on the first call.
    static CZBAModule& Instance();

    // Loads the named library; the process-wide instance uses "DERUzIZO.dll".
    explicit CZBAModule(const char* libraryName = "DERUzIZO.dll");
    virtual ~CZBAModule();
    CZBAModule(const CZBAModule&) = delete;
    CZBAModule& operator=(const CZBAModule&) = delete;

    std::uint32_t Init(ZBAInitRecord* record) const;
    bool Exit(std::uint32_t handle) const;
    bool Execute(std::uint32_t handle, ZBABackupRecord* record) const;
    bool GetErrorStatus(std::uint32_t handle, ZBAStatusRecord* status) const;
    // The technical reason of the last failure (libcurl's text, say), from the optional
    // entry point ZBAGetErrorDetail; false when the library has none.
    bool GetErrorDetail(std::uint32_t handle, char* text, std::uint32_t size) const;
    bool IsLoaded() const { return m_hModule != nullptr; }

    // The library's file as this system names it ("libDERUzIZO.so").
    const std::string& FileName() const { return m_FileName; }
    // The first entry point found missing; empty when the file itself did not load.
    const std::string& MissingEntry() const { return m_MissingEntry; }
    // The loader's reason (English), empty once loaded.
    const std::string& LoadError() const { return m_LoadError; }

private:
    using InitFn = std::uint32_t (*)(ZBAInitRecord*);
    using ExitFn = std::int32_t (*)(std::uint32_t);
    using ExecuteFn = std::int32_t (*)(std::uint32_t, ZBABackupRecord*);
    using StatusFn = std::int32_t (*)(std::uint32_t, ZBAStatusRecord*);
    using DetailFn = std::int32_t (*)(std::uint32_t, char*, std::uint32_t);

    FARPROC Lookup(const char* name);
    void NoteLoadFailure();

    HMODULE m_hModule = nullptr;
    InitFn m_pInit = nullptr;
    ExitFn m_pExit = nullptr;
    ExecuteFn m_pExecute = nullptr;
    StatusFn m_pGetErrorStatus = nullptr;
    FARPROC m_pBackupInit = nullptr;  // the five below are required but never called
    FARPROC m_pBackupRegister = nullptr;
    FARPROC m_pBackupSend = nullptr;
    FARPROC m_pCancel = nullptr;
    FARPROC m_pGetProxySettings = nullptr;
    DetailFn m_pGetErrorDetail = nullptr;  // optional
    std::string m_FileName;
    std::string m_MissingEntry;
    std::string m_LoadError;
};
