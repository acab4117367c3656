// ArchiveListing: a restore run's one listing of its archive, and the one check of its
// names (ArchiveNameCheck), made on a thread of their own while the run does what needs
// neither. The names are there once listed; the check goes on meanwhile, and the run
// asks for its verdict before it changes anything.
#pragma once

#include "platform/Win32.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

class EUnzipCmd;

class ArchiveListing {
public:
    // Starts listing archive (opened by it on its first use), which must outlive this.
    explicit ArchiveListing(EUnzipCmd& archive);
    ~ArchiveListing();
    ArchiveListing(ArchiveListing const&) = delete;
    ArchiveListing& operator=(ArchiveListing const&) = delete;

    // The entries' names (waits for the listing); empty when it failed.
    PTableau<Chaine> const& Names();
    // Waits for the check: true when the archive is not to be restored (a name the check
    // refuses, or with unlisted, an archive that could not be listed), with the text for
    // the user.
    bool Refused(Chaine& message, bool unlisted = true);
    // Until the listing and the check are done.
    void Wait();

private:
    static DWORD Proc(void* self);
    void Work();

    EUnzipCmd& archive_;
    PTableau<Chaine> names_;
    int listed_ = 0;  // the listing's result code
    bool unsafe_ = false;
    Chaine message_;
    HANDLE namesReady_ = nullptr;
    HANDLE thread_ = nullptr;
};
