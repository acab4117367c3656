/*
 * Checks the directory search calls on a small, known set of files: which names a pattern selects
 * and in what order, what is reported about an entry, and which error ends or refuses a search.
 * Files are created under UTF-8 names while patterns and results use single-byte text, so the
 * conversion is tested both ways. A search handle stands on one entry at a time and has to be
 * closed with FindClose.
 */
#include "platform/PathMap.h"
#include "platform/Win32.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        PathMap::SetDrive('C', dir.Path());
        // The last name is UTF-8, C3 89 and C3 A9 around a "t", and the searches below return it
        // as the single bytes C9 and E9. The five bytes of content serve the size check.
        for (const char* name : {"Infos.btr", "DATA.BTR", "readme.txt", "noext", "\xC3\x89t\xC3\xA9.txt"})
            TempDir::Write(dir / name, "12345");
        std::filesystem::create_directory(dir / "Sub");
    }
    void TearDown() override { PathMap::ClearDrives(); }

    // The names found by a pattern, in the order returned.
    std::vector<std::string> Names(const char* pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(pattern, &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        // FindFirstFileA has already filled in the first entry, so it is stored before
        // FindNextFileA is asked for another.
        do names.emplace_back(data.cFileName);
        while (FindNextFileA(find, &data));
        // FindNextFileA returns false both at the end and on a failure; only this error proves
        // that the list is complete.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(find));
        return names;
    }
    TempDir dir;
};

TEST_F(FindTest, WildcardsMatchWithoutCase) {
    using Names_ = std::vector<std::string>;
    const struct {
        const char* pattern;
        Names_ expected;
    } cases[] = {
        {"C:\\*.btr", {"DATA.BTR", "Infos.btr"}},
        {"C:\\*.*", {"DATA.BTR", "Infos.btr", "Sub", "noext", "readme.txt", "\xC9t\xE9.txt"}},
        {"C:\\*", {"DATA.BTR", "Infos.btr", "Sub", "noext", "readme.txt", "\xC9t\xE9.txt"}},
        {"C:\\?????.btr", {"Infos.btr"}},
        {"c:\\READ*", {"readme.txt"}},
        {"C:\\\xE9T\xC9*", {"\xC9t\xE9.txt"}},  // accented letters fold too
        {"C:\\infos.BTR", {"Infos.btr"}},
        {"C:\\*x*t", {"noext", "readme.txt", "\xC9t\xE9.txt"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.pattern), c.expected) << c.pattern;
}

TEST_F(FindTest, DescribesEntries) {
    ASSERT_TRUE(SetFileAttributesA("C:\\readme.txt", FILE_ATTRIBUTE_READONLY));
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\readme.txt", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // The high half counts units of 2^32 ticks of 100 ns, about 429.5 seconds. 0x01D00000 is
    // 30,408,704 units, roughly 413.9 years after 1601.
    EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0x01D00000u);  // after 2014, in 1601-based ticks
    FindClose(find);
    find = FindFirstFileA("C:\\SUB", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);

    // Links are links, with the kind of what they point to.
    std::filesystem::create_symlink("Infos.btr", dir / "lien.btr");
    std::filesystem::create_directory_symlink("Sub", dir / "lienSub");
    // Points to nothing, so there is no kind to take over, and the table expects it to be
    // described as a file.
    std::filesystem::create_symlink("absent", dir / "mort.btr");
    const struct {
        const char* pattern;
        DWORD attributes;
    } links[] = {
        {"C:\\lien.btr", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE},
        {"C:\\lienSub", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
        {"C:\\mort.btr", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const auto& c : links) {
        find = FindFirstFileA(c.pattern, &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE) << c.pattern;
        // The read-only bit is masked out, so these rows do not depend on whether a link shows it.
        EXPECT_EQ(data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY, c.attributes) << c.pattern;
        FindClose(find);
    }
}

TEST_F(FindTest, ErrorsOfTheFinder) {
    WIN32_FIND_DATAA data;
    // An existing directory without a match and a missing directory give different errors. A
    // character that Windows forbids in names is reported as such, although that directory does
    // not exist either.
    EXPECT_EQ(FindFirstFileA("C:\\*.zip", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA("C:\\absent\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA("C:\\a|b\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(FindNextFileA(nullptr, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FindTest, UnnameableEntriesAreFlaggedAndCannotBeUsedByMistake) {
    TempDir unnameable;
    PathMap::SetDrive('D', unnameable.Path());
    TempDir::Write(unnameable / "a:b", "colon");
    TempDir::Write(unnameable / "\xE6\x97\xA5.txt", "cjk");
    TempDir::Write(unnameable / "a?b", "other file a name with '?' would hit");
    TempDir::Write(unnameable / "ok.txt", "fine");

    // "a:b" and "a?b" are both shown as "a?b", so the shown names collapse to two for three
    // flagged entries. Only the POSIX names tell them apart.
    std::set<std::string> flagged, posixNames;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("D:\\*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int count = 0;
    do {
        ++count;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_UNNAMEABLE) {
            flagged.insert(data.cFileName);
            // Answers for the entry the search stands on, so it must be called before
            // FindNextFileA moves on.
            posixNames.insert(FindPosixName(find));
            // The shown name holds '?', so opening it fails instead of reaching another file.
            const std::string path = std::string("D:\\") + data.cFileName;
            EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
                      INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // Unnameable entries are still listed: three of them plus ok.txt. Leaving them out would hide
    // files from the caller.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(flagged, (std::set<std::string>{"a?b", "?.txt"}));
    EXPECT_EQ(posixNames, (std::set<std::string>{"a:b", "a?b", "\xE6\x97\xA5.txt"}));
}

}  // namespace
