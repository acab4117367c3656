// The layer's system calls on Windows: the system's error texts, the computer name,
// libraries, events and critical sections.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Checks the layer's calls that are not about file content: system error texts, the computer name,
// libraries, events, critical sections and the temporary path. The tests share no state. Where a
// call is meant to fail, GetLastError is read straight afterwards, before another call can replace
// the code.
TEST(WindowsSystemTest, SystemTextsEndWithALineBreakAndUnknownCodesHaveNone) {
    char buffer[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        ERROR_SHARING_VIOLATION, 0, buffer, sizeof buffer, nullptr);
    // Also keeps the pointer to the last two characters inside the buffer.
    ASSERT_GT(length, 2u);
    EXPECT_EQ(std::string(buffer + length - 2, 2), "\r\n");
    // A buffer of 4 bytes is too small: the call returns 0 and does not hand out a shortened text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_SHARING_VIOLATION, 0, buffer, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x2FFFFFFF, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    const std::string text = SystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(text.empty());
    // Unlike FormatMessageA, SystemErrorText leaves off the closing line break.
    EXPECT_NE(text.back(), '\n');
    EXPECT_STREQ(SystemErrorText(0x2FFFFFFF), "");
}

TEST(WindowsSystemTest, ComputerNameAndBufferSizes) {
    char name[32] = {};
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, 15u);
    EXPECT_EQ(std::string(name).size(), size);
    DWORD small = 1;
    EXPECT_FALSE(GetComputerNameA(name, &small));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // On entry the size is the buffer's capacity. Success returns the length without the
    // terminator, failure the room needed with it: a name of 7 characters gives 7, then 8.
    EXPECT_EQ(small, size + 1);
}

TEST(WindowsSystemTest, LibrariesLoadByNameAndMissingOnesSayWhy) {
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(GetProcAddress(kernel, "GetTickCount"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "NoSuchProcedure"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_EQ(LoadLibraryA("zav-no-such-module.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(WindowsSystemTest, EventsAndCriticalSections) {
    // The two FALSE values ask for an auto-reset event that starts unsignalled, so the first wait
    // times out.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
    // The order of SetEvent and the wait does not matter: the event stays signalled until a waiter
    // takes it.
    std::thread setter([&] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // auto-reset: one waiter released
    CloseHandle(event);

    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long counter = 0;
    const auto add = [&] {
        for (int i = 0; i < 10000; ++i) {
            EnterCriticalSection(&section);
            EnterCriticalSection(&section);  // re-entered by its owner
            ++counter;
            // The section is freed only after as many leaves as enters.
            LeaveCriticalSection(&section);
            LeaveCriticalSection(&section);
        }
    };
    std::thread a(add), b(add);
    a.join();
    b.join();
    // Both threads are joined first, as a section must not be deleted while in use.
    DeleteCriticalSection(&section);
    EXPECT_EQ(counter, 20000);
}

TEST(WindowsSystemTest, TempPathEndsWithABackslash) {
    char buffer[MAX_PATH] = {};
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    ASSERT_GT(length, 0u);
    // A name can be appended directly, as WindowsTempDir does with "zavtest-".
    EXPECT_EQ(buffer[length - 1], '\\');
    EXPECT_NE(GetFileAttributesA(buffer) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
