/*
 * Runs DirectoryBelow on a real temporary directory that stands for drive C:, with dest as its
 * root and a directory outside holding files that must stay as they were. The tests set up files
 * and links directly through the file system, make their calls with Windows paths, then look at
 * the result, the last error, the link named by LinkMet and what is really on disk. GetLastError
 * and LinkMet have to be read right after the call they belong to, since a later call may replace
 * them. Snapshots of the outside directory, taken before and after, show whether a call reached
 * through a link.
 */
#include "platform/DirectoryBelow.h"
#include "platform/PathMap.h"
#include "platform/Win32.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every entry below a directory with its content (files) or its link target.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    // The iterator doesn't enter directory links unless asked to, so a link shows up as one entry
    // and the files behind it are not listed under its name.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded as a file with the target's content.
        if (it->is_symlink())
            entries[path] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            entries[path] = TempDir::Read(path);
        else
            entries[path] = "<dir>";
    }
    return entries;
}

// Gives each test its own tree: an empty dest, and an outside directory with a file at its top and
// one in a subdirectory, so that both file and directory links have something to damage.
class DirectoryBelowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes "C:\dest\a" mean dest/a in the temporary directory. This must come before a
        // DirectoryBelow is built, as its root is given as a path on C:.
        PathMap::SetDrive('C', dir.Path());
        fs::create_directories(dir / "dest");
        fs::create_directories(dir / "outside/d");
        TempDir::Write(dir / "outside/x", "theirs");
        TempDir::Write(dir / "outside/d/y", "theirs too");
    }
    // The drive table is reached through static calls and so outlives the fixture; cleared here,
    // it can't lead the next test to this one's directory.
    void TearDown() override { PathMap::ClearDrives(); }

    // dest/sub becomes a link to the other directory.
    void LinkSub() { fs::create_directory_symlink(dir / "outside", dir / "dest/sub"); }

    TempDir dir;
};

TEST_F(DirectoryBelowTest, ALinkOnTheWayStopsEveryCallAndIsNamed) {
    LinkSub();
    const auto before = Snapshot(dir / "outside");
    using Call = std::function<bool(DirectoryBelow&)>;
    // Each entry turns its call's own way of failing (an invalid handle, a negative descriptor,
    // FALSE, invalid attributes) into one bool, where true means that the call went through. One
    // loop can then hold them all to the same rule.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"CreateFile",
         [](DirectoryBelow& b) {
             // CREATE_ALWAYS is the harshest choice: if the link were followed, outside/x would be
             // emptied and the snapshot would show it.
             HANDLE h = b.CreateFile("C:\\dest\\sub\\x", GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
             // On success the handle is closed so that it doesn't stay open; on failure
             // CloseHandle isn't reached.
             return h != INVALID_HANDLE_VALUE && CloseHandle(h);
         }},
        {"CreateForWriting", [](DirectoryBelow& b) { return b.CreateForWriting("C:\\dest\\SUB\\new") >= 0; }},
        {"CreateDirectory", [](DirectoryBelow& b) { return b.CreateDirectory("C:\\dest\\sub\\n") != FALSE; }},
        {"CreateDirectories", [](DirectoryBelow& b) { return b.CreateDirectories("C:\\dest\\sub\\a\\b") != FALSE; }},
        {"DeleteFile", [](DirectoryBelow& b) { return b.DeleteFile("C:\\dest\\sub\\x") != FALSE; }},
        {"RemoveDirectory", [](DirectoryBelow& b) { return b.RemoveDirectory("C:\\dest\\sub\\d") != FALSE; }},
        {"RemoveTree", [](DirectoryBelow& b) { return b.RemoveTree("C:\\dest\\sub\\d") != FALSE; }},
        {"Move out", [](DirectoryBelow& b) { return b.Move("C:\\dest\\sub\\x", "C:\\dest\\x", 0) != FALSE; }},
        {"Move in",
         [](DirectoryBelow& b) {
             // The source is an ordinary file and only the target lies behind the link, so both
             // ends of a move have to be checked before anything is renamed.
             return b.Move("C:\\dest\\mine", "C:\\dest\\sub\\x", MOVEFILE_REPLACE_EXISTING) != FALSE;
         }},
        {"HardLink", [](DirectoryBelow& b) { return b.HardLink("C:\\dest\\sub\\x", "C:\\dest\\x2") != FALSE; }},
        {"SetAttributes",
         [](DirectoryBelow& b) { return b.SetAttributes("C:\\dest\\sub\\x", FILE_ATTRIBUTE_READONLY) != FALSE; }},
        {"GetAttributes",
         [](DirectoryBelow& b) { return b.GetAttributes("C:\\dest\\sub\\x") != INVALID_FILE_ATTRIBUTES; }},
    };
    TempDir::Write(dir / "dest/mine", "mine");
    for (const auto& [name, call] : calls) {
        // A new object for each call, so that a link named by one call can't answer for the next.
        // The root is given here with a trailing backslash, elsewhere without.
        DirectoryBelow below("C:\\dest\\");
        ASSERT_TRUE(below.IsOpen());
        // Cleared first, so the error checked below must come from this call and not from the one
        // before.
        SetLastError(0);
        EXPECT_FALSE(call(below)) << name;
        EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME) << name;
        // The name comes back as it is on disk: CreateForWriting was asked for "SUB" and the link
        // is still reported as "sub". The path ends at the link, without the names after it.
        EXPECT_EQ(below.LinkMet(), "C:\\dest\\sub") << name;
    }
    EXPECT_EQ(Snapshot(dir / "outside"), before);
    EXPECT_EQ(TempDir::Read(dir / "dest/mine"), "mine");
    EXPECT_FALSE(fs::exists(dir / "dest/x"));
}

