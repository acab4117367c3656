// Not Win32: the restore journal's file and key on the system (platform/posix/ and
// platform/windows/ each carry it).
//
// The journal lies in a destination other users may write to, so what is read from it
// is trusted only when the file itself is this user's: a regular file (never a link or
// reparse point, never a FIFO that would block the open), owned by the running user,
// on Linux of mode 0600, of a bounded size. Its lines are proven by a keyed checksum whose
// key only this user can read: UserKey, 32 random bytes kept in the user's state directory
// outside any destination ($XDG_STATE_HOME/zav, else ~/.local/state/zav, made with mode
// 0600; on Windows %LOCALAPPDATA%\zav, private by the profile's access list), made on
// first use. On Linux a journal being written or checked is held by flock; on Windows by
// its share mode (the file is open for nobody else but deletion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace journalfile {

// What may be wrong with a journal file found on disk.
enum class Fault { eNone, eMissing, eBusy, eLink, eNotRegular, eOtherOwner, eOpenMode, eTooLarge, eUnreadable };

// The user's journal key; false when it cannot be read or made (or is not the user's own).
bool UserKey(std::string& key);

// A journal being written: created new (never an existing name), appended to, synced.
class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(Writer const&) = delete;
    Writer& operator=(Writer const&) = delete;
    // False with errno (EEXIST when the name is taken). The file is held locked (a
    // recovery elsewhere leaves it alone) until Close.
    bool Create(std::string const& posixPath);
    // Continues the journal a Reader checked, cut back to its last whole line.
    bool Continue(int fd, std::uint64_t validLength);
    // Keeps the journal a Reader found damaged open and locked, as it is (it is set aside
    // or removed whole, never written to).
    void Hold(int fd);
    // Kept in memory until Push, Sync or Close (or a block's worth): a journal of many
    // lines is written in a few calls rather than one a line.
    bool Append(std::string const& text);
    // Writes what Append kept to the file (not to the disk).
    bool Push();
    bool Sync();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    int fd_ = -1;
    std::string pending_;
};

// A journal found on disk, read line by line with bounds, from a descriptor checked
// before the first byte is read and locked (eBusy when its run holds it).
class Reader {
public:
    static constexpr std::size_t kMaxLine = 1 << 18;
    static constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 31;

    Reader() = default;
    ~Reader();
    Reader(Reader const&) = delete;
    Reader& operator=(Reader const&) = delete;
    Fault Open(std::string const& posixPath);
    // The next line without its terminator; false at the end. complete is false for a
    // last line without terminator or a line longer than kMaxLine (its start is given).
    bool Next(std::string& line, bool& complete);
    // True when nothing follows the line Next gave last.
    bool AtEnd();
    // The bytes up to the end of the line Next gave last.
    std::uint64_t Consumed() const { return consumed_; }
    // The descriptor, handed over (to a Writer's Continue); -1 after.
    int Release();

private:
    bool Fill();
    int fd_ = -1;
    std::string buffer_;
    std::size_t position_ = 0;
    std::uint64_t consumed_ = 0;
    bool ended_ = false;
};

}  // namespace journalfile
