// The settings files' atomic rewrite on Windows: the file replaced whole, nothing left
// beside it, and the shared list's changes from many threads at once never lost.
#include "platform/AtomicFile.h"
#include "platform/Win32.h"
#include "runtime/Charset.h"

#include "WindowsTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using zavtest::WindowsTempDir;

// Gives the file's bytes, or "<missing>" when it cannot be opened for whatever reason, so an
// absent file can be told from an empty one, which reads as "".
std::string ReadText(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

// Lists the entries of a directory without "." and "..", in the order the system gives them. A
// search that fails returns an empty list.
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

TEST(WindowsAtomicFileTest, AFileIsReplacedWholeAndAHeldOneIsLeftAsItWas) {
    WindowsTempDir dir;
    const std::string path = dir / "R\xe9glages.ini";
    // One file under two encodings: the A calls in ReadText take the Windows-1252 path with the
    // byte E9, WriteFileAtomically the UTF-8 one with C3 A9.
    const std::string system = Cp1252ToUtf8(path);  // the system's paths are UTF-8
    ASSERT_TRUE(WriteFileAtomically(system, "first"));
    // 3 << 20 is 3,145,728 bytes. The short text written next must replace all of it, with no tail
    // of the long one left.
    ASSERT_TRUE(WriteFileAtomically(system, std::string(3 << 20, 'x')));  // more than one write
    EXPECT_EQ(ReadText(path).size(), 3u << 20);
    ASSERT_TRUE(WriteFileAtomically(system, "second"));
    EXPECT_EQ(ReadText(path), "second");
    // The whole listing is compared, so a temporary left beside the file would fail here.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"R\xe9glages.ini"});

    // Held without sharing by another program: refused, the file and the folder unchanged.
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFileAtomically(system, "third"));
    CloseHandle(holder);
    EXPECT_EQ(ReadText(path), "second");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"R\xe9glages.ini"});
    // A missing folder on the way makes the write fail; it is not created.
    EXPECT_FALSE(WriteFileAtomically(dir / "missing\\x.ini", "x"));
}

TEST(WindowsAtomicFileTest, ChangesOfASharedListFromManyThreadsAreAllKept) {
    WindowsTempDir dir;
    const std::string path = dir / "list.txt";
    // A killed writer's temporary, and a file that only looks like one.
    ASSERT_TRUE(WriteFileAtomically(dir / ".list.txt.tmp-abc123", "left"));
    // The suffix has seven characters where the one above has six. The updates below must remove
    // the first file and leave this one.
    ASSERT_TRUE(WriteFileAtomically(dir / ".list.txt.tmp-longer1", "theirs"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&path, t] {
            // Each update gets the present text and returns the whole new one. If two threads
            // could start from the same text, the later write would drop the other's line.
            for (int i = 0; i < 10; ++i)
                UpdateFileLocked(path, [&](const std::string& text) {
                    return text + std::to_string(t) + ":" + std::to_string(i) + "\n";
                });
        });
    for (std::thread& thread : threads) thread.join();
    // The threads interleave freely, so the 60 lines are looked up one by one and not compared in
    // order. Both numbers have one digit, so no line can be found inside another.
    const std::string text = ReadText(path);
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_NE(text.find(std::to_string(t) + ":" + std::to_string(i) + "\n"), std::string::npos)
                << t << ":" << i;
    const std::vector<std::string> names = Names(dir.Path());
    EXPECT_EQ(std::count(names.begin(), names.end(), ".list.txt.tmp-abc123"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".list.txt.tmp-longer1"), 1);
    // An empty result removes the list.
    ASSERT_TRUE(UpdateFileLocked(path, [](const std::string&) { return std::string(); }));
    // The marker shows that the open failed: the file itself is gone, not merely emptied.
    EXPECT_EQ(ReadText(path), "<missing>");
}

}  // namespace
