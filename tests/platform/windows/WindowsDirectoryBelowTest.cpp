// DirectoryBelow on Windows: every directory on the way checked and held, a reparse point
// anywhere on the way refused before anything changes, the layer's Windows rules kept.
#include "platform/DirectoryBelow.h"
#include "platform/Win32.h"

#include "WindowsTempDir.h"

#include <gtest/gtest.h>

#include <io.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using zavtest::WindowsTempDir;

// Replaces what the file held and reports success only when every byte was written. The handle is
// closed before returning, so it cannot cause a sharing violation in the calls that follow.
bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// When the open fails the error number comes back in brackets, such as "<2>" for a file not found,
// so a failed comparison shows the reason.
std::string ReadText(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<" + std::to_string(GetLastError()) + ">";
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

// An entry whose attributes cannot be read counts as absent, whatever the error.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Builds two neighbouring trees: dest, the root given to DirectoryBelow, and outside, whose
// content shows whether a call got out of that root.
class WindowsDirectoryBelowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        // Parents come before their children because CreateDirectoryA makes one level at a time.
        for (const char* name : {"dest", "dest\\a", "outside", "outside\\d"})
            ASSERT_TRUE(CreateDirectoryA((dir / name).c_str(), nullptr)) << name;
        ASSERT_TRUE(WriteText(dir / "outside\\x", "theirs"));
    }

    std::string dest() const { return dir / "dest"; }

    WindowsTempDir dir;
};

