// The ZIP writer's parallel deflate: chunked streams that inflate back to the
// file, and archives of multi-chunk and many small files that other tools read.
#include "host/utility/EUnzipCmd.h"
#include "host/utility/EZipCmd.h"
#include "zip/ChunkDeflater.h"
#include "zip/ParallelDeflater.h"
#include "zip/ParallelEntries.h"

#include "ZipLibraryFixtures.h"
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace ziptest;
using ziplib::MixedData;
using ziplib::OneStreamSize;

namespace {

struct Tree {
    std::string items;  // item list of the tree (directories end with '\')
    std::vector<std::string> files;
};

// A multi-chunk file and many small ones (some empty) below dir/src.
Tree MakeTree(const TempDir& dir) {
    Tree tree;
    tree.items = "\"" + dir.Win("src").Str() + "\\\"";
    auto add = [&](const std::string& name, const std::string& content) {
        WriteFile(dir.Posix("src/" + name), content);
        tree.files.push_back(name);
        tree.items += " \"" + dir.Win("src/" + name).Str() + "\"";
    };
    add("Compta.btr", MixedData((5 << 20) + 123457, 1));
    for (int i = 0; i < 300; ++i)
        add("ZAV.1/f" + std::to_string(i) + ".btr",
            i % 50 == 0 ? std::string() : MixedData(37 * i % 9000 + 1, 100 + i));
    tree.items += " \"" + dir.Win("src/ZAV.1").Str() + "\\\"";
    return tree;
}

// Archives the tree at level 9 through the command (with AES-256 when a password is given).
int ZipTree(const Tree& tree, const Chaine& archive, const char* password = nullptr) {
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = archive;
    cmd.itemList = tree.items.c_str();
    cmd.level = 9;
    if (password != nullptr) {
        cmd.encryptFlag = 1;
        cmd.password = password;
    }
    const int result = cmd.dzip();
    EXPECT_TRUE(result != 0 || cmd.EntryCount() == static_cast<int>(tree.files.size()) + 2);
    return result;
}

}  // namespace

// Through the command: a multi-chunk file and 300 small ones, with and without a
// password, read back byte for byte by the unzip command, Info-ZIP and 7-Zip.
TEST(ZipParallel, ArchivesOfLargeAndManySmallFilesRoundTrip) {
    for (const char* password : {static_cast<const char*>(nullptr), "Mot de passe 9"}) {
        TempDir dir;
        const Tree tree = MakeTree(dir);
        const Chaine archive = dir.Win("out.zip");
        ASSERT_EQ(ZipTree(tree, archive, password), 0);

        const std::string zip = Quote(dir.Posix("out.zip"));
        std::string output;
        if (password == nullptr) {
            EXPECT_EQ(RunShell("unzip -tq " + zip, &output), 0) << output;
            EXPECT_EQ(RunShell("7z t " + zip, &output), 0) << output;
            // Stored as deflate at the ratio of one stream, with libzip's level flags.
            const std::string big = ReadFile(dir.Posix("src/Compta.btr"));
            EXPECT_EQ(RunPython("import sys, zipfile\n"
                                "i = zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2])\n"
                                "assert i.compress_type == zipfile.ZIP_DEFLATED\n"
                                "assert i.flag_bits & 6 == 2, i.flag_bits\n"
                                "assert i.compress_size < int(sys.argv[3]) * 1.01, i.compress_size\n",
                                {dir.Posix("out.zip"), dir.Posix("src/Compta.btr").substr(1),
                                 std::to_string(OneStreamSize(big))}),
                      0);
        } else {
            EXPECT_EQ(RunShell("7z t -p" + Quote(password) + " " + zip, &output), 0) << output;
            EXPECT_NE(RunShell("7z t -pwrong " + zip, &output), 0) << output;
            // Each entry's keys come from a salt of its own, wherever they were derived:
            // a salt met twice would reuse the keystream.
            EXPECT_EQ(RunPython("import sys, zipfile, struct\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "f = open(sys.argv[1], 'rb')\n"
                                "salts = []\n"
                                "for i in z.infolist():\n"
                                "    if i.is_dir(): continue\n"
                                "    f.seek(i.header_offset)\n"
                                "    n, e = struct.unpack('<HH', f.read(30)[26:30])\n"
                                "    f.seek(i.header_offset + 30 + n + e)\n"
                                "    salts.append(f.read(16))\n"
                                "assert len(salts) > 300 and len(set(salts)) == len(salts), len(salts)\n",
                                {dir.Posix("out.zip")}),
                      0);
        }

        EUnzipCmd unzip(archive, dir.Win("back"), "*");
        unzip.recurse = 1;
        unzip.decryptFlag = password != nullptr;
        unzip.password = password;
        ASSERT_EQ(unzip.Extract(), 0) << unzip.FailedEntry().Str();
        const std::string back = dir.Posix("back") + dir.Posix("src");
        EXPECT_EQ(ListTree(back), ListTree(dir.Posix("src")));
        for (const std::string& name : tree.files)
            ASSERT_EQ(ReadFile(back + "/" + name), ReadFile(dir.Posix("src/" + name))) << name;
    }
}

