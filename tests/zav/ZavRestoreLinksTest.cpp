// zav restore against a racing local user: a directory of the destination swapped for a
// link to another directory while the restore writes changes nothing in that other
// directory and stops the run naming the link; a destination that other users can write
// is said before anything is done, and asked about.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Tree(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const std::string& name : Files(directory)) tree[name] = ReadFile(directory + "/" + name);
    return tree;
}

// As a racing user would: once the first staged file appears in `watched`, the directory
// is moved aside and a link to `elsewhere` put in its place.
class Swapper {
public:
    Swapper(const std::string& watched, const std::string& elsewhere) {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        watch_ = inotify_add_watch(fd_, watched.c_str(), IN_CREATE);
        thread_ = std::thread([this, watched, elsewhere] { Run(watched, elsewhere); });
    }
    ~Swapper() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool Ready() const { return fd_ >= 0 && watch_ >= 0; }
    bool Swapped() const { return swapped_; }

private:
    void Run(const std::string& watched, const std::string& elsewhere) {
        alignas(inotify_event) char buffer[4096];
        while (!stop_ && !swapped_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len > 0 ? event->name : "";
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0 && !swapped_) {
                    std::error_code ignored;
                    fs::rename(watched, watched + ".moved", ignored);
                    fs::create_directory_symlink(elsewhere, watched, ignored);
                    swapped_ = !ignored;
                }
            }
        }
    }

    int fd_ = -1;
    int watch_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> swapped_{false};
    std::thread thread_;
};

// A folder of a few thousand files, zipped, already restored once into "dst"; another
// user's directory "theirs" with a file of a name the archive holds.
class RestoreLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(box.Run({"init"}).status, 0);
        ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "1"}).status, 0);
        std::string block(1000, '\0');
        unsigned state = 7;
        for (int i = 1; i <= 3000; ++i) {
            for (char& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
            WriteFile(box.Path("src/Dupont/Pieces/p" + std::to_string(i) + ".txt"), block);
        }
        ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
        ASSERT_EQ(Restore().status, 0);
        WriteFile(box.Path("theirs/p7.txt"), "leur fichier");
        WriteFile(box.Path("theirs/notes"), "leurs notes");
    }
    Result Restore(std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"};
        args.insert(args.end(), more.begin(), more.end());
        return box.Run(args);
    }
    Sandbox box;
};

TEST_F(RestoreLinks, ADirectorySwappedForALinkDuringTheRunChangesNothingThereAndIsNamed) {
    const auto theirs = Tree(box.Path("theirs"));
    Result run;
    {
        Swapper swapper(box.Path("dst/Pieces"), box.Path("theirs"));
        ASSERT_TRUE(swapper.Ready());
        run = Restore();
        ASSERT_TRUE(swapper.Swapped());
    }
    EXPECT_NE(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Tree(box.Path("theirs")), theirs);
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("lien symbolique"), std::string::npos) << said;
    EXPECT_NE(said.find("Pieces"), std::string::npos) << said;
}

TEST_F(RestoreLinks, ADestinationOthersCanWriteIsSaidAndAsked) {
    ASSERT_EQ(chmod(box.Path("dst/Pieces").c_str(), 0777), 0);
    // Without --yes and without a terminal the question is answered no: nothing changes.
    const auto before = Tree(box.Path("dst"));
    WriteFile(box.Path("dst/Pieces/p1.txt"), "changé");
    const Result asked = box.Run({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst"});
    EXPECT_NE(asked.status, 0);
    EXPECT_NE((asked.out + asked.err).find("D'autres utilisateurs peuvent modifier"), std::string::npos)
        << asked.out << asked.err;
    EXPECT_NE((asked.out + asked.err).find("Pieces"), std::string::npos) << asked.out << asked.err;
    EXPECT_EQ(ReadFile(box.Path("dst/Pieces/p1.txt")), "changé");
    // --yes answers yes, and --json reports the warning.
    const Result yes = Restore({"--json"});
    EXPECT_EQ(yes.status, 0) << yes.out << yes.err;
    EXPECT_NE(yes.out.find("\"warnings\""), std::string::npos) << yes.out;
    EXPECT_NE(yes.out.find("D'autres utilisateurs peuvent modifier"), std::string::npos) << yes.out;
    EXPECT_NE(ReadFile(box.Path("dst/Pieces/p1.txt")), "changé");
    // A sticky directory (as /tmp) is not one others can turn against the restore.
    ASSERT_EQ(chmod(box.Path("dst/Pieces").c_str(), 01777), 0);
    const Result sticky = Restore({"--json"});
    EXPECT_EQ(sticky.status, 0);
    EXPECT_EQ(sticky.out.find("D'autres utilisateurs peuvent modifier"), std::string::npos) << sticky.out;
}

}  // namespace
