#include "platform/PathMap.h"
#include "platform/PosixFile.h"
#include "platform/Win32.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so files left by one test are not seen by
// the next. The C: mapping is static and does not go away with the object, hence the pair of
// hooks.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { PathMap::SetDrive('C', dir.Path()); }
    // Runs before dir is destroyed, and also after a failed ASSERT, so no mapping outlives the
    // directory it points to.
    void TearDown() override { PathMap::ClearDrives(); }

    // The caller owns the handle and must close it: a leaked one with share 0 would make later
    // opens, moves and deletes of that file fail with a sharing violation.
    HANDLE Open(const char* path, DWORD access, DWORD share, DWORD creation = OPEN_EXISTING) {
        return CreateFileA(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Opens the file in another process through the layer: 0 or the error it met.
    int OpenElsewhere(const char* path, const char* access, DWORD share) {
        // The single quotes stop the shell from treating backslashes as escapes, so neither path
        // may contain a single quote itself. The share mode travels as a decimal number:
        // FILE_SHARE_READ | FILE_SHARE_WRITE is 1 | 2 and arrives as "3".
        const std::string command = std::string("'") + ZAV_OPEN_PROBE + "' '" + dir.Path() + "' '" + path + "' " +
                                    access + " " + std::to_string(share);
        // system() waits for the probe to end, so handles held by the test stay open during the
        // whole attempt.
        const int status = std::system(command.c_str());
        // An exit status keeps only 8 bits, so just errors up to 255 can be compared this way; a
        // sharing violation, 32, fits. A probe ended by a signal gives -1, which matches no error
        // code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    TempDir dir;
};

// The rows run in order on one directory and files they create stay there, so a row that expects a
// new file needs a name no earlier row has used.
TEST_F(FilesTest, CreationModesAndTheirErrors) {
    TempDir::Write(dir / "present.txt", "old content");
    std::filesystem::create_directory(dir / "Sub");
    const struct {
        const char* path;
        DWORD creation;
        bool opens;
        DWORD error;  // last error after the call
    } cases[] = {
        {"C:\\present.txt", CREATE_NEW, false, ERROR_FILE_EXISTS},
        {"C:\\absent.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"C:\\nowhere\\absent.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
        {"C:\\nowhere\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
        {"C:\\absent.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"C:\\sub", OPEN_EXISTING, false, ERROR_ACCESS_DENIED},  // a directory
        {"C:\\PRESENT.TXT", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"C:\\new1.txt", OPEN_ALWAYS, true, ERROR_SUCCESS},
        {"C:\\new2.txt", CREATE_NEW, true, ERROR_SUCCESS},
        {"C:\\Sub\\new3.txt", CREATE_ALWAYS, true, ERROR_SUCCESS},
    };
    // Share mode 0 makes the CloseHandle at the end of the loop necessary: present.txt is opened
    // again after the loop and would be refused while an earlier handle lived.
    for (const auto& c : cases) {
        HANDLE file = Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.creation);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.path;
        // Checked after successes too. OPEN_ALWAYS reports through the last error whether the file
        // was already there, and a newly created file must reset it to ERROR_SUCCESS, since the
        // row before may have left a failure code.
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    // Neither the refused CREATE_NEW nor the successful OPEN_ALWAYS may truncate an existing file.
    EXPECT_EQ(TempDir::Read(dir / "present.txt"), "old content");
    EXPECT_TRUE(std::filesystem::exists(dir / "Sub/new3.txt"));

    HANDLE file = Open("C:\\present.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // succeeded, and says it replaced a file
    CloseHandle(file);
    // Nothing was written through the handle, so the empty content comes from CREATE_ALWAYS alone.
    EXPECT_EQ(TempDir::Read(dir / "present.txt"), "");
}

TEST_F(FilesTest, NewNamesAreCreatedAsGivenInUtf8UnderExistingDirectories) {
    std::filesystem::create_directories(dir / "ZAV/Dossiers");
    // The directory names differ in case from those on disk and must resolve to the existing ones.
    // The last name does not exist yet, so it is stored with the case given here.
    HANDLE file = Open("C:\\zav\\DOSSIERS\\R\xE9sum\xE9.txt", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The single byte E9 is U+00E9, which UTF-8 writes as the two bytes C3 A9. The existing
    // directories keep their own spelling.
    EXPECT_TRUE(std::filesystem::exists(dir / "ZAV/Dossiers/R\xC3\xA9sum\xC3\xA9.txt"));
    // And found again whatever the case.
    EXPECT_NE(GetFileAttributesA("C:\\ZAV\\dossiers\\r\xC9SUM\xC9.TXT"), INVALID_FILE_ATTRIBUTES);
}

// One handle goes through write, size, seek and read in sequence, so each step starts from the
// file position the previous one left.
TEST_F(FilesTest, ReadWriteSizeAndPointer) {
    HANDLE file = Open("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    // Starts at a value other than 0, so the check below proves that GetFileSize wrote the high
    // half.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);
    // Counted from the end: 10 - 4 = 6, which leaves the four bytes "6789" to read.
    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
    char buffer[16] = {};
    // Asks for 16 bytes with only 4 left. A short read is a success, and done is what tells the
    // caller how much of the buffer is valid.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "6789");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));  // end of file is not an error
    // done still held 4 from the read before, so the call has to set it to 0 for callers that loop
    // until nothing comes back.
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    // The returned value alone cannot prove a failure, because the same 32 bits could be the low
    // half of a real position. The last error settles it.
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    LONG far = 1;  // 4 GiB + 2, past the end: allowed, as on Windows
    // far is both input and output: it carries the high 32 bits in and receives the high half of
    // the new position. 1 * 2^32 + 2 therefore comes back as 2 in the result and 1 in far.
    EXPECT_EQ(SetFilePointer(file, 2, &far, FILE_BEGIN), 2u);
    EXPECT_EQ(far, 1);
    CloseHandle(file);

    HANDLE reader = Open("C:\\data.bin", GENERIC_READ, FILE_SHARE_READ);
    // The file itself is writable. The refusal comes from the access asked for at open time, which
    // the handle has to remember.
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(reader);
    EXPECT_FALSE(CloseHandle(reader));  // already closed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // No other handle is opened after the close, so this old value cannot have been given to a new
    // file in the meantime.
    EXPECT_FALSE(ReadFile(reader, buffer, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Sharing is tested in both directions: the second open's access against what the first shares,
// and the first's access against what the second shares. In the third row both only read, yet the
// second shares nothing while a reader exists, so it is refused. In the last row the first handle
// shares reading only, so a writer is refused.
TEST_F(FilesTest, ShareModesInOneProcess) {
    TempDir::Write(dir / "f.txt", "x");
    const struct {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    } cases[] = {
        {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, 0, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
    };
    for (const auto& c : cases) {
        HANDLE first = Open("C:\\f.txt", c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // Spelled in another case, so the conflict must be found from the file reached and not
        // from the text of the path.
        HANDLE second = Open("C:\\F.TXT", c.secondAccess, c.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens) << c.firstShare << "/" << c.secondShare;
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        else
            CloseHandle(second);
        CloseHandle(first);
    }
}

// The probe has its own handle table, so a record kept only in this process could not produce
// these refusals; the lock has to be visible across processes.
TEST_F(FilesTest, ShareModeZeroKeepsOtherProcessesOut) {
    TempDir::Write(dir / "locked.btr", "data");
    HANDLE file = Open("C:\\locked.btr", GENERIC_READ, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // 32 is ERROR_SHARING_VIOLATION, passed back as the probe's exit code. The probe shares
    // everything it can, so the refusal comes from this side's share mode 0.
    EXPECT_EQ(OpenElsewhere("C:\\locked.btr", "r", FILE_SHARE_READ | FILE_SHARE_WRITE), 32);
    EXPECT_EQ(OpenElsewhere("C:\\locked.btr", "w", FILE_SHARE_READ | FILE_SHARE_WRITE), 32);
    CloseHandle(file);
    // The strictest open possible, reading and writing with nothing shared, succeeds once the
    // handle is closed, so closing releases the lock completely.
    EXPECT_EQ(OpenElsewhere("C:\\locked.btr", "rw", 0), 0);

    // A refused CREATE_ALWAYS must not have emptied the held file.
    file = Open("C:\\locked.btr", GENERIC_WRITE, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The sharing check has to come before the truncation. Emptying the file as part of the open
    // and testing for a conflict afterwards would return the right error with the data already
    // lost.
    EXPECT_EQ(Open("C:\\locked.btr", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(file);
    EXPECT_EQ(TempDir::Read(dir / "locked.btr"), "data");
}

// POSIX lets an open file be unlinked or renamed, so the layer must refuse by itself. Sharing for
// reading and writing does not help, because deletion needs a share flag of its own.
TEST_F(FilesTest, AnOpenFileCannotBeDeletedNorMoved) {
    TempDir::Write(dir / "held.btr", "data");
    // The braces give both values the type DWORD, which the initializer list needs in order to
    // have a single element type.
    for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        HANDLE file = Open("C:\\held.btr", GENERIC_READ, share);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(DeleteFileA("C:\\held.btr"));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(MoveFileA("C:\\held.btr", "C:\\moved.btr"));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        CloseHandle(file);
    }
    EXPECT_EQ(TempDir::Read(dir / "held.btr"), "data");
    // The same calls now succeed, which shows that the open handle was the only obstacle.
    EXPECT_TRUE(MoveFileA("C:\\held.btr", "C:\\moved.btr"));
    EXPECT_TRUE(DeleteFileA("C:\\moved.btr"));
}

// SQLite opens the database by its POSIX path and knows nothing of the layer's share modes. The
// exclusion works only if share mode 0 takes a lock on the file that SQLite's own locking
// respects.
TEST_F(FilesTest, AReaderWithShareModeZeroStopsSqliteWriting) {
    const std::string db = dir / "events.db";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr),
              SQLITE_OK);

    HANDLE file = Open("C:\\EVENTS.DB", GENERIC_READ, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // No busy timeout is set on the connection, so the insert gives up at once and does not wait
    // for the handle to close.
    const int blocked = sqlite3_exec(handle, "INSERT INTO t VALUES(2);", nullptr, nullptr, nullptr);
    EXPECT_TRUE(blocked == SQLITE_BUSY || blocked == SQLITE_LOCKED) << sqlite3_errmsg(handle);
    CloseHandle(file);
    // The same connection must recover as soon as the lock is gone, without being reopened.
    EXPECT_EQ(sqlite3_exec(handle, "INSERT INTO t VALUES(3);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

// Permission bits do not stop root, so relying on the kernel to refuse would let these calls
// through when the tests run as root. The layer has to test the read-only state itself.
TEST_F(FilesTest, ReadOnlyFilesRefuseWritingDeletingAndReplacingEvenForRoot) {
    TempDir::Write(dir / "ro.txt", "keep");
    TempDir::Write(dir / "other.txt", "other");
    ASSERT_TRUE(SetFileAttributesA("C:\\RO.TXT", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // The attribute is kept as the absence of write permission, and it counts only if owner, group
    // and others have all lost it.
    EXPECT_EQ(std::filesystem::status(dir / "ro.txt").permissions() & std::filesystem::perms::all &
                  (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                   std::filesystem::perms::others_write),
              std::filesystem::perms::none);

    // Closes what it opens, so one attempt cannot disturb the next with a sharing violation. After
    // a refusal it makes no further layer call, which keeps the last error intact for the loop
    // below.
    const auto opens = [](DWORD creation) {
        HANDLE file = CreateFileA("C:\\ro.txt", GENERIC_WRITE, 0, nullptr, creation, 0, nullptr);
        const bool opened = file != INVALID_HANDLE_VALUE;
        if (opened) CloseHandle(file);
        return opened;
    };
    const struct {
        const char* what;
        std::function<bool()> call;
    } refused[] = {
        {"open for writing", [&] { return opens(OPEN_EXISTING); }},
        {"OPEN_ALWAYS for writing", [&] { return opens(OPEN_ALWAYS); }},
        {"CREATE_ALWAYS", [&] { return opens(CREATE_ALWAYS); }},
        {"TRUNCATE_EXISTING", [&] { return opens(TRUNCATE_EXISTING); }},
        {"DeleteFileA", [] { return DeleteFileA("C:\\ro.txt") != FALSE; }},
        {"CopyFileA over it", [] { return CopyFileA("C:\\other.txt", "C:\\ro.txt", FALSE) != FALSE; }},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(r.call()) << r.what;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << r.what;
    }
    // The truncating modes and the copy must refuse before they touch the content.
    EXPECT_EQ(TempDir::Read(dir / "ro.txt"), "keep");

    HANDLE reader = Open("C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    // FILE_ATTRIBUTE_NORMAL has no read-only bit, so setting it gives write permission back, and
    // the deletion refused above then works.
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(DeleteFileA("C:\\ro.txt"));

    // A new file created read-only is still written through the handle that created it.
    HANDLE fresh =
        CreateFileA("C:\\fresh.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Write access is settled when the handle is made; the read-only bit concerns later opens.
    EXPECT_TRUE(WriteFile(fresh, "abc", 3, &written, nullptr));
    CloseHandle(fresh);
    EXPECT_NE(GetFileAttributesA("C:\\fresh.txt") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(FilesTest, MoveNeverReplaces) {
    TempDir::Write(dir / "a.txt", "A");
    TempDir::Write(dir / "b.txt", "B");
    // The target differs in case from b.txt but names the same file, so it counts as taken. A
    // plain rename would have replaced it silently.
    EXPECT_FALSE(MoveFileA("C:\\a.txt", "C:\\B.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(TempDir::Read(dir / "a.txt"), "A");
    EXPECT_EQ(TempDir::Read(dir / "b.txt"), "B");

    EXPECT_TRUE(MoveFileA("C:\\A.TXT", "C:\\c.txt"));
    EXPECT_EQ(TempDir::Read(dir / "c.txt"), "A");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));

    EXPECT_TRUE(MoveFileA("C:\\c.txt", "C:\\C.txt"));  // a change of case only
    // The lookup for the new name finds the source itself, which must not count as an existing
    // target. The pair of checks tells c.txt from C.txt, so it needs a case-sensitive file system.
    EXPECT_TRUE(std::filesystem::exists(dir / "C.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.txt"));

    std::filesystem::create_directories(dir / "Dir/Inner");
    EXPECT_TRUE(MoveFileA("C:\\dir", "C:\\Moved"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Moved/Inner"));

    // A missing source gives ERROR_FILE_NOT_FOUND, while a missing directory on the target side
    // gives ERROR_PATH_NOT_FOUND. Callers can tell the two apart.
    EXPECT_FALSE(MoveFileA("C:\\absent", "C:\\x"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileA("C:\\b.txt", "C:\\nowhere\\b.txt"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, AReplacingMoveIsOneRenameOverAFileOnly) {
    TempDir::Write(dir / "staged", "new");
    TempDir::Write(dir / "Target.btr", "old");
    EXPECT_TRUE(MoveFileExA("C:\\staged", "C:\\TARGET.BTR", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(TempDir::Read(dir / "Target.btr"), "new");  // the existing name keeps its case
    EXPECT_FALSE(std::filesystem::exists(dir / "staged"));

    std::filesystem::create_directory(dir / "Dir");
    TempDir::Write(dir / "ro", "read-only");
    ASSERT_TRUE(SetFileAttributesA("C:\\ro", FILE_ATTRIBUTE_READONLY));
    TempDir::Write(dir / "other", "x");
    // The replace flag covers ordinary files only: a directory or a read-only file in the way is
    // refused, and the source stays where it was.
    for (const char* target : {"C:\\Dir", "C:\\ro"}) {
        EXPECT_FALSE(MoveFileExA("C:\\other", target, MOVEFILE_REPLACE_EXISTING)) << target;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << target;
    }
    EXPECT_EQ(TempDir::Read(dir / "other"), "x");
    HANDLE const held = Open("C:\\other", GENERIC_READ, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TempDir::Write(dir / "free", "y");
    // Here the target is held, not the source. Replacing it would take the file away from under an
    // open handle.
    EXPECT_FALSE(MoveFileExA("C:\\free", "C:\\other", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The handle was opened for reading only, and the flush is still expected to succeed.
    EXPECT_TRUE(FlushFileBuffers(held));
    CloseHandle(held);
    EXPECT_TRUE(MoveFileExA("C:\\free", "C:\\new-name", MOVEFILE_REPLACE_EXISTING));  // nothing to replace
    EXPECT_TRUE(FlushFileSystemA("C:\\new-name"));
    EXPECT_TRUE(FlushFileSystemA("C:\\Dir"));
}

// The batch keeps MoveFileExA's rules move by move, across many directories at once.
TEST_F(FilesTest, ManyReplacingMovesKeepTheRulesOfOne) {
    // 40 directories with 5 files give 200 moves. Six special ones in D0 follow, so the batch
    // holds 206.
    constexpr int kDirectories = 40;
    std::vector<std::string> paths;  // from, to, from, to...
    for (int d = 0; d < kDirectories; ++d) {
        const std::string name = "D" + std::to_string(d);
        std::filesystem::create_directory(dir / name);
        for (int f = 0; f < 5; ++f) {
            const std::string file = name + "/f" + std::to_string(f);
            TempDir::Write(dir / (file + ".new"), "new " + file);
            // Files 0, 2 and 4 have something to replace, files 1 and 3 do not, so both kinds of
            // move occur in every directory.
            if (f % 2 == 0) TempDir::Write(dir / file, "old");
            paths.push_back("C:\\" + name + "\\f" + std::to_string(f) + ".new");
            paths.push_back("C:\\" + name + "\\f" + std::to_string(f));
        }
    }
    // In D0: another case, a read-only target (released by the retry), a source gone, two
    // moves to one target (the later wins), a link replaced as a link.
    TempDir outside;
    // Lies outside drive C:. If the link were followed, this content would be overwritten.
    TempDir::Write(outside / "kept", "outside");
    TempDir::Write(dir / "D0/Infos.btr", "old");
    TempDir::Write(dir / "D0/infos.new", "new infos");
    TempDir::Write(dir / "D0/ro", "old");
    ASSERT_TRUE(SetFileAttributesA("C:\\D0\\ro", FILE_ATTRIBUTE_READONLY));
    TempDir::Write(dir / "D0/ro.new", "new ro");
    TempDir::Write(dir / "D0/twice.1.new", "first");
    TempDir::Write(dir / "D0/twice.2.new", "second");
    std::filesystem::create_symlink(outside / "kept", dir / "D0/link");
    TempDir::Write(dir / "D0/link.new", "new link");
    for (const char* pair : {"infos.new|INFOS.BTR", "ro.new|ro", "gone.new|gone", "twice.1.new|twice",
                             "twice.2.new|twice", "link.new|link"}) {
        const std::string text = pair;
        const std::size_t bar = text.find('|');
        paths.push_back("C:\\D0\\" + text.substr(0, bar));
        paths.push_back("C:\\D0\\" + text.substr(bar + 1));
    }
    std::vector<FILE_MOVE> moves;
    // FILE_MOVE keeps bare pointers into paths, so that vector must be complete before this loop
    // and stay unchanged until the last use of moves; growing it could move the strings. The error
    // starts at 12345 to show that the batch writes a result for every move.
    for (std::size_t i = 0; i < paths.size(); i += 2) moves.push_back({paths[i].c_str(), paths[i + 1].c_str(), 12345});
    std::atomic<int> moved{0};
    std::vector<std::string> retried;
    std::mutex retriedLock;
    std::size_t lastProgress = 0;
    FILE_MOVE_CALLBACKS callbacks;
    // Removes the read-only bit so that the second attempt can succeed. The lock and the atomic
    // counter allow these callbacks to arrive on several threads at once.
    callbacks.beforeRetry = [&](std::size_t i) {
        std::lock_guard<std::mutex> hold(retriedLock);
        retried.push_back(moves[i].to);
        SetFileAttributesA(moves[i].to, 0);
    };
    callbacks.moved = [&](std::size_t) { ++moved; };
    callbacks.progress = [&](std::size_t done) { lastProgress = done; };
    EXPECT_FALSE(ReplaceFilesA(moves.data(), moves.size(), callbacks));  // "gone" is missing

    for (int d = 0; d < kDirectories; ++d)
        for (int f = 0; f < 5; ++f) {
            const std::string file = "D" + std::to_string(d) + "/f" + std::to_string(f);
            EXPECT_EQ(TempDir::Read(dir / file), "new " + file);
            EXPECT_FALSE(std::filesystem::exists(dir / (file + ".new"))) << file;
        }
    EXPECT_EQ(TempDir::Read(dir / "D0/Infos.btr"), "new infos");  // under its own name
    EXPECT_FALSE(std::filesystem::exists(dir / "D0/INFOS.BTR"));
    EXPECT_EQ(TempDir::Read(dir / "D0/ro"), "new ro");
    // Only the read-only target asks for a retry. The missing source is reported without one.
    EXPECT_EQ(retried, std::vector<std::string>{"C:\\D0\\ro"});
    // The six special moves are the last ones, at 200 to 205, and "gone" is the third: 206 - 4 =
    // 202.
    EXPECT_EQ(moves[moves.size() - 4].error, ERROR_FILE_NOT_FOUND);
    // Moves after the missing source, in the same directory, are still carried out and in the
    // order given. A source that is gone does not stop its directory.
    EXPECT_EQ(TempDir::Read(dir / "D0/twice"), "second");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "D0/link"));
    EXPECT_EQ(TempDir::Read(dir / "D0/link"), "new link");
    EXPECT_EQ(TempDir::Read(outside / "kept"), "outside");
    EXPECT_EQ(moved.load(), static_cast<int>(moves.size()) - 1);
    // Progress counts the moves that succeeded, so it ends at 205 and not 206.
    EXPECT_EQ(lastProgress, moves.size() - 1);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i == moves.size() - 4) continue;
        EXPECT_EQ(moves[i].error, ERROR_SUCCESS) << moves[i].to;
    }
}

// A move refused (a held target, a directory in the way, a held source) stops its
// directory's moves, not the others'.
TEST_F(FilesTest, AFailedMoveStopsOnlyItsDirectory) {
    for (const char* name : {"A", "B", "C", "D"}) std::filesystem::create_directory(dir / name);
    // Each file contains its own path, so the content read later tells which file ended up under a
    // name.
    for (const char* file : {"A/x", "A/x.new", "A/y.new", "B/z.new", "C/h.new", "D/w.new"})
        TempDir::Write(dir / file, file);
    std::filesystem::create_directory(dir / "B/z");
    // Sharing for reading is not enough to let a file be replaced or moved, so both held files
    // block their moves.
    HANDLE const heldTarget = Open("C:\\A\\x", GENERIC_READ, FILE_SHARE_READ);
    HANDLE const heldSource = Open("C:\\C\\h.new", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(heldTarget, INVALID_HANDLE_VALUE);
    ASSERT_NE(heldSource, INVALID_HANDLE_VALUE);
    FILE_MOVE moves[] = {{"C:\\A\\x.new", "C:\\A\\x", 1},
                         {"C:\\A\\y.new", "C:\\A\\y", 1},
                         {"C:\\B\\z.new", "C:\\B\\z", 1},
                         {"C:\\C\\h.new", "C:\\C\\h", 1},
                         {"C:\\D\\w.new", "C:\\D\\w", 1}};
    std::atomic<int> retries{0};
    FILE_MOVE_CALLBACKS callbacks;
    // Counts but repairs nothing, so the second attempt meets the same obstacle and the failure
    // stands.
    callbacks.beforeRetry = [&](std::size_t) { ++retries; };
    EXPECT_FALSE(ReplaceFilesA(moves, 5, callbacks));
    EXPECT_EQ(moves[0].error, ERROR_SHARING_VIOLATION);
    // The skipped move takes over the error of the move that stopped its directory, so no entry
    // keeps its starting value of 1.
    EXPECT_EQ(moves[1].error, ERROR_SHARING_VIOLATION);  // not tried after the failure
    EXPECT_EQ(moves[2].error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(moves[3].error, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(moves[4].error, ERROR_SUCCESS);
    // One retry each for A\x, B\z and C\h. A\y was never attempted, so it asks for none.
    EXPECT_EQ(retries.load(), 3);
    EXPECT_EQ(TempDir::Read(dir / "A/x"), "A/x");
    EXPECT_TRUE(std::filesystem::exists(dir / "A/y.new"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "B/z"));
    EXPECT_TRUE(std::filesystem::exists(dir / "C/h.new"));
    EXPECT_EQ(TempDir::Read(dir / "D/w"), "D/w.new");
    CloseHandle(heldTarget);
    CloseHandle(heldSource);
}

// Links are reported and acted on as links, never through them; FIFOs are not files.
TEST_F(FilesTest, LinksAreNeverFollowedAndFifosNeverOpened) {
    TempDir outside;
    TempDir::Write(outside / "protected", "outside");
    // With the target read-only, a call that follows the link gives itself away: it would report
    // the read-only attribute, or add write permission to this file.
    ASSERT_EQ(chmod((outside / "protected").c_str(), 0444), 0);
    std::filesystem::create_symlink(outside / "protected", dir / "link.new");
    std::filesystem::create_directory_symlink(outside.Path(), dir / "dirlink");

    EXPECT_EQ(GetFileAttributesA("C:\\link.new"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("C:\\dirlink"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(SetFileAttributesA("C:\\link.new", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    struct stat st {};
    ASSERT_EQ(stat((outside / "protected").c_str(), &st), 0);
    // Setting FILE_ATTRIBUTE_NORMAL through the link would have restored write permission here.
    EXPECT_EQ(st.st_mode & 0222, 0u);

    EXPECT_TRUE(MoveFileA("C:\\link.new", "C:\\moved.new"));  // the link itself moves
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "moved.new"));
    EXPECT_TRUE(DeleteFileA("C:\\moved.new"));
    // symlink_status looks at the entry itself; a plain exists() would follow a link and answer
    // for its target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "moved.new")));
    EXPECT_EQ(TempDir::Read(outside / "protected"), "outside");

    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(GetFileAttributesA("C:\\fifo"), FILE_ATTRIBUTE_DEVICE);
    for (DWORD const creation : {OPEN_EXISTING, OPEN_ALWAYS}) {
        // A blocking POSIX open of a FIFO for writing waits for a reader, and there is none here,
        // so a plain open would hang the test.
        EXPECT_EQ(Open("C:\\fifo", GENERIC_WRITE, 0, creation), INVALID_HANDLE_VALUE);  // returns, never blocks
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
}

TEST_F(FilesTest, CopyKeepsContentAndReadOnlyBit) {
    TempDir::Write(dir / "src.txt", std::string(200000, 'z'));
    ASSERT_TRUE(SetFileAttributesA("C:\\src.txt", FILE_ATTRIBUTE_READONLY));
    TempDir::Write(dir / "exists.txt", "e");
    // The last argument TRUE forbids replacing, and the same copy with FALSE goes through.
    EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\exists.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileA("C:\\src.txt", "C:\\exists.txt", FALSE));
    EXPECT_EQ(TempDir::Read(dir / "exists.txt"), std::string(200000, 'z'));
    // exists.txt was writable before, so the read-only bit came from the source along with the
    // content.
    EXPECT_NE(GetFileAttributesA("C:\\exists.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(CopyFileA("C:\\absent.txt", "C:\\x.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, DirectoriesAndDeletion) {
    EXPECT_TRUE(CreateDirectoryA("C:\\Folder", nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Folder"));
    const struct {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"create again, other case", [] { return CreateDirectoryA("C:\\FOLDER", nullptr); }, ERROR_ALREADY_EXISTS},
        {"create under a missing parent", [] { return CreateDirectoryA("C:\\none\\x", nullptr); },
         ERROR_PATH_NOT_FOUND},
        {"remove missing", [] { return RemoveDirectoryA("C:\\none"); }, ERROR_FILE_NOT_FOUND},
        {"delete missing", [] { return DeleteFileA("C:\\none.txt"); }, ERROR_FILE_NOT_FOUND},
        {"delete in missing dir", [] { return DeleteFileA("C:\\none\\x.txt"); }, ERROR_PATH_NOT_FOUND},
        {"delete a directory", [] { return DeleteFileA("C:\\folder"); }, ERROR_ACCESS_DENIED},
    };
    // The rows fail without changing anything, so their order is free. A missing last name gives
    // ERROR_FILE_NOT_FOUND, a missing directory before it ERROR_PATH_NOT_FOUND.
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    TempDir::Write(dir / "Folder/f.txt", "x");
    EXPECT_FALSE(RemoveDirectoryA("C:\\folder"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // The path is found but is not a directory, which has its own error. The file must survive
    // this call, because the next deletion expects it.
    EXPECT_FALSE(RemoveDirectoryA("C:\\folder\\F.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_TRUE(DeleteFileA("C:\\folder\\F.TXT"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\folder"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Folder"));
}

TEST_F(FilesTest, TempPathIsAWindowsDirectoryWithItsSeparator) {
    char buffer[MAX_PATH];
    // With too little room the result is the size needed, not a length written, so callers must
    // compare it with their buffer before using the text.
    EXPECT_GT(GetTempPathA(2, buffer), 2u);  // asks for more room
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    ASSERT_GT(length, 3u);
    // On success the length leaves out the final null, so the last character is at length - 1.
    EXPECT_EQ(buffer[length - 1], '\\');
    EXPECT_EQ(GetFileAttributesA(buffer) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

// The backup's open of a listed file: what CreateFileA without sharing answers, the
// path as written tried first, any other case found by the lookup.
TEST_F(FilesTest, AListedFileOpensLikeCreateFileWithoutSharing) {
    TempDir::Write(dir / "Data.btr", "data");
    TempDir::Write(dir / "held.txt", "held");
    std::filesystem::create_directory(dir / "Sub");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    HANDLE const other = Open("C:\\held.txt", GENERIC_READ, 0);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const struct {
        const char* path;
        bool opens;
        DWORD error;
    } cases[] = {
        {"C:\\Data.btr", true, ERROR_SUCCESS},
        {"C:\\DATA.BTR", true, ERROR_SUCCESS},  // another case: the lookup finds it
        {"C:\\absent.txt", false, ERROR_FILE_NOT_FOUND},
        {"C:\\nowhere\\absent.txt", false, ERROR_PATH_NOT_FOUND},
        {"C:\\Sub", false, ERROR_ACCESS_DENIED},   // a directory
        {"C:\\fifo", false, ERROR_ACCESS_DENIED},  // returns, never blocks
        {"C:\\held.txt", false, ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        // Held without sharing until it is closed: another process cannot even read it.
        int const descriptor = OpenListedFileDescriptor(c.path);
        EXPECT_EQ(descriptor >= 0, c.opens) << c.path;
        // A plain descriptor comes back instead of a HANDLE, but the reason for a failure still
        // travels through GetLastError().
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        if (descriptor >= 0) {
            // The path is fixed because both rows that open reach Data.btr. A new row that opens
            // another file would need its own path here.
            EXPECT_EQ(OpenElsewhere("C:\\Data.btr", "r", FILE_SHARE_READ), static_cast<int>(ERROR_SHARING_VIOLATION));
            CloseListedFile(descriptor);
            EXPECT_EQ(OpenElsewhere("C:\\Data.btr", "r", FILE_SHARE_READ), 0);
        }
    }
    // Kept open through the whole loop, since the held.txt row depends on it.
    CloseHandle(other);
}

}  // namespace
