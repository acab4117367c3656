/*
 * Checks the file-existence, empty-directory and version helpers. The filesystem tests each build
 * their own tree with TempTree and hand the helpers Windows paths derived from it, so path mapping
 * is exercised along with the helper itself. The version test needs no files.
 */
#include "host/utility/FileTests.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FileTests, IsFileExistAnswersForFilesOnly) {
    TempTree tree;
    tree.File("Dossier/Infos.btr");
    EXPECT_TRUE(IsFileExist(tree.Windows("Dossier/Infos.btr")));
    EXPECT_TRUE(IsFileExist(tree.Windows("dossier/INFOS.BTR")));  // case ignored, as on Windows
    EXPECT_FALSE(IsFileExist(tree.Windows("Dossier")));
    EXPECT_FALSE(IsFileExist(tree.Windows("Dossier/Absent.btr")));
    EXPECT_FALSE(IsFileExist(""));
    EXPECT_FALSE(IsFileExist(nullptr));
}

TEST(FileTests, IsDirectoryEmpty) {
    TempTree tree;
    tree.Dir("empty");
    tree.Dir("withEmptySub/sub");
    tree.File("withFile/f.txt");
    tree.File("withHidden/.h");
    EXPECT_TRUE(IsDirectoryEmpty(tree.Windows("empty")));
    EXPECT_FALSE(IsDirectoryEmpty(tree.Windows("withEmptySub")));
    EXPECT_FALSE(IsDirectoryEmpty(tree.Windows("withFile")));
    EXPECT_FALSE(IsDirectoryEmpty(tree.Windows("withHidden")));
    // An absent directory counts as empty, unlike one that exists but cannot be read.
    EXPECT_TRUE(IsDirectoryEmpty(tree.Windows("absent")));
    // A file, or a directory that cannot be read, may hold what must not be lost.
    EXPECT_FALSE(IsDirectoryEmpty(tree.Windows("withFile/f.txt")));
    tree.File("locked/secret.txt");
    // Root bypasses permission bits, so mode 0 would not make the directory unreadable.
    if (geteuid() != 0) {
        chmod(tree.Posix("locked").c_str(), 0);
        EXPECT_FALSE(IsDirectoryEmpty(tree.Windows("locked")));
        chmod(tree.Posix("locked").c_str(), 0755);
    }
}

TEST(FileTests, VersionIsTheProjectVersionMostSignificantPartFirst) {
    // Four 16-bit fields packed high to low: 19.0.1012.0 is 19 << 48 | 1012 << 16.
    const std::uint64_t v = GetThisAppVersionValue(0);
    EXPECT_EQ(v >> 48 & 0xFFFF, 19u);
    EXPECT_EQ(v >> 32 & 0xFFFF, 0u);
    EXPECT_EQ(v >> 16 & 0xFFFF, 1012u);
    EXPECT_EQ(v & 0xFFFF, 0u);
}

}  // namespace
