// The host's small file work on Windows: settings read whole only from regular files of
// a bounded size, and lock files that exclude each other within a process as between.
#include "platform/AtomicFile.h"
#include "platform/HostFiles.h"
#include "platform/PathMap.h"
#include "platform/Win32.h"
#include "runtime/Charset.h"

#include "WindowsTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <map>
#include <vector>
#include <string>

namespace {

using zavtest::WindowsTempDir;

// Runs the host's file helpers against real files: bounded reads, lock files, temporary
// directories, private files, path conversion, directory listing and reads at an offset. Each test
// that touches the disk does so in its own WindowsTempDir, whose paths are Windows-1252, while the
// helpers take and return UTF-8. Accented names therefore pass through Cp1252ToUtf8 first; plain
// ASCII names are the same bytes in both. Lock files are handled by descriptor, and a negative one
// means the open failed.
TEST(WindowsHostFilesTest, OnlyARegularFileWithinItsBoundIsRead) {
    WindowsTempDir dir;
    const std::string file = Cp1252ToUtf8(dir / "R\xe9glages.xml");  // the system's paths are UTF-8
    ASSERT_TRUE(WriteFileAtomically(file, "<a/>"));
    // The earlier content shows that a read replaces the string and does not append to it.
    std::string bytes = "old";
    // "<a/>" is exactly 4 bytes, so the bound is inclusive.
    EXPECT_TRUE(ReadRegularFile(file, 4, bytes));
    EXPECT_EQ(bytes, "<a/>");
    EXPECT_FALSE(ReadRegularFile(file, 3, bytes));  // larger than its bound
    // A refused read empties the output, so the text of the earlier read cannot be mistaken for a
    // result.
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(ReadRegularFile(dir.Path(), 100, bytes));
    EXPECT_FALSE(ReadRegularFile(dir / "missing.xml", 100, bytes));
    EXPECT_FALSE(ReadRegularFile("NUL", 100, bytes));  // a device is no settings file

    EXPECT_EQ(KindOfFile(file), FileKind::regular);
    EXPECT_EQ(KindOfFile(dir.Path()), FileKind::directory);
    EXPECT_EQ(KindOfFile(dir / "missing.xml"), FileKind::missing);
    EXPECT_TRUE(KeepOwnerOnly(file));
    EXPECT_FALSE(KeepOwnerOnly(dir.Path()));
    std::string system;
    EXPECT_TRUE(SystemPath((dir / "R\xe9glages.xml").c_str(), system));
    EXPECT_EQ(system, file);
}

TEST(WindowsHostFilesTest, AnExclusiveLockKeepsOutEveryOtherUntilClosed) {
    WindowsTempDir dir;
    const std::string path = dir / "Operation.lck";
    // With false as second argument a missing lock file is not created and the open fails; with
    // true, as below, it is made.
    EXPECT_LT(OpenLockFile(path, false), 0);  // no operation ever ran
    const int operation = OpenLockFile(path, true);
    ASSERT_GE(operation, 0);
    // The second argument chooses the lock: true is exclusive, false is shared.
    ASSERT_TRUE(LockWholeFile(operation, true, false));

    // The probe is a second open of the same file in the same process, so the lock must belong to
    // the open file and not to the process.
    const int probe = OpenLockFile(path, false);
    ASSERT_GE(probe, 0);
    // Cleared first, so that EWOULDBLOCK below can come only from the refused lock.
    errno = 0;
    EXPECT_FALSE(LockWholeFile(probe, false, false));
    EXPECT_EQ(errno, EWOULDBLOCK);
    CloseLockFile(operation);
    // Closing the holder's descriptor was enough to release its lock; the same probe now succeeds
    // without being reopened.
    EXPECT_TRUE(LockWholeFile(probe, false, false));
    // Shared probes never block each other; an exclusive lock waits for them.
    const int second = OpenLockFile(path, false);
    EXPECT_TRUE(LockWholeFile(second, false, false));
    const int writer = OpenLockFile(path, true);
    // Two shared locks are held, by probe and second, and both are closed before the writer tries
    // again.
    EXPECT_FALSE(LockWholeFile(writer, true, false));
    CloseLockFile(probe);
    CloseLockFile(second);
    EXPECT_TRUE(LockWholeFile(writer, true, false));
    CloseLockFile(writer);
}

TEST(WindowsHostFilesTest, TemporaryDirectoriesAreMadeOnceAndRemovedWhole) {
    WindowsTempDir dir;
    EXPECT_TRUE(MakeOwnDirectory(dir / "Temp"));
    EXPECT_TRUE(MakeOwnDirectory(dir / "Temp"));  // already there
    ASSERT_TRUE(WriteFileAtomically(dir / "file", "x"));
    EXPECT_FALSE(MakeOwnDirectory(dir / "file"));

    // MakeUniqueDirectory takes a template ending in XXXXXX and writes the path it made back into
    // the string. The second template is therefore copied before the first call changes it.
    std::string first = dir / "Temp\\work-" + std::to_string(CurrentProcessNumber()) + "-XXXXXX";
    std::string second = first;
    ASSERT_TRUE(MakeUniqueDirectory(first));
    ASSERT_TRUE(MakeUniqueDirectory(second));
    EXPECT_NE(first, second);
    // Exactly two names: the listing leaves out "." and "..".
    EXPECT_EQ(DirectoryNames(dir / "Temp").size(), 2u);
    EXPECT_FALSE(ProcessHasEnded(CurrentProcessNumber()));

    ASSERT_TRUE(CreateDirectoryA((first + "\\deep").c_str(), nullptr));
    ASSERT_TRUE(WriteFileAtomically(first + "\\deep\\f", "x"));
    // Windows refuses to delete a read-only file, so DeleteTree has to cope with the attribute for
    // the next check to hold.
    ASSERT_TRUE(SetFileAttributesA((first + "\\deep\\f").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(DeleteTree(first, false));  // the content only
    EXPECT_EQ(GetFileAttributesA((first + "\\deep").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(first.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteTree(first, true));
    EXPECT_EQ(GetFileAttributesA(first.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteTree(first, true));  // a missing one counts as removed
    // A plain file is not a tree: the call is refused.
    EXPECT_FALSE(DeleteTree(dir / "file", true));

    EXPECT_TRUE(MakeDirectory(dir / "Utilisateurs", false));
    EXPECT_FALSE(MakeDirectory(dir / "file", true));
    const std::string user = CurrentUserName();
    EXPECT_FALSE(user.empty());
    // Without separators or a colon the user name can stand as a single path component.
    EXPECT_EQ(user.find_first_of("\\/:"), std::string::npos);
}

TEST(WindowsHostFilesTest, ASecretsFileIsMadeOnceAndReadWhole) {
    WindowsTempDir dir;
    const std::string path = dir / "SauvegardeInternet.cle";
    const unsigned char key[4] = {1, 2, 3, 4}, other[4] = {9, 9, 9, 9};
    EXPECT_EQ(CreatePrivateFile(path, key, sizeof key), PrivateFileMade::made);
    // The second key is not written: the read below still returns the bytes 1, 2, 3, 4.
    EXPECT_EQ(CreatePrivateFile(path, other, sizeof other), PrivateFileMade::existed);
    unsigned char read[4] = {};
    ASSERT_TRUE(ReadPrivateFile(path, read, sizeof read));
    EXPECT_EQ(std::string(read, read + 4), std::string(key, key + 4));
    unsigned char longer[5] = {};
    EXPECT_FALSE(ReadPrivateFile(path, longer, sizeof longer));  // a short key is no key
    EXPECT_FALSE(ReadPrivateFile(dir.Path(), read, sizeof read));
    // The parent directory is missing and is not created on the way.
    EXPECT_EQ(CreatePrivateFile(dir / "missing\\k", key, sizeof key), PrivateFileMade::failed);
}

TEST(WindowsHostFilesTest, ThePathMapIsTheIdentityInUtf8) {
    std::string system;
    ASSERT_TRUE(PathMap::ToPosix("C:/ZAV/Dossiers\\R\xe9glages", system));
    // The forward slashes become backslashes and the byte E9 becomes C3 A9; the rest is unchanged.
    EXPECT_EQ(system, "C:\\ZAV\\Dossiers\\R\xc3\xa9glages");
    Chaine back;
    ASSERT_TRUE(PathMap::FromPosix(system, back));
    EXPECT_EQ(back.Str(), "C:\\ZAV\\Dossiers\\R\xe9glages");
    EXPECT_FALSE(PathMap::ToPosix("", system));
    // One name for each outcome: an accented letter that Windows-1252 has, a colon, which Windows
    // forbids in names, and Japanese characters that Windows-1252 lacks.
    const struct {
        const char* utf8;
        PathMap::NameFault fault;
    } names[] = {{"Caf\xc3\xa9.btr", PathMap::eNameOk},
                 {"a:b", PathMap::eNameForbiddenCharacter},
                 {"\xe6\x97\xa5\xe6\x9c\xac.txt", PathMap::eNameNotWindows1252}};
    for (const auto& name : names) {
        SCOPED_TRACE(name.utf8);
        EXPECT_EQ(PathMap::FaultOfPosixName(name.utf8), name.fault);
        // The conversion must succeed exactly when the fault check finds nothing, so the two
        // cannot drift apart.
        EXPECT_EQ(PathMap::NameFromPosix(name.utf8, back), name.fault == PathMap::eNameOk);
    }
    EXPECT_FALSE(PathMap::FromPosix("C:\\\xe6\x97\xa5", back));
    EXPECT_EQ(PathMap::ShownText("C:\\ZAV\\x.zip"), "C:\\ZAV\\x.zip");  // shown as Windows writes it
}

TEST(WindowsHostFilesTest, ATreeOfDirectoriesOnlyIsEmptyAndAnythingElseIsNot) {
    WindowsTempDir dir;
    const std::string dest = dir / "dest";
    EXPECT_TRUE(DirectoryHoldsNothing(dest));  // missing
    EXPECT_TRUE(TreeHoldsOnlyDirectories(dest, 4));
    ASSERT_TRUE(MakeDirectory(dest, false));
    EXPECT_TRUE(DirectoryHoldsNothing(dest));
    ASSERT_TRUE(MakeDirectory(dest + "\\a", false));
    ASSERT_TRUE(MakeDirectory(dest + "\\a\\b", false));
    EXPECT_FALSE(DirectoryHoldsNothing(dest));
    // dest, a and b make three levels, which fit a bound of 4 but not the bound of 2 below.
    EXPECT_TRUE(TreeHoldsOnlyDirectories(dest, 4));
    EXPECT_FALSE(TreeHoldsOnlyDirectories(dest, 2));  // deeper than the bound
    // Even an empty file makes the tree count as holding something.
    ASSERT_TRUE(WriteFileAtomically(dest + "\\a\\b\\f", ""));
    EXPECT_FALSE(TreeHoldsOnlyDirectories(dest, 4));
    EXPECT_FALSE(DirectoryHoldsNothing(dest + "\\a\\b\\f"));  // a file there
    EXPECT_GT(MostOpenFiles(), 10000);
}

TEST(WindowsHostFilesTest, TheListerSeesFilesDirectoriesAndReparsePointsForWhatTheyAre) {
    WindowsTempDir dir;
    ASSERT_TRUE(MakeDirectory(dir / "sub", false));
    ASSERT_TRUE(WriteFileAtomically(Cp1252ToUtf8(dir / "Caf\xe9.btr"), "x"));
    // The link cannot be made on every system, so the expected count and the link checks depend on
    // this result.
    const bool linked = dir.MakeLinuxLink(dir / "sub", dir / "link");
    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(ReadDirectoryEntries(dir.Path(), entries));
    std::map<std::string, DirectoryEntry> byName;
    // Entries are looked up by name because the order of a listing is not fixed.
    for (const DirectoryEntry& entry : entries) byName[entry.name] = entry;
    ASSERT_EQ(byName.size(), linked ? 3u : 2u);
    EXPECT_EQ(byName["sub"].type, EntryType::directory);
    EXPECT_EQ(byName["Caf\xc3\xa9.btr"].type, EntryType::regular);  // names in UTF-8
    if (linked) {
        EXPECT_EQ(byName["link"].type, EntryType::link);
        // The entry is reported as a link, not followed, yet still tells that its target is a
        // directory.
        EXPECT_TRUE(byName["link"].linkToDirectory);
        EXPECT_FALSE(byName["link"].linkTargetMissing);
    }
    EXPECT_FALSE(ReadDirectoryEntries(dir / "missing", entries));
}

TEST(WindowsHostFilesTest, ThreadsReadOneDescriptorAtTheirOwnOffsets) {
    WindowsTempDir dir;
    const std::string path = dir / "archive.zip";
    std::string bytes;
    // The letter at an offset is its remainder by 26, so a read from a wrong position usually
    // shows other text.
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    const int fd = OpenLockFile(path, false);
    ASSERT_GE(fd, 0);
    FileIdentity before;
    ASSERT_TRUE(IdentityOfOpenFile(fd, before));
    EXPECT_EQ(before.size, bytes.size());
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // The threads start at 0, 7, 14 and 21 and step by 997, which is 9 more than a
            // multiple of 26, so successive reads begin at different letters: thread 1 reads at 7
            // ('h'), then at 1004 ('q').
            for (std::uint64_t at = static_cast<std::uint64_t>(t) * 7; at + 10 <= bytes.size(); at += 997) {
                char part[10];
                if (!ReadFileAt(fd, at, part, sizeof part) || std::string(part, 10) != bytes.substr(at, 10)) ++wrong;
            }
        });
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    char tail[10];
    // Five bytes are left where ten are asked for; a partial read counts as failure.
    EXPECT_FALSE(ReadFileAt(fd, bytes.size() - 5, tail, sizeof tail));  // past the end
    FileIdentity again;
    ASSERT_TRUE(IdentityOfOpenFile(fd, again));
    EXPECT_TRUE(again == before);
    CloseLockFile(fd);
}

}  // namespace
