// The layer's files on Windows: share modes as the locks, long paths, Windows-1252
// names and names outside it, moves and batches of moves.
#include "platform/Win32.h"

#include "WindowsTempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using zavtest::WindowsTempDir;

// Checks how the layer's Win32 file calls behave on real files: share modes, long paths, name
// encoding, moves and batches of moves. Each test works in its own WindowsTempDir and sets up its
// files with WriteText; ReadText then shows what the calls under test left behind. Both helpers go
// through Open, so a handle still held without sharing makes them fail too. Failed calls are
// followed at once by GetLastError, since a later call may overwrite the code.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD creation = OPEN_ALWAYS) {
    return CreateFileA(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// CREATE_ALWAYS drops any earlier content, and the share mode of 0 makes the open fail while
// another handle to the file exists. A short write counts as failure.
bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// A failed open comes back as the error code in angle brackets, such as "<2>" for a missing file,
// so a failed comparison in a test shows the reason.
std::string ReadText(const std::string& path) {
    HANDLE file = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return "<" + std::to_string(GetLastError()) + ">";
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    // The string was sized from the file's length; it is cut to the bytes really read.
    text.resize(read);
    return text;
}

TEST(WindowsFilesTest, AFileHeldWithoutSharingIsRefusedWithError32) {
    WindowsTempDir dir;
    const std::string path = dir / "held.txt";
    ASSERT_TRUE(WriteText(path, "held"));
    // A share mode of 0 refuses every further open, whatever access it asks for.
    HANDLE holder = Open(path, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    // The newcomer's generous share mode does not help: the holder's mode must also allow the
    // access asked for.
    EXPECT_EQ(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExA(path.c_str(), (dir / "moved.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    CloseHandle(holder);
    // The content shows that the refused delete and move changed nothing. The holder has to be
    // closed first, or ReadText would return "<32>".
    EXPECT_EQ(ReadText(path), "held");

    // Readers sharing reading pass one another; a writer is kept out while they read.
    HANDLE first = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE second = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(WindowsFilesTest, PathsPastMaxPathWorkThroughEveryCall) {
    WindowsTempDir dir;
    std::string path = dir.Path();
    // MAX_PATH is 260, so the loop runs until the path has at least 520 characters. Each level
    // adds 41, a backslash and 40 letters, and is made singly because CreateDirectoryA does not
    // create missing parents.
    while (path.size() < 2 * MAX_PATH) {
        path += "\\" + std::string(40, 'd');
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path.size() << " " << GetLastError();
    }
    const std::string file = path + "\\" + std::string(60, 'f') + ".txt";
    ASSERT_GT(file.size(), 2u * MAX_PATH);
    ASSERT_TRUE(WriteText(file, "long"));
    EXPECT_EQ(ReadText(file), "long");
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a failed call would
    // not pass here either.
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((path + "\\*.txt").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // cFileName holds the bare name without its directory, so it stays short however long the
    // searched path is.
    EXPECT_EQ(std::string(found.cFileName), std::string(60, 'f') + ".txt");
    FindClose(find);

    const std::string moved = path + "\\moved.txt";
    EXPECT_TRUE(MoveFileExA(file.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(DeleteFileA(moved.c_str()));
    EXPECT_EQ(GetFileAttributesA(moved.c_str()), INVALID_FILE_ATTRIBUTES);
    // The parent directory still exists, hence "file not found" and not "path not found".
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(WindowsFilesTest, NamesAreWindows1252BytesAndSlashesAreSeparators) {
    WindowsTempDir dir;
    // "Été €.txt": a Latin-1 letter and the euro sign, which Windows-1252 has at 0x80.
    const std::string name = "\xC9t\xE9 \x80.txt";
    ASSERT_TRUE(WriteText(dir / name, "1252"));
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((dir / "*.txt").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(found.cFileName), name);
    EXPECT_EQ(found.dwFileAttributes & FILE_ATTRIBUTE_UNNAMEABLE, 0u);
    // The UTF-8 name is asked of the find handle, so this must come before FindClose. The byte C9
    // becomes C3 89, and 80 becomes E2 82 AC.
    EXPECT_STREQ(FindPosixName(find), "\xC3\x89t\xC3\xA9 \xE2\x82\xAC.txt");
    FindClose(find);
    // The same file through forward slashes and another case.
    EXPECT_EQ(ReadText(dir.Path() + "/\xC9T\xC9 \x80.TXT"), "1252");
}

TEST(WindowsFilesTest, ANameOutsideWindows1252IsMarkedAndNamedInUtf8) {
    WindowsTempDir dir;
    { std::ofstream(std::filesystem::path(WindowsTempDir::Wide(dir.Path())) / L"\u0416\u0443\u043A.txt") << "x"; }
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((dir / "*.txt").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_NE(found.dwFileAttributes & FILE_ATTRIBUTE_UNNAMEABLE, 0u);
    // Each of the three Cyrillic letters, which have no Windows-1252 byte, turns into one '?'.
    EXPECT_STREQ(found.cFileName, "???.txt");
    EXPECT_STREQ(FindPosixName(find), "\xD0\x96\xD1\x83\xD0\xBA.txt");
    FindClose(find);
    // The '?' form names nothing: any use of it fails.
    EXPECT_EQ(GetFileAttributesA((dir / found.cFileName).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFilesTest, MovesReplaceOnlyWhenAskedAndNeverAReadOnlyFile) {
    WindowsTempDir dir;
    const std::string a = dir / "a.txt", b = dir / "b.txt";
    ASSERT_TRUE(WriteText(a, "A"));
    ASSERT_TRUE(WriteText(b, "B"));
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText(b), "A");

    // The successful move took a.txt away, so it is written again with new content to tell the two
    // moves apart.
    ASSERT_TRUE(WriteText(a, "A2"));
    ASSERT_TRUE(SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA(b.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // The replace flag does not override the target's read-only attribute. Once the attributes are
    // cleared, the same call succeeds.
    EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(SetFileAttributesA(b.c_str(), 0));
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText(b), "A2");
}

TEST(WindowsFilesTest, ABatchOfMovesStopsAGroupAtItsFirstFailureOnly) {
    WindowsTempDir dir;
    ASSERT_TRUE(CreateDirectoryA((dir / "one").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir / "two").c_str(), nullptr));
    // Each file contains its own relative name, so reading a target later tells which source
    // landed there.
    for (const char* name : {"one\\1.new", "one\\3.new", "two\\1.new", "two\\2.new"})
        ASSERT_TRUE(WriteText(dir / name, name));
    ASSERT_TRUE(WriteText(dir / "two\\1", "old"));
    HANDLE holder = Open(dir / "two\\1", GENERIC_READ, 0, OPEN_EXISTING);  // held: the group of two\ stops
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    const std::vector<std::pair<std::string, std::string>> paths = {
        {dir / "one\\1.new", dir / "one\\1"},
        {dir / "one\\missing.new", dir / "one\\2"},  // a missing source moves nothing and stops nothing
        {dir / "one\\3.new", dir / "one\\3"},
        {dir / "two\\1.new", dir / "two\\1"},
        {dir / "two\\2.new", dir / "two\\2"},
    };
    std::vector<FILE_MOVE> moves;
    // Binding by reference takes the c_str() pointers from paths itself, which outlives the batch,
    // and not from copies that end with each loop step.
    for (const auto& [from, to] : paths) moves.push_back({from.c_str(), to.c_str(), 0});
    std::vector<std::size_t> retried;
    FILE_MOVE_CALLBACKS callbacks;
    callbacks.beforeRetry = [&](std::size_t move) { retried.push_back(move); };
    // The batch reports failure although two of its moves succeed; the outcome of each move is in
    // its own error field.
    EXPECT_FALSE(ReplaceFilesA(moves.data(), moves.size(), callbacks));
    CloseHandle(holder);

    EXPECT_EQ(moves[0].error, ERROR_SUCCESS);
    EXPECT_EQ(moves[1].error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(moves[2].error, ERROR_SUCCESS);
    EXPECT_EQ(moves[3].error, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(moves[4].error, ERROR_SHARING_VIOLATION);  // not tried after the group's failure
    // The callback ran once, for move 3 on the held target. The missing source at index 1 and the
    // untried move 4 caused no retry.
    EXPECT_EQ(retried, std::vector<std::size_t>{3});
    EXPECT_EQ(ReadText(dir / "one\\3"), "one\\3.new");
    EXPECT_EQ(ReadText(dir / "two\\1"), "old");
    // The untried move left its source in place under the old name.
    EXPECT_EQ(ReadText(dir / "two\\2.new"), "two\\2.new");
}

TEST(WindowsFilesTest, OnlyFilesOnADiskOpenAsFiles) {
    WindowsTempDir dir;
    // A directory exists but does not open as a file, so the error is "access denied" and not "not
    // found".
    EXPECT_EQ(Open(dir.Path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open("CON", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(dir / "missing\\x.txt", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // Here the parent directory is missing, which gives a different code from a missing file in an
    // existing directory.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