// The steps build on one another: f.txt and g.txt, made early on, are the source and the target of
// the moves, and the moved file is later the read-only one in the tree to remove. A step put
// elsewhere changes what the later ones find.
TEST_F(WindowsDirectoryBelowTest, FilesAndDirectoriesBelowTheRootKeepWindowsRules) {
    DirectoryBelow below(dest().c_str());
    ASSERT_TRUE(below.IsOpen());
    std::vector<std::string> made;
    // Has no captures so that it can be passed as a plain function pointer; the list it fills
    // comes through the context argument.
    const auto note = [](LPCSTR directory, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(directory);
    };
    ASSERT_TRUE(below.CreateDirectories((dest() + "\\a\\b\\c").c_str(), note, &made));
    // Only directories really made are reported, parent first. The existing a is not among them.
    EXPECT_EQ(made, (std::vector<std::string>{dest() + "\\a\\b", dest() + "\\a\\b\\c"}));

    // A plain descriptor for the extraction's writer; an existing file emptied.
    const std::string file = dest() + "\\a\\b\\c\\f.txt";
    ASSERT_TRUE(WriteText(file, "older and longer"));
    // Returns a C runtime descriptor, negative on failure, so it is written and closed with _write
    // and _close and not as a HANDLE. Had the old text not been emptied, the file would read
    // "newer and longer".
    const int fd = below.CreateForWriting(file.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_write(fd, "new", 3), 3);
    _close(fd);
    EXPECT_EQ(ReadText(file), "new");

    // Kept open with no sharing until the CloseHandle below, because the two refusals that follow
    // depend on it.
    HANDLE created = below.CreateFile((dest() + "\\g.txt").c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    // Held without sharing: refused with 32, for opening as for deleting.
    EXPECT_EQ(below.CreateFile((dest() + "\\G.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(below.DeleteFile((dest() + "\\g.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(created);
    // With the handle closed nothing holds the file any more. What refuses now is CREATE_NEW,
    // because the name is taken.
    EXPECT_EQ(below.CreateFile((dest() + "\\g.txt").c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    // Moves: never over an existing name unless asked, never over a read-only file.
    EXPECT_FALSE(below.Move(file.c_str(), (dest() + "\\g.txt").c_str(), 0));
    // A taken name has two codes: ERROR_ALREADY_EXISTS for a move, ERROR_FILE_EXISTS for the
    // CREATE_NEW above.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(below.SetAttributes((dest() + "\\g.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(below.GetAttributes((dest() + "\\g.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // The flag lifts the refusal of an existing name, but not that of a read-only target. Both
    // refused moves must leave f.txt in place, since the move further down still needs it.
    EXPECT_FALSE(below.Move(file.c_str(), (dest() + "\\g.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(below.DeleteFile((dest() + "\\g.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(below.Move(file.c_str(), (dest() + "\\a\\moved.txt").c_str(), 0));
    EXPECT_EQ(ReadText(dest() + "\\a\\moved.txt"), "new");

    // Only an empty directory can be removed this way, and a still holds b and moved.txt.
    EXPECT_FALSE(below.RemoveDirectory((dest() + "\\a").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // Prepares the RemoveTree below: DeleteFile refuses a read-only file, while removing the whole
    // tree has to take it along.
    ASSERT_TRUE(below.SetAttributes((dest() + "\\a\\moved.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(below.StillInPlace());
    // Another directory put where one written to was, behind the object's back: the run's
    // files are no longer there.
    ASSERT_TRUE(MoveFileA((dest() + "\\a").c_str(), (dest() + "\\old").c_str()));
    ASSERT_TRUE(CreateDirectoryA((dest() + "\\a").c_str(), nullptr));
    // The path exists again, but it leads to another directory. A check of the name alone would
    // still answer yes.
    EXPECT_FALSE(below.StillInPlace());
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(below.RemoveTree((dest() + "\\old").c_str()));  // its read-only file too
    EXPECT_FALSE(Exists(dest() + "\\old"));
    // True again although a is still the second directory: the one that was moved away has been
    // removed with its files.
    EXPECT_TRUE(below.StillInPlace());
    EXPECT_TRUE(Exists(dest() + "\\g.txt"));
}

TEST_F(WindowsDirectoryBelowTest, OnlyPathsBelowTheRootAreTaken) {
    DirectoryBelow below(dest().c_str());
    // Four ways to miss the root: a neighbour, a climb out through "..", a name that merely begins
    // like the root's (dest2), and the root itself, which is not below itself.
    for (const std::string& path : {dir / "outside\\x", dest() + "\\..\\outside\\x", dest() + "2\\x", dest()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(below.Contains(path.c_str()));
        EXPECT_FALSE(below.DeleteFile(path.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(Exists(dir / "outside\\x"));
    EXPECT_TRUE(below.Contains((dest() + "/a/new").c_str()));
    EXPECT_TRUE(below.CreateDirectory((dest() + "/a/new").c_str()));  // slashes are separators
    EXPECT_TRUE(Exists(dest() + "\\a\\new"));
    // This path lies below the root, so the error is about the name and not ERROR_ACCESS_DENIED.
    EXPECT_FALSE(below.CreateDirectory((dest() + "\\a\\b?").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(WindowsDirectoryBelowTest, ABatchOfMovesBelowTheRootIsDone) {
    ASSERT_TRUE(CreateDirectoryA((dest() + "\\b").c_str(), nullptr));
    // Each file holds its own name, so its content tells after the moves which source it came
    // from.
    for (const char* name : {"a\\f", "a\\f.new", "b\\g", "b\\g.new"})
        ASSERT_TRUE(WriteText(dest() + "\\" + name, name));
    DirectoryBelow below(dest().c_str());
    // The second move spells its directory B on one side and b on the other; both mean the same
    // one. The strings have to outlive the moves, which hold only pointers into them.
    const std::string paths[] = {dest() + "\\a\\f.new", dest() + "\\a\\f", dest() + "\\B\\g.new", dest() + "\\b\\g"};
    std::vector<FILE_MOVE> moves = {{paths[0].c_str(), paths[1].c_str(), 1}, {paths[2].c_str(), paths[3].c_str(), 1}};
    EXPECT_TRUE(below.ReplaceFiles(moves.data(), moves.size(), {}));
    EXPECT_EQ(moves[0].error, 0u);
    EXPECT_EQ(moves[1].error, 0u);
    EXPECT_EQ(ReadText(paths[1]), "a\\f.new");
    EXPECT_EQ(ReadText(paths[3]), "b\\g.new");
}

TEST_F(WindowsDirectoryBelowTest, AReparsePointAnywhereOnTheWayStopsEveryCallAndIsNamed) {
    const std::string link = dest() + "\\a\\sub";
    // Where no link can be made the test has nothing to check, so it is skipped and not failed.
    if (!dir.MakeLinuxLink(dir / "outside", link)) GTEST_SKIP() << "no reparse point can be made here";
    DirectoryBelow below(dest().c_str());
    // Directory d exists in outside, so a call that followed the link would really create y there.
    // Success would be possible, which makes the refusal meaningful.
    const std::string inside = link + "\\d\\y";
    using Call = std::function<bool(DirectoryBelow&)>;
    // Each entry wraps one method and returns true when it went through, so that one loop can hold
    // them all to the same refusal, error code and link name.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"CreateFile",
         [&](DirectoryBelow& b) {
             HANDLE h = b.CreateFile(inside.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
             // A handle opened against expectation is closed, so that it does not disturb the
             // calls tested after it.
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         }},
        {"CreateForWriting", [&](DirectoryBelow& b) { return b.CreateForWriting(inside.c_str()) >= 0; }},
        {"CreateDirectories", [&](DirectoryBelow& b) { return b.CreateDirectories((link + "\\d\\e").c_str()) != 0; }},
        {"DeleteFile", [&](DirectoryBelow& b) { return b.DeleteFile((link + "\\x").c_str()) != 0; }},
        {"RemoveTree", [&](DirectoryBelow& b) { return b.RemoveTree((link + "\\d").c_str()) != 0; }},
        {"Move", [&](DirectoryBelow& b) { return b.Move((link + "\\x").c_str(), (dest() + "\\x").c_str(), 0) != 0; }},
        {"SetAttributes", [&](DirectoryBelow& b) { return b.SetAttributes((link + "\\x").c_str(), 1) != 0; }},
        {"SetAttributes of the link", [&](DirectoryBelow& b) { return b.SetAttributes(link.c_str(), 1) != 0; }},
        {"ReplaceFiles",
         [&](DirectoryBelow& b) {
             const std::string ours = dest() + "\\ours", theirs = link + "\\x";
             WriteText(ours, "ours");
             // The first move stays within the root and only the second meets the link. The batch
             // must be refused as a whole, with the first file not moved and marked with the
             // link's error too.
             std::vector<FILE_MOVE> moves = {{ours.c_str(), (dest() + "\\ours2").c_str(), 1},
                                             {ours.c_str(), theirs.c_str(), 1}};
             const bool done = b.ReplaceFiles(moves.data(), moves.size(), {}) != 0;
             // Kept aside because Exists may change the last error, and the loop checks that value
             // after this function returns.
             const DWORD error = GetLastError();
             const bool movedOne = moves[0].error != ERROR_CANT_RESOLVE_FILENAME || Exists(dest() + "\\ours2");
             SetLastError(error);
             return done || movedOne;
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Clears the code left by the previous call, which would otherwise satisfy the check below
        // even if this call set none.
        SetLastError(0);
        EXPECT_FALSE(call(below));
        EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
        // The object names the link itself, not the longer path that was asked for.
        EXPECT_EQ(below.LinkMet(), link);
    }
    // After all the refused calls the other tree must be as SetUp left it: x unchanged, nothing
    // new in d, and d still there.
    EXPECT_EQ(ReadText(dir / "outside\\x"), "theirs");
    EXPECT_FALSE(Exists(dir / "outside\\d\\y"));
    EXPECT_FALSE(Exists(dir / "outside\\d\\e"));
    EXPECT_TRUE(Exists(dir / "outside\\d"));
    // Deleting the link never reaches its target (Wine cannot remove a Linux link to a
    // directory at all; Windows removes a junction itself).
    below.DeleteFile(link.c_str());
    EXPECT_EQ(ReadText(dir / "outside\\x"), "theirs");
    EXPECT_TRUE(Exists(dir / "outside\\d"));
}

}  // namespace

namespace {

// The restore journal's own work below the root: a file this process holds is removed and
// renamed (never over a name), two names are told the same file, a directory on the way is
// checked for a reparse point.
TEST_F(WindowsDirectoryBelowTest, AHeldFileOfTheRunIsRemovedAndRenamedAndNamesAreCompared) {
    DirectoryBelow below(dest().c_str());
    ASSERT_TRUE(below.IsOpen());
    ASSERT_TRUE(WriteText(dir / "dest\\a\\other", "x"));
    // FILE_SHARE_DELETE is what lets the file be renamed and deleted while this handle stays open;
    // without it these calls would meet a sharing violation.
    HANDLE held = CreateFileA((dir / "dest\\a\\journal").c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The target name is taken, so the move fails and both files stay. The next move starts from
    // the same source.
    EXPECT_FALSE(below.MoveHeldFile((dir / "dest\\a\\journal").c_str(), (dir / "dest\\a\\other").c_str()));
    EXPECT_EQ(ReadText(dir / "dest\\a\\other"), "x");
    ASSERT_TRUE(below.MoveHeldFile((dir / "dest\\a\\journal").c_str(), (dir / "dest\\a\\kept").c_str()));
    // A hard link gives the file a second name. SameFile must then answer yes for two different
    // names, and no for a name that does not exist.
    ASSERT_TRUE(below.HardLink((dir / "dest\\a\\kept").c_str(), (dir / "dest\\a\\second").c_str()));
    EXPECT_TRUE(below.SameFile((dir / "dest\\a\\kept").c_str(), (dir / "dest\\a\\second").c_str()));
    EXPECT_FALSE(below.SameFile((dir / "dest\\a\\kept").c_str(), (dir / "dest\\a\\other").c_str()));
    EXPECT_FALSE(below.SameFile((dir / "dest\\a\\kept").c_str(), (dir / "dest\\a\\absent").c_str()));
    // Removes one name only. The file lives on as kept until the next call removes that one too.
    EXPECT_TRUE(below.DeleteHeldFile((dir / "dest\\a\\second").c_str()));
    EXPECT_TRUE(below.DeleteHeldFile((dir / "dest\\a\\kept").c_str()));
    CloseHandle(held);
    // Checked after CloseHandle because Windows may keep a deleted file's name until the last
    // handle on it is closed.
    EXPECT_FALSE(Exists(dir / "dest\\a\\kept"));

    EXPECT_TRUE(below.CheckDirectory((dir / "dest\\a").c_str()));
    EXPECT_FALSE(below.CheckDirectory((dir / "dest\\absent").c_str()));
    // Directory d exists behind the link, so this refusal comes from the link and not from a
    // missing directory, as it did for absent. Without link support only this part is left out.
    if (dir.MakeLinuxLink(dir / "outside", dir / "dest\\link")) {
        SetLastError(0);
        EXPECT_FALSE(below.CheckDirectory((dir / "dest\\link\\d").c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
    }
}

}  // namespace
