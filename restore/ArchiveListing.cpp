/*
 * Lists an archive and checks its names on a worker thread, or inside the constructor when no
 * thread can be made. The event releases Names() once the list is filled; only the thread's end
 * releases Refused(). No lock guards the results, so readers depend on these two waits.
 */
#include "restore/ArchiveListing.h"

#include "host/utility/EUnzipCmd.h"
#include "restore/ArchiveNameCheck.h"

ArchiveListing::ArchiveListing(EUnzipCmd& archive) : archive_(archive) {
    // Manual reset: the event stays set, so Names() can be called repeatedly.
    namesReady_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = namesReady_ != nullptr ? CreateThread(nullptr, 0, &ArchiveListing::Proc, this, 0, nullptr) : nullptr;
    if (thread_ == nullptr) Work();  // no thread to be had: done here
}

ArchiveListing::~ArchiveListing() {
    // The worker still uses the event and the members, so it must end first.
    Wait();
    if (namesReady_ != nullptr) CloseHandle(namesReady_);
}

DWORD ArchiveListing::Proc(void* self) {
    static_cast<ArchiveListing*>(self)->Work();
    return 0;
}

void ArchiveListing::Work() {
    bool encrypted = false;
    listed_ = archive_.List(names_, encrypted);
    if (listed_ != 0) message_ = archive_.ErrorMessage(listed_);
    // The check reads its own copy of the names, which shares their storage: the run reads
    // them meanwhile and neither writes them.
    PTableau<Chaine> const names = names_;
    if (namesReady_ != nullptr) SetEvent(namesReady_);
    Chaine offending;
    // Skipped after a failed listing, because AllSafe empties message_ and would lose the error
    // text.
    if (listed_ == 0) unsafe_ = !ArchiveNameCheck::AllSafe(names, offending, message_);
}

void ArchiveListing::Wait() {
    if (thread_ == nullptr) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    // Null marks the work as done: later calls to Wait() and Names() return at once.
    thread_ = nullptr;
}

PTableau<Chaine> const& ArchiveListing::Names() {
    if (thread_ != nullptr) WaitForSingleObject(namesReady_, INFINITE);
    return names_;
}

bool ArchiveListing::Refused(Chaine& message, bool unlisted) {
    Wait();
    // With listed_ 5, unsafe_ stays false: unlisted false returns false and leaves message
    // untouched, unlisted true returns the listing's error.
    if (!unsafe_ && (listed_ == 0 || !unlisted)) return false;
    message = message_;
    return true;
}