// The read-back check on every processor, and the extraction on several threads, still
// find one damaged entry among many, whether the damage is in a large entry, a small one
// or a local header, and name it.
TEST(ZipParallel, TheParallelCheckFindsTheDamagedEntry) {
    TempDir dir;
    const Tree tree = MakeTree(dir);
    const Chaine archive = dir.Win("out.zip");
    ASSERT_EQ(ZipTree(tree, archive), 0);
    EUnzipCmd good(archive, nullptr, nullptr);
    ASSERT_EQ(good.Test(), 0);

    struct Case {
        const char* entry;
        const char* where;
        int result;
    };
    const Case cases[] = {
        {"Compta.btr", "data", EUnzipCmd::eBadArchive},
        {"ZAV.1/f299.btr", "data", EUnzipCmd::eBadArchive},
        {"ZAV.1/f7.btr", "header", EUnzipCmd::eBadArchive},
    };
    const std::string original = ReadFile(dir.Posix("out.zip"));
    const std::string prefix = dir.Posix("src/").substr(1);
    for (const Case& c : cases) {
        // The offset to damage: the middle of the entry's data, or its local signature.
        const std::string offsetFile = dir.Posix("offset");
        ASSERT_EQ(
            RunPython("import sys, struct, zipfile\n"
                      "i = zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2])\n"
                      "f = open(sys.argv[1], 'rb'); f.seek(i.header_offset); h = f.read(30)\n"
                      "n, e = struct.unpack('<HH', h[26:30])\n"
                      "at = i.header_offset + (30 + n + e + i.compress_size // 2 if sys.argv[3] == 'data' else 1)\n"
                      "open(sys.argv[4], 'w').write(str(at))\n",
                      {dir.Posix("out.zip"), prefix + c.entry, c.where, offsetFile}),
            0);
        std::string damaged = original;
        const std::size_t at = std::stoul(ReadFile(offsetFile));
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        WriteFile(dir.Posix("damaged.zip"), damaged);
        EUnzipCmd check(dir.Win("damaged.zip"), nullptr, nullptr);
        EXPECT_EQ(check.Test(), c.result) << c.entry << " " << c.where;
        EXPECT_EQ(check.FailedEntry().Str(), prefix + c.entry);
        // Extracted on several threads, the damaged entry stops the run and leaves no file.
        std::filesystem::remove_all(dir.Posix("back"));
        EUnzipCmd extract(dir.Win("damaged.zip"), dir.Win("back"), "*");
        extract.recurse = 1;
        EXPECT_EQ(extract.Extract(), c.result) << c.entry << " " << c.where;
        EXPECT_EQ(extract.FailedEntry().Str(), prefix + c.entry);
        EXPECT_FALSE(Exists(dir.Posix("back/") + prefix + c.entry)) << c.entry;
    }
    WriteFile(dir.Posix("short.zip"), original.substr(0, original.size() - 1000));
    EUnzipCmd shortened(dir.Win("short.zip"), nullptr, nullptr);
    EXPECT_NE(shortened.Test(), 0);
}

TEST(ZipParallel, AStopInsideALargeFileEndsWithNineAndNoArchive) {
    for (const char* password : {static_cast<const char*>(nullptr), "secret"}) {
        TempDir dir;
        WriteFile(dir.Posix("src/a.btr"), MixedData(20000, 3));
        WriteFile(dir.Posix("src/big.btr"), MixedData(12 << 20, 4));
        WriteFile(dir.Posix("src/z.btr"), "last");
        const std::string items = "\"" + dir.Win("src").Str() + "\\\" \"" + dir.Win("src/a.btr").Str() + "\" \"" +
                                  dir.Win("src/big.btr").Str() + "\" \"" + dir.Win("src/z.btr").Str() + "\"";
        const Chaine archive = dir.Win("out.zip");
        struct Seen {
            std::string name;
            int percent = -1;
            std::thread::id caller;
            bool elsewhere = false;
        } seen;
        seen.caller = std::this_thread::get_id();
        EZipCmd cmd;
        cmd.operation = EZipCmd::eZipAddItems;
        cmd.archivePath = archive;
        cmd.itemList = items.c_str();
        cmd.level = 9;
        cmd.encryptFlag = password != nullptr;
        cmd.password = password;
        cmd.fileProgress = [](const char* name, int percent, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->name = name;
            s->percent = percent;
            s->elsewhere |= std::this_thread::get_id() != s->caller;
            return std::strstr(name, "big.btr") != nullptr && percent >= 40 ? 1 : 0;
        };
        cmd.fileProgressData = &seen;
        EXPECT_EQ(cmd.dzip(), 9);
        EXPECT_NE(seen.name.find("big.btr"), std::string::npos);
        EXPECT_GE(seen.percent, 40);
        EXPECT_LT(seen.percent, 60) << "stopped as soon as asked";
        EXPECT_FALSE(seen.elsewhere) << "callbacks run on the thread that runs dzip()";
        EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"src/", "src/a.btr", "src/big.btr", "src/z.btr"}));
    }
}

// A file that loses data between its listing and its compression is never stored
// short: it is stored whole in the state its reads saw (read again from its start
// when they met the change), its entry declaring the size it has there.
TEST(ZipParallel, AFileShortenedAfterItsListingIsStoredInOneState) {
    TempDir dir;
    const std::string original = MixedData(3 << 20, 5);
    WriteFile(dir.Posix("src/big.btr"), original);
    const std::string path = dir.Posix("src/big.btr");
    const std::string items = "\"" + dir.Win("src/big.btr").Str() + "\"";
    const Chaine archive = dir.Win("out.zip");
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = archive;
    cmd.itemList = items.c_str();
    cmd.level = 9;
    cmd.nameProc = [](EZipNameRecord*, void* user) {  // called once the item's size is known
        return truncate(static_cast<std::string*>(user)->c_str(), 1 << 20);
    };
    cmd.nameData = const_cast<std::string*>(&path);
    ASSERT_EQ(cmd.dzip(), 0);
    std::string stored;
    ASSERT_EQ(RunShell("unzip -p " + Quote(dir.Posix("out.zip")), &stored), 0) << stored;
    EXPECT_TRUE(stored == original || stored == original.substr(0, 1 << 20)) << stored.size();
}
