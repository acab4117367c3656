/*
 * Checks recursive deletion on real temporary trees: what goes, what stays, and the result
 * returned. The second argument tells whether the named directory itself is removed or only its
 * contents. Where links are involved, a second tree stands outside the deleted one, so that
 * following a link would show as a lost file there.
 */
#include "host/tools/Tools.h"

#include "TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(RecurseDeleteDirectory, RemovesTheTreeButNothingALinkPointsTo) {
    TempTree tree;
    TempTree outside;
    outside.File("keep/precious.txt");
    tree.File("ResZav/Dossiers/X/Infos.btr");
    tree.File("ResZav/Dossiers/X/COMPTA.1/a.btr");
    tree.Dir("ResZav/empty");
    fs::create_directory_symlink(outside.Posix("keep"), tree.Posix("ResZav/Dossiers/linkdir"));
    fs::create_symlink(outside.Posix("keep/precious.txt"), tree.Posix("ResZav/linkfile"));
    chmod(tree.Posix("ResZav/Dossiers/X/Infos.btr").c_str(), 0444);  // read-only goes too

    EXPECT_TRUE(RecurseDeleteDirectory(tree.Windows("ResZav"), true));
    // symlink_status examines the entry itself, so even a dangling link would count as still
    // present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.Posix("ResZav"))));
    EXPECT_TRUE(fs::exists(outside.Posix("keep/precious.txt")));
}

TEST(RecurseDeleteDirectory, CanKeepTheDirectoryItself) {
    TempTree tree;
    tree.File("d/a/b.txt");
    tree.File("d/c.txt");
    EXPECT_TRUE(RecurseDeleteDirectory(tree.Windows("d"), false));
    EXPECT_TRUE(fs::is_directory(tree.Posix("d")));
    EXPECT_TRUE(fs::is_empty(tree.Posix("d")));
}

TEST(RecurseDeleteDirectory, PathThatIsALinkOrAbsentOrAFile) {
    TempTree tree;
    TempTree outside;
    outside.File("target/f.txt");
    fs::create_directory_symlink(outside.Posix("target"), tree.Posix("link"));
    // Keeping the link while emptying it could only mean deleting the target's files, so the call
    // is refused; the link survives for the next call.
    EXPECT_FALSE(RecurseDeleteDirectory(tree.Windows("link"), false));  // never empties the target
    EXPECT_TRUE(RecurseDeleteDirectory(tree.Windows("link"), true));    // removes the link only
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.Posix("link"))));
    EXPECT_TRUE(fs::exists(outside.Posix("target/f.txt")));

    // Nothing to delete counts as success, whereas a plain file is refused and left in place.
    EXPECT_TRUE(RecurseDeleteDirectory(tree.Windows("absent"), true));
    tree.File("plain.txt");
    EXPECT_FALSE(RecurseDeleteDirectory(tree.Windows("plain.txt"), true));
    EXPECT_TRUE(fs::exists(tree.Posix("plain.txt")));
}

}  // namespace
