// The nine entry points of the online-backup service library, and an optional tenth. Sessions are numbered
// from 1; 0 is never a session. Only ZBAInit, ZBAExit, ZBAExecute and ZBAGetErrorStatus
// do anything: the others exist because clients require them and answer 0.
#include "online/ZBARecords.h"
#include "online/service/ZBAExport.h"
#include "online/service/ZBAUploadSession.h"
#include "platform/Http.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Static inside a function, so the mutex is built on first use and thread-safely, whatever the
// order in which globals are initialised.
std::mutex& SessionsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::uint32_t, std::shared_ptr<ZBAUploadSession>>& Sessions() {
    static std::map<std::uint32_t, std::shared_ptr<ZBAUploadSession>> sessions;
    return sessions;
}

// The returned shared_ptr keeps the session alive after the lock is released. ZBAExit may
// therefore remove the handle during a send without destroying the session under Execute, and
// ZBAGetErrorStatus can run while the send goes on.
std::shared_ptr<ZBAUploadSession> Find(std::uint32_t handle) {
    std::lock_guard<std::mutex> lock(SessionsMutex());
    auto const found = Sessions().find(handle);
    return found == Sessions().end() ? nullptr : found->second;
}

}  // namespace

ZBA_EXPORT std::uint32_t ZBAInit(ZBAInitRecord* record) {
    if (!record || record->size != kZBAInitRecordSize) return 0;
    static std::once_flag httpReady;
    static bool httpOk = false;
    std::call_once(httpReady, [] { httpOk = HttpGlobalInit(); });
    if (!httpOk) return 0;
    static std::uint32_t next = 1;
    std::lock_guard<std::mutex> lock(SessionsMutex());
    const std::uint32_t handle = next++;
    Sessions()[handle] = std::make_shared<ZBAUploadSession>(*record);
    return handle;
}

ZBA_EXPORT std::int32_t ZBAExit(std::uint32_t handle) {
    std::lock_guard<std::mutex> lock(SessionsMutex());
    return Sessions().erase(handle) ? 1 : 0;
}

// Blocks the calling thread until the send ends. A 0 covers an unknown handle, a record of the
// wrong size and a failed send alike; for a failed send the reason is in ZBAGetErrorStatus.
ZBA_EXPORT std::int32_t ZBAExecute(std::uint32_t handle, ZBABackupRecord* record) {
    const std::shared_ptr<ZBAUploadSession> session = Find(handle);
    if (!session || !record || record->size != kZBABackupRecordSize) return 0;
    return session->Execute(*record) ? 1 : 0;
}

ZBA_EXPORT std::int32_t ZBAGetErrorStatus(std::uint32_t handle, ZBAStatusRecord* status) {
    const std::shared_ptr<ZBAUploadSession> session = Find(handle);
    if (!session || !status || status->size != kZBAStatusRecordSize) return 0;
    session->FillStatus(status);
    return 1;
}

// Beyond the nine: the technical reason of the last failure (the HTTP client's text), which the
// error text never carries. A client that does not know it simply does not ask.
ZBA_EXPORT std::int32_t ZBAGetErrorDetail(std::uint32_t handle, char* text, std::uint32_t size) {
    const std::shared_ptr<ZBAUploadSession> session = Find(handle);
    if (!session || !text || size == 0) return 0;
    session->FillDetail(text, size);
    return 1;
}

ZBA_EXPORT std::int32_t ZBABackupInit(std::uint32_t) { return 0; }
ZBA_EXPORT std::int32_t ZBABackupRegister(std::uint32_t) { return 0; }
ZBA_EXPORT std::int32_t ZBABackupSend(std::uint32_t) { return 0; }
#ifndef ZBA_WITHOUT_CANCEL
ZBA_EXPORT std::int32_t ZBACancel(std::uint32_t) { return 0; }
#endif
ZBA_EXPORT std::int32_t ZBAGetProxySettings(std::uint32_t) { return 0; }
