/*
 * Checks the Win32 layer's system calls against what the host itself reports: its name, its clock,
 * its shared objects and the desktop's opener. The two tests that use files go through PathMap,
 * one to write a POSIX directory as Windows text, the other to put drive C on a temporary
 * directory. The drive map and the PATH variable belong to the whole process, so the test that
 * changes them restores PATH and clears the drives at its end. Error codes are read right after
 * the call that failed, before another call can replace them.
 */
#include "platform/PathMap.h"
#include "platform/Win32.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

TEST(SystemTest, ComputerNameIsTheUpperCaseHostCutTo15) {
    char host[256] = {};
    // The last byte is not offered to the call, so the zero already there ends the string even
    // when the host name is cut.
    gethostname(host, sizeof host - 1);
    // Only the part before the first dot counts: "pc.local" gives "pc".
    std::string expected(host, std::strcspn(host, "."));
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expected = expected.substr(0, 15);

    // Room for the 15 characters a name may have and its terminator.
    char name[16];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_EQ(std::string(name), expected);
    EXPECT_EQ(size, expected.size());

    size = 1;
    EXPECT_FALSE(GetComputerNameA(name, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // On failure the size includes the terminator, on success it does not: a 15-character name
    // reports 15 above and 16 here.
    EXPECT_EQ(size, expected.size() + 1);
}

TEST(SystemTest, KeysLocaleAndLocalTime) {
    EXPECT_EQ(GetKeyState(0x10), 0);  // shift: not pressed without a user interface
    EXPECT_EQ(GetUserDefaultLCID(), 1036u);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME holds the calendar year and
    // months from 1.
    EXPECT_EQ(now.wYear, local.tm_year + 1900);
    EXPECT_EQ(now.wMonth, local.tm_mon + 1);
    EXPECT_EQ(now.wDay, local.tm_mday);
    EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
}

// Only "as many pages as possible" of this process is known.
TEST(SystemTest, TheWorkingSetIsTrimmedOnlyAsAWhole) {
    constexpr std::size_t kAll = static_cast<std::size_t>(-1);
    EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), kAll, kAll));
    EXPECT_FALSE(SetProcessWorkingSetSize(GetCurrentProcess(), 1 << 20, 1 << 24));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(SetProcessWorkingSetSize(reinterpret_cast<HANDLE>(42), kAll, kAll));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(SystemTest, LoadLibraryMapsDllNamesToSharedObjects) {
    Chaine dir;
    ASSERT_TRUE(PathMap::FromPosix(ZAV_PLATFORM_PROBE_DIR, dir));
    const std::string dll = dir.Str() + "\\ZAVPLATFORMPROBE.DLL";  // libZavPlatformProbe.so, any case
    HMODULE module = LoadLibraryA(dll.c_str());
    ASSERT_NE(module, nullptr);
    using Answer = int (*)();
    const auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "ZavProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "Absent"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));

    EXPECT_EQ(LoadLibraryA((dir.Str() + "\\Absent.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("ZavNoSuchModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(SystemTest, ShellOpenPassesThePathAsOneArgument) {
    TempDir dir;
    // A stand-in for the desktop's opener, found first on PATH.
    const std::string log = dir / "opened.txt";
    // The script logs its argument count and first argument under a temporary name, then renames
    // the log. The wait below looks only for the final name, so it cannot read a half-written log.
    TempDir::Write(dir / "xdg-open",
                   "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + log + ".tmp'\nmv '" + log + ".tmp' '" + log + "'\n");
    chmod((dir / "xdg-open").c_str(), 0755);
    // A shell given this name unquoted would split it at the blanks and the semicolon and run the
    // $(...) part. The count of 1 in the log shows that it arrived whole.
    const std::string document = dir / "Rapport; $(rm -rf x) \xC3\xA9t\xC3\xA9.html";
    TempDir::Write(document, "<html/>");
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    setenv("PATH", (dir.Path() + ":" + savedPath).c_str(), 1);

    PathMap::SetDrive('C', dir.Path());
    // The returned handle is really a number, and only a value above 32 means success. The name is
    // given in Windows-1252 and upper case, so it must first be matched to the UTF-8 name on disk.
    const auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteA(nullptr, "open", "C:\\RAPPORT; $(rm -rf x) \xC9T\xC9.HTML", nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_GT(result, 32);
    // The opener runs in its own process, so its log is awaited for up to 500 steps of 10 ms,
    // about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i) Sleep(10);
    EXPECT_EQ(TempDir::Read(log), "1|" + document);

    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", "C:\\absent.html", nullptr, nullptr, 1)),
              static_cast<std::intptr_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_LE(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "print", "C:\\x", nullptr, nullptr, 1)), 32);
    setenv("PATH", savedPath.c_str(), 1);
    PathMap::ClearDrives();
}

}  // namespace
