// ZipResult: what the ZIP library answers when it reads or writes an archive. The
// commands above it turn these into their own codes and texts; nothing here is shown.
#pragma once

enum class ZipResult {
    eOk,
    eTruncated,      // the archive ends before what its records promise
    eBadArchive,     // a record, a deflate stream, a size, a CRC or an authentication code does not check
    eWrongPassword,  // no candidate password opens the entry
    eNoPassword,     // the entry is encrypted and no password was given
    eUnsupported,    // a compression or encryption method this library does not read
    eNoMemory,
    eWriteError,  // the sink, or the archive's file, could not be written
    eDiskFull,    // the same, for want of space (or of quota)
    eCancelled,   // the caller asked to stop
    eCannotOpen,  // no archive there: missing, unreadable, not a regular file, or not a ZIP archive
    // Writing an archive:
    eCannotRead,    // a listed file could not be opened or read
    eChanged,       // a listed file changed each time it was read: no copy of one state
    eCannotCreate,  // the temporary archive could not be made, or not put in place
    eEmpty,         // no entry to write (none listed, or every one skipped)
};
