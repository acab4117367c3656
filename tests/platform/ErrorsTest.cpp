/*
 * Checks how the Win32 layer reports errors: the French text for each code, the same text through
 * FormatMessageA, and the last error kept apart for each thread. Texts are compared as
 * Windows-1252 bytes, and FormatMessageA signals failure by returning 0 with the reason in
 * GetLastError.
 */
#include "platform/Win32.h"

#include "runtime/Charset.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ErrorsTest, FrenchSystemTextsInWindows1252) {
    const struct {
        DWORD code;
        const char* utf8;
    } cases[] = {
        {2, "Le fichier spécifié est introuvable."},
        {3, "Le chemin d'accès spécifié est introuvable."},
        {5, "Accès refusé."},
        {32, "Le processus ne peut pas accéder au fichier car ce fichier est utilisé par un autre processus."},
        {80, "Le fichier existe."},
        {112, "Espace insuffisant sur le disque."},
        {183, "Impossible de créer un fichier déjà existant."},
    };
    // The table is written in UTF-8 and converted before comparing, since the layer returns one
    // byte per accented letter.
    for (const auto& c : cases) EXPECT_EQ(std::string(SystemErrorText(c.code)), Utf8ToCp1252(c.utf8)) << c.code;
    // Spells the bytes out, so an error in the converter can't hide the same error in the text.
    EXPECT_STREQ(SystemErrorText(5), "Acc\xE8s refus\xE9.");
    // An unknown code gives an empty string, not null, so callers can append it directly.
    EXPECT_STREQ(SystemErrorText(99999), "");
    // Every code the layer declares has a text.
    for (const DWORD code :
         {ERROR_TOO_MANY_OPEN_FILES, ERROR_INVALID_HANDLE,       ERROR_NOT_ENOUGH_MEMORY,      ERROR_NO_MORE_FILES,
          ERROR_WRITE_FAULT,         ERROR_READ_FAULT,           ERROR_LOCK_VIOLATION,         ERROR_HANDLE_EOF,
          ERROR_INVALID_PARAMETER,   ERROR_INVALID_NAME,         ERROR_MOD_NOT_FOUND,          ERROR_PROC_NOT_FOUND,
          ERROR_DIR_NOT_EMPTY,       ERROR_FILENAME_EXCED_RANGE, ERROR_NO_UNICODE_TRANSLATION, ERROR_NOT_SAME_DEVICE,
          ERROR_BUFFER_OVERFLOW,     ERROR_INSUFFICIENT_BUFFER,  ERROR_NEGATIVE_SEEK,          ERROR_DIRECTORY})
        EXPECT_STRNE(SystemErrorText(code), "") << code;
}

TEST(ErrorsTest, FormatMessageEndsWithALineBreak) {
    char buffer[256];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 80, 0,
                                        buffer, sizeof buffer, nullptr);
    // The returned length leaves out the terminator: 18 characters and the line break make 20, so
    // the 10-byte buffer below is too small.
    EXPECT_EQ(std::string(buffer, length), "Le fichier existe.\r\n");
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 80, 0, buffer, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST(ErrorsTest, LastErrorBelongsToEachThread) {
    SetLastError(ERROR_DISK_FULL);
    // Starts at 1 so that the success code, 0, can only come from the new thread's own
    // GetLastError.
    DWORD seen = 1;
    std::thread([&] {
        seen = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

}  // namespace