TEST_F(DirectoryBelowTest, OnlyPathsBelowTheRootAreTaken) {
    DirectoryBelow below("C:\\dest");
    // Paths are compared by whole names and without case, so "C:\dest2\a" is not below "C:\dest"
    // although the text begins the same. A "." is harmless, but ".." is refused even where the
    // result would stay below, as in "C:\dest\a\..\b". The root itself doesn't count as below, and
    // a path without a drive is refused.
    const struct {
        const char* path;
        bool below;
    } cases[] = {
        {"C:\\dest\\a", true},  {"c:/DEST/a/b", true},   {"C:\\dest\\.\\a", true},   {"C:\\dest", false},
        {"C:\\dest\\", false},  {"C:\\dest2\\a", false}, {"C:\\dest\\..\\x", false}, {"C:\\dest\\a\\..\\b", false},
        {"D:\\dest\\a", false}, {"\\dest\\a", false},    {"C:\\outside\\x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(below.Contains(c.path), c.below) << c.path;
        if (!c.below) {
            // Contains only answers; this checks that a call which changes the disk applies the
            // same test.
            EXPECT_FALSE(below.DeleteFile(c.path)) << c.path;
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.path;
        }
    }
    EXPECT_EQ(TempDir::Read(dir / "outside/x"), "theirs");
    // This path is below the root, so the refusal is about the '?' in the name and has its own
    // error code.
    EXPECT_FALSE(below.CreateDirectory("C:\\dest\\a?b"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // A root that doesn't exist leaves the object closed, and CreateDirectories doesn't make up
    // for it by creating the root.
    DirectoryBelow missing("C:\\nowhere");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.CreateDirectories("C:\\nowhere\\a"));
}

TEST_F(DirectoryBelowTest, TheLastNameIsNeverFollowed) {
    fs::create_symlink(dir / "outside/x", dir / "dest/l");
    fs::create_directory_symlink(dir / "outside/d", dir / "dest/ld");
    DirectoryBelow below("C:\\dest");
    // The attributes are those of the link, with the reparse point flag, not those of the file it
    // leads to. Asking is allowed where opening is not.
    EXPECT_EQ(below.GetAttributes("C:\\dest\\l"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE);
    // Each of these modes would open an existing target for writing, and CREATE_ALWAYS and
    // TRUNCATE_EXISTING would empty it as well, so the link has to be noticed before the mode has
    // an effect.
    for (DWORD creation : {OPEN_EXISTING, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(below.CreateFile("C:\\dest\\l", GENERIC_WRITE, 0, creation, 0), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_EQ(below.LinkMet(), "C:\\dest\\l");
    }
    EXPECT_LT(below.CreateForWriting("C:\\dest\\l"), 0);
    EXPECT_FALSE(below.SetAttributes("C:\\dest\\l", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(below.HardLink("C:\\dest\\l", "C:\\dest\\l2"));
    // The calls meant for directories refuse a link to one. It goes away through DeleteFile
    // further down, which takes the link as a single entry.
    EXPECT_FALSE(below.RemoveTree("C:\\dest\\ld"));
    EXPECT_FALSE(below.RemoveDirectory("C:\\dest\\ld"));
    // A link is never given another name (a later open of that name would follow it);
    // deleting acts on the link itself.
    for (DWORD flags : {DWORD{0}, DWORD{MOVEFILE_REPLACE_EXISTING}}) {
        EXPECT_FALSE(below.Move("C:\\dest\\l", "C:\\dest\\moved", flags));
        EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_EQ(below.LinkMet(), "C:\\dest\\l");
    }
    // Uses symlink_status because a plain exists follows links: it would answer for the target and
    // miss a link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dest/moved")));
    EXPECT_TRUE(below.DeleteFile("C:\\dest\\l"));
    EXPECT_TRUE(below.DeleteFile("C:\\dest\\ld"));
    EXPECT_TRUE(fs::is_empty(dir / "dest"));
    EXPECT_EQ(TempDir::Read(dir / "outside/x"), "theirs");
    EXPECT_EQ(TempDir::Read(dir / "outside/d/y"), "theirs too");
    // The read-only attribute asked for above would have removed this permission if SetAttributes
    // had gone through the link.
    EXPECT_EQ(fs::status(dir / "outside/x").permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST_F(DirectoryBelowTest, NamesFoundWithoutCaseAndTheLayersIndexKeptRight) {
    fs::create_directories(dir / "dest/Sub");
    TempDir::Write(dir / "dest/Sub/File.txt", "one");
    // The two names differ only in case, which the file system under the layer allows, so a search
    // without case finds two candidates.
    TempDir::Write(dir / "dest/Sub/twin", "lower");
    TempDir::Write(dir / "dest/Sub/TWIN", "upper");
    DirectoryBelow below("C:\\DEST");
    // Warm the layer's index of the directory, then change it only through DirectoryBelow.
    EXPECT_NE(GetFileAttributesA("C:\\dest\\sub\\FILE.TXT"), INVALID_FILE_ATTRIBUTES);
    HANDLE file = below.CreateFile("C:\\dest\\SUB\\file.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "one");
    CloseHandle(file);
    // An exact name goes before another case.
    EXPECT_TRUE(below.DeleteFile("C:\\dest\\sub\\TWIN"));
    // The lower-case twin is still there, so the delete took the exact match and not merely the
    // first name that fits.
    EXPECT_EQ(TempDir::Read(dir / "dest/Sub/twin"), "lower");
    // A new name keeps the caller's case, and the layer's lookups see each change at once.
    const int fd = below.CreateForWriting("C:\\dest\\sub\\New.Txt");
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(fs::exists(dir / "dest/Sub/New.Txt"));
    EXPECT_NE(GetFileAttributesA("C:\\dest\\sub\\new.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(below.Move("C:\\dest\\sub\\new.txt", "C:\\dest\\sub\\Renamed", 0));
    // The index must drop the old name and learn the new one in the same step; a stale entry would
    // make a moved file seem present under both.
    EXPECT_EQ(GetFileAttributesA("C:\\dest\\sub\\new.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA("C:\\dest\\sub\\RENAMED"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(below.DeleteFile("C:\\dest\\sub\\file.txt"));
    EXPECT_EQ(GetFileAttributesA("C:\\dest\\sub\\FILE.TXT"), INVALID_FILE_ATTRIBUTES);
    // Only the case changes: the file keeps its place under the new name.
    EXPECT_TRUE(below.Move("C:\\dest\\sub\\renamed", "C:\\dest\\sub\\RENAMED", 0));
    // Checked through the file system, which tells cases apart; the layer's own lookup would
    // accept both spellings and prove nothing.
    EXPECT_TRUE(fs::exists(dir / "dest/Sub/RENAMED"));
    EXPECT_FALSE(fs::exists(dir / "dest/Sub/Renamed"));
}

TEST_F(DirectoryBelowTest, ADirectorySwappedForALinkAfterUseIsFoundNotFollowed) {
    DirectoryBelow below("C:\\dest");
    EXPECT_TRUE(below.StillInPlace());
    // Goes through sub and deep once, so the object has already used these directories when they
    // are swapped.
    ASSERT_TRUE(below.CreateDirectories("C:\\dest\\sub\\deep"));
    int fd = below.CreateForWriting("C:\\dest\\sub\\deep\\first");
    ASSERT_GE(fd, 0);
    close(fd);
    // As a racing user would: the directory moved aside, a link in its place.
    fs::rename(dir / "dest/sub", dir / "dest/sub.old");
    LinkSub();
    // The link's target gets a deep directory too, so a path followed through the link would lead
    // to a place where the file can be created, and the mistake would show.
    fs::create_directories(dir / "outside/deep");
    // Taken after deep was added, so that the directory made by the test itself doesn't count as a
    // change.
    const auto before = Snapshot(dir / "outside");
    // Found at the end of a run, without waiting and without another call through it.
    EXPECT_FALSE(below.StillInPlace());
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(below.LinkMet(), "C:\\dest\\sub");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // Creating a file on the same path must notice the swap too, even though the path worked
    // before.
    fd = below.CreateForWriting("C:\\dest\\sub\\deep\\second");
    EXPECT_LT(fd, 0);
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(below.LinkMet(), "C:\\dest\\sub");
    EXPECT_EQ(Snapshot(dir / "outside"), before);
    // The first file went with its directory when that was renamed; finding the swap doesn't undo
    // earlier work.
    EXPECT_TRUE(fs::exists(dir / "dest/sub.old/deep/first"));
}

TEST_F(DirectoryBelowTest, MovesKeepTheWindowsRules) {
    TempDir::Write(dir / "dest/a", "a");
    TempDir::Write(dir / "dest/b", "b");
    TempDir::Write(dir / "dest/ro", "ro");
    // Without write permission for the owner the layer treats the file as read-only, which the
    // refusals below depend on.
    fs::permissions(dir / "dest/ro", fs::perms::owner_read);
    fs::create_directory(dir / "dest/d");
    DirectoryBelow below("C:\\dest");
    // "B" names the existing "b" because case doesn't count, so a move without the replace flag is
    // refused.
    EXPECT_FALSE(below.Move("C:\\dest\\a", "C:\\dest\\B", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The replace flag doesn't override a read-only target, and in the next case it doesn't
    // replace a directory either.
    EXPECT_FALSE(below.Move("C:\\dest\\a", "C:\\dest\\ro", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(below.Move("C:\\dest\\a", "C:\\dest\\d", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(below.Move("C:\\dest\\none", "C:\\dest\\c", 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A share mode of 0 shares the file with nobody: until the handle is closed, b can be neither
    // replaced nor deleted. POSIX rename and unlink would allow both, so the layer has to check
    // this itself.
    HANDLE held = below.CreateFile("C:\\dest\\b", GENERIC_READ, 0, OPEN_EXISTING, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(below.Move("C:\\dest\\a", "C:\\dest\\b", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(below.DeleteFile("C:\\dest\\b"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(held);
    EXPECT_TRUE(below.Move("C:\\dest\\a", "C:\\dest\\B", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(TempDir::Read(dir / "dest/b"), "a");  // the replaced entry keeps its own name
    EXPECT_TRUE(below.HardLink("C:\\dest\\b", "C:\\dest\\d\\kept"));
    // A count of 2 shows that both names lead to one file, where a copy would leave it at 1.
    EXPECT_EQ(fs::hard_link_count(dir / "dest/b"), 2u);
    EXPECT_FALSE(below.HardLink("C:\\dest\\b", "C:\\dest\\d\\kept"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(below.DeleteFile("C:\\dest\\ro"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Setting attributes to 0 takes the read-only flag away, after which the same delete succeeds.
    EXPECT_TRUE(below.SetAttributes("C:\\dest\\ro", 0));
    EXPECT_TRUE(below.DeleteFile("C:\\dest\\ro"));
    // The directory still holds the hard link made above, and RemoveDirectory takes only an empty
    // one.
    EXPECT_FALSE(below.RemoveDirectory("C:\\dest\\d"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST_F(DirectoryBelowTest, ARemovedTreeNeverReachesThroughItsLinks) {
    fs::create_directories(dir / "dest/t/u");
    TempDir::Write(dir / "dest/t/u/f", "f");
    fs::create_directory_symlink(dir / "outside", dir / "dest/t/u/link");
    fs::create_symlink(dir / "outside/x", dir / "dest/t/filelink");
    const auto before = Snapshot(dir / "outside");
    DirectoryBelow below("C:\\dest");
    // "T" finds "t" without case. The tree holds a directory link two levels down and a file link
    // at its top; both have to be removed as entries, or their directories would not be empty and
    // the removal would fail.
    EXPECT_TRUE(below.RemoveTree("C:\\dest\\T"));
    EXPECT_TRUE(fs::is_empty(dir / "dest"));
    EXPECT_EQ(Snapshot(dir / "outside"), before);
}

TEST_F(DirectoryBelowTest, ReplaceFilesMovesNothingWhenOneDirectoryIsALink) {
    fs::create_directories(dir / "dest/a");
    fs::create_directories(dir / "dest/b");
    // Each file's content is its own short name, so reading a target later tells which file ended
    // up there. Names beginning with "outside" are placed beside dest, the others inside it.
    for (const char* name : {"a/f", "a/f.new", "b/g", "b/g.new", "outside/g.new", "outside/g"})
        TempDir::Write(dir / (std::string(name).rfind("outside", 0) == 0 ? name : "dest/" + std::string(name)), name);
    std::vector<FILE_MOVE> moves = {{"C:\\dest\\a\\f.new", "C:\\dest\\a\\f", 1},
                                    {"C:\\dest\\b\\g.new", "C:\\dest\\b\\g", 1}};
    {
        // Opened before the swap, so the root is already in use when b becomes a link.
        DirectoryBelow below("C:\\dest");
        fs::rename(dir / "dest/b", dir / "dest/b.old");
        fs::create_directory_symlink(dir / "outside", dir / "dest/b");
        const auto before = Snapshot(dir / "outside");
        EXPECT_FALSE(below.ReplaceFiles(moves.data(), moves.size(), {}));
        // The first move gets the error too, although its own directory is no link: the
        // directories of all moves are checked before the first rename, so a batch isn't left half
        // done for this reason.
        EXPECT_EQ(moves[0].error, ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_EQ(moves[1].error, ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_EQ(below.LinkMet(), "C:\\dest\\b");
        EXPECT_EQ(Snapshot(dir / "outside"), before);
        EXPECT_EQ(TempDir::Read(dir / "dest/a/f"), "a/f");  // the sound directory is not touched either
    }
    // Removes the link and not what it leads to, which frees the name for the real directory.
    fs::remove(dir / "dest/b");
    fs::rename(dir / "dest/b.old", dir / "dest/b");
    DirectoryBelow below("C:\\dest");
    std::size_t done = 0;
    FILE_MOVE_CALLBACKS callbacks;
    // Assigns rather than adds, so the final value is the count given by the last call: 2 for two
    // moves.
    callbacks.progress = [&](std::size_t moved) { done = moved; };
    EXPECT_TRUE(below.ReplaceFiles(moves.data(), moves.size(), callbacks));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(TempDir::Read(dir / "dest/a/f"), "a/f.new");
    EXPECT_EQ(TempDir::Read(dir / "dest/b/g"), "b/g.new");
    // Both ends lie outside the root, and the batch call refuses them as the single calls do.
    std::vector<FILE_MOVE> outside = {{"C:\\outside\\g.new", "C:\\outside\\g", 1}};
    EXPECT_FALSE(below.ReplaceFiles(outside.data(), outside.size(), {}));
    EXPECT_EQ(TempDir::Read(dir / "outside/g"), "outside/g");
}

// Another user who can write the destination swaps a staged file for a link to a file of
// theirs choosing: the replacement must not put that link at the target's name.
TEST_F(DirectoryBelowTest, ReplaceFilesNeverPutsALinkInPlace) {
    fs::create_directories(dir / "dest/a");
    TempDir::Write(dir / "dest/a/e", "e");
    TempDir::Write(dir / "dest/a/e.new", "e.new");
    TempDir::Write(dir / "dest/a/f", "former");
    fs::create_symlink(dir / "outside/x", dir / "dest/a/f.new");
    std::vector<FILE_MOVE> moves = {{"C:\\dest\\a\\e.new", "C:\\dest\\a\\e", 1},
                                    {"C:\\dest\\a\\f.new", "C:\\dest\\a\\f", 1},
                                    {"C:\\dest\\a\\g.new", "C:\\dest\\a\\g", 1}};
    TempDir::Write(dir / "dest/a/g.new", "g.new");
    DirectoryBelow below("C:\\dest");
    EXPECT_FALSE(below.ReplaceFiles(moves.data(), moves.size(), {}));
    // A move finished before the link is met stays done and keeps its success code. Here the
    // directory is sound and only one staged file is a link, so the check made before the first
    // move finds nothing to stop.
    EXPECT_EQ(moves[0].error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(moves[1].error, ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(moves[2].error, ERROR_CANT_RESOLVE_FILENAME);  // the directory's later moves stop
    EXPECT_EQ(below.LinkMet(), "C:\\dest\\a\\f.new");
    // The target keeps its former content: the old file isn't given up before its replacement is
    // known to be a real file.
    EXPECT_FALSE(fs::is_symlink(dir / "dest/a/f"));
    EXPECT_EQ(TempDir::Read(dir / "dest/a/f"), "former");
    EXPECT_EQ(TempDir::Read(dir / "dest/a/g.new"), "g.new");
    EXPECT_EQ(TempDir::Read(dir / "outside/x"), "theirs");
}

TEST_F(DirectoryBelowTest, DirectoriesOthersCanWriteAreNamed) {
    fs::create_directories(dir / "dest/a/b");
    fs::create_directories(dir / "dest/c");
    // Modes are set explicitly because those of new directories depend on the umask of the user
    // running the tests.
    for (const char* name : {"dest", "dest/a", "dest/a/b", "dest/c"}) chmod((dir / name).c_str(), 0755);
    DirectoryBelow below("C:\\dest");
    std::string writable;
    // The file need not exist: what counts is who can write the directories leading to it.
    // WritableByOthersBelow takes no path and looks through the directories under the root.
    EXPECT_FALSE(below.WritableByOthers("C:\\dest\\a\\b\\file", writable));
    EXPECT_FALSE(below.WritableByOthersBelow(writable));
    chmod((dir / "dest/c").c_str(), 01777);  // sticky: others cannot replace our entries
    EXPECT_FALSE(below.WritableByOthersBelow(writable));
    // Write permission for the group alone is enough to be named.
    chmod((dir / "dest/a/b").c_str(), 0775);
    EXPECT_TRUE(below.WritableByOthers("C:\\dest\\a\\b\\file", writable));
    EXPECT_EQ(writable, "C:\\dest\\a\\b");
    // A writable directory elsewhere in the tree doesn't matter for this path: b is open to the
    // group, but c/file isn't reached through it.
    EXPECT_FALSE(below.WritableByOthers("C:\\dest\\c\\file", writable));
    EXPECT_TRUE(below.WritableByOthersBelow(writable));
    EXPECT_EQ(writable, "C:\\dest\\a\\b");
    chmod((dir / "dest/a/b").c_str(), 0755);
    // Only root may give a directory to another user, so this part is left out for ordinary users.
    // The owner can always change the mode, so a foreign owner counts as able to write.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir / "dest/c").c_str(), 65534, 65534), 0);  // another user's directory
        EXPECT_TRUE(below.WritableByOthersBelow(writable));
        EXPECT_EQ(writable, "C:\\dest\\c");
    }
    // The root belongs to the way as well: write permission for others on dest itself is reported
    // even for a file directly in it.
    chmod((dir / "dest").c_str(), 0757);
    EXPECT_TRUE(below.WritableByOthers("C:\\dest\\x", writable));
    EXPECT_EQ(writable, "C:\\dest");
}

TEST_F(DirectoryBelowTest, ManyThreadsWriteThroughKeptDirectories) {
    // One object is shared by all threads without a lock around it, so it has to guard its own
    // state.
    DirectoryBelow below("C:\\dest");
    std::vector<std::thread> threads;
    // Failures are counted here and checked once after the join, so the workers themselves make no
    // assertions.
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The 200 rounds share five directories, d0 to d4, so threads often create the
                // same one at the same moment; finding it already there must count as success.
                const std::string d = "C:\\dest\\d" + std::to_string(i % 5) + "\\e";
                // Thread and round numbers make each file name unique, so no two writers meet on
                // one file and the final count is exact.
                const std::string path = d + "\\f" + std::to_string(t) + "_" + std::to_string(i);
                if (!below.CreateDirectories(d.c_str())) {
                    ++failures;
                    continue;
                }
                const int fd = below.CreateForWriting(path.c_str());
                if (fd < 0 || write(fd, "x", 1) != 1) ++failures;
                // Closed even after a failed write; otherwise a run with many failures could use
                // up the descriptors and hide the first cause.
                if (fd >= 0) close(fd);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "dest")) files += entry.is_regular_file() ? 1 : 0;
    // 8 threads with 200 files each give 1600; fewer would mean that a write reported as done went
    // elsewhere or was lost.
    EXPECT_EQ(files, 1600u);
}

}  // namespace
