/*
 * Runs the unzip command on archives written by Info-ZIP, 7-Zip, Python's zipfile and the
 * project's own zip command, and compares result codes, callbacks and the files on disk. The
 * archives are built in temporary directories, which also receive the output. Callbacks record
 * what they are told through their user pointer, and a progress callback that returns nonzero asks
 * for a stop. A planned extraction names its entries by their index in the listing, so List has to
 * run before ExtractPlanned.
 */
#include "host/utility/EUnzipCmd.h"
#include "host/utility/EZipCmd.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <cstring>
#include <set>

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// Writes an archive with Python: argv[1] the archive, then name/content pairs.
// A name given as "link:NAME" becomes a Unix symbolic link entry pointing at the content.
const char* const kPythonWriter =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    args = sys.argv[2:]\n"
    "    for name, content in zip(args[0::2], args[1::2]):\n"
    "        if name.startswith('link:'):\n"
    "            info = zipfile.ZipInfo(name[5:])\n"
    "            info.create_system = 3\n"
    "            info.external_attr = 0o120777 << 16\n"
    "            z.writestr(info, content)\n"
    "        else:\n"
    "            z.writestr(name, content)\n";

// A small backup-like tree zipped by Info-ZIP, optionally with a password.
std::string InfoZip(const TempDir& dir, const char* password) {
    // Two files at two depths, so that a test can tell one directory level from recursion.
    WriteFile(dir.Posix("src/Durand/Infos.btr"), SampleData(20000, 11));
    WriteFile(dir.Posix("src/Durand/ZAV.1/a.btr"), SampleData(7000, 12));
    const std::string archive = dir.Posix("infozip.zip");
    // The change of directory makes the entry names start with Durand/. With -r, zip also stores
    // the directories as entries of their own.
    std::string command = "cd " + Quote(dir.Posix("src")) + " && zip -q -r ";
    // -P uses the traditional ZIP encryption, not AES.
    if (password != nullptr) command += "-P " + Quote(password) + " ";
    std::string output;
    EXPECT_EQ(RunShell(command + Quote(archive) + " Durand", &output), 0) << output;
    return archive;
}

// What the callbacks below received, in the order of the calls. stopAt is the overall percentage
// from which OnPercent asks for a stop; -1 means not at all.
struct Calls {
    std::vector<int> percents;
    std::vector<std::pair<std::string, int>> files;
    std::vector<std::string> targets;
    int stopAt = -1;
};

int OnPercent(const char*, int percent, void* user) {
    auto* calls = static_cast<Calls*>(user);
    calls->percents.push_back(percent);
    // With stopAt 40, a report of 39 returns 0 and the run goes on; 40 or more returns 1 and stops
    // it.
    return calls->stopAt >= 0 && percent >= calls->stopAt;
}

int OnFile(const char* name, int percent, void* user) {
    static_cast<Calls*>(user)->files.emplace_back(name, percent);
    return 0;
}

// Notes the target as the command proposed it, then changes it in place, as a caller does that
// writes beside the old file first. The bound leaves room for the terminating zero in a 260-byte
// buffer: a path of 250 characters could still take 9 more.
void StageTarget(char* path, void* user) {
    static_cast<Calls*>(user)->targets.emplace_back(path);
    std::strncat(path, ".new", 259 - std::strlen(path));
}

}  // namespace

TEST(UnzipCmd, ReadsInfoZipArchivesWithTraditionalEncryption) {
    TempDir dir;
    const std::string archive = InfoZip(dir, "motdepasse");
    // Without recurse a pattern covers one directory level, so ZAV.1 needs a pattern of its own.
    EUnzipCmd unzip(ToWin(archive), dir.Win("out"), "\"Durand\\*\" \"Durand\\ZAV.1\\*\"");
    EXPECT_EQ(EntryNames(unzip),
              (std::set<std::string>{"Durand/", "Durand/Infos.btr", "Durand/ZAV.1/", "Durand/ZAV.1/a.btr"}));
    EUnzipEntryInfo info{};
    ASSERT_EQ(unzip.GetEntryInfo(1, info), 0);
    EXPECT_NE(info.encrypted, 0u);

    // 49 is the result when no password was given, as opposed to 44 for a wrong one. It has to
    // come before the destination is created.
    EXPECT_EQ(unzip.Extract(), 49);
    EXPECT_FALSE(Exists(dir.Posix("out"))) << "nothing written, not even a directory";
    // The same command is used again after its failure: the earlier result must not stick.
    unzip.decryptFlag = 1;
    unzip.password = "motdepasse";
    ASSERT_EQ(unzip.Extract(), 0);
    // Counts the two files and not the two directory entries.
    EXPECT_EQ(unzip.ExtractedCount(), 2);
    EXPECT_EQ(ReadFile(dir.Posix("out/Durand/Infos.btr")), SampleData(20000, 11));
    EXPECT_EQ(ReadFile(dir.Posix("out/Durand/ZAV.1/a.btr")), SampleData(7000, 12));

    // Written to a pipe, the entry has a data descriptor and its header's check byte is
    // the time's, not the CRC's.
    std::string output;
    // The "-" sends the archive to standard output, where zip cannot go back to complete the
    // header.
    ASSERT_EQ(RunShell("cd " + Quote(dir.Posix("src")) + " && zip -q -P motdepasse - Durand/Infos.btr > " +
                           Quote(dir.Posix("piped.zip")),
                       &output),
              0)
        << output;
    // Comparing the check byte with the CRC would refuse the right password too. The wrong
    // password goes first and both write to the same directory, so the file read after the loop is
    // the one from the right password.
    for (const char* password : {"autre", "motdepasse"}) {
        EUnzipCmd piped(dir.Win("piped.zip"), dir.Win("piped"), "*");
        piped.recurse = 1;
        piped.decryptFlag = 1;
        piped.password = password;
        EXPECT_EQ(piped.Extract(), std::string(password) == "motdepasse" ? 0 : 44) << password;
    }
    EXPECT_EQ(ReadFile(dir.Posix("piped/Durand/Infos.btr")), SampleData(20000, 11));
}

TEST(UnzipCmd, EveryWrongTraditionalPasswordIsReportedAsWrong) {
    // About one wrong password in 256 passes the header check and fails later in
    // the data: 600 tries meet that case with near certainty.
    TempDir dir;
    const std::string archive = InfoZip(dir, "motdepasse");
    // One command serves for the 600 tries, so this also checks that nothing is kept from one
    // password to the next.
    EUnzipCmd test(ToWin(archive), nullptr, nullptr);
    test.decryptFlag = 1;
    std::set<int> results;
    for (int i = 0; i < 600; ++i) {
        const std::string wrong = "essai" + std::to_string(i);
        // wrong lives until the end of the turn, hence for as long as Test may read the pointer.
        test.password = wrong.c_str();
        results.insert(test.Test());
    }
    // The set merges equal results. Being exactly {44} means that no try was taken as right and
    // none was reported as a damaged archive, although about 600 / 256, or two to three, are
    // expected to pass the header check.
    EXPECT_EQ(results, std::set<int>{44});
    // Shows that the archive itself is good, so the 44s come from the passwords.
    test.password = "motdepasse";
    EXPECT_EQ(test.Test(), 0);
}

TEST(UnzipCmd, ReadsSevenZipAesArchives) {
    TempDir dir;
    WriteFile(dir.Posix("src/Common/param.ewg"), SampleData(9000, 13));
    WriteFile(dir.Posix("src/Common/vide.txt"), "");
    const std::string archive = dir.Posix("7z.zip");
    std::string output;
    ASSERT_EQ(
        RunShell("cd " + Quote(dir.Posix("src")) + " && 7z a -tzip -mem=AES256 -pSecret7 " + Quote(archive) + " Common",
                 &output),
        0)
        << output;
    // A null password stands for none given: decryption is then off and 49 is expected.
    struct Case {
        const char* password;
        int result;
    };
    // The wrong password differs from the right one in the case of one letter, so this also shows
    // that passwords are compared with their case.
    for (const Case c : {Case{"Secret7", 0}, Case{"secret7", 44}, Case{nullptr, 49}}) {
        // Removed in each turn, otherwise the files of the first, successful case would make the
        // later checks for an absent directory fail.
        fs::remove_all(dir.Posix("out"));
        EUnzipCmd unzip(ToWin(archive), dir.Win("out"), "\"Common\\*\"");
        unzip.decryptFlag = c.password != nullptr;
        unzip.password = c.password;
        EXPECT_EQ(unzip.Extract(), c.result) << (c.password ? c.password : "(none)");
        EXPECT_EQ(unzip.Test(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(ReadFile(dir.Posix("out/Common/param.ewg")), SampleData(9000, 13));
            // An empty encrypted entry has no content to write, but its file must still be
            // created.
            EXPECT_TRUE(Exists(dir.Posix("out/Common/vide.txt")));
        } else {
            EXPECT_FALSE(Exists(dir.Posix("out"))) << "nothing written, not even a directory";
        }
    }
}

TEST(UnzipCmd, DecodesNamesWithoutTheUtf8Flag) {
    TempDir dir;
    // Info-ZIP on Linux: UTF-8 names (with its Unicode path field, without the flag).
    WriteFile(dir.Posix("src/Société.txt"), "unix");
    std::string output;
    ASSERT_EQ(RunShell("cd " + Quote(dir.Posix("src")) + " && zip -q " + Quote(dir.Posix("unix.zip")) + " Société.txt",
                       &output),
              0)
        << output;
    // A Windows tool: code page 850 bytes, no flag (é is 0x82, É is 0x90).
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('SociXtX/XCRIT.txt', 'dos')\n"
                        "data = open(sys.argv[1], 'rb').read()\n"
                        "data = data.replace(b'SociXtX/XCRIT', b'Soci\\x82t\\x82/\\x90CRIT')\n"
                        "open(sys.argv[1], 'wb').write(data)\n",
                        {dir.Posix("dos.zip")}),
              0);
    // A Windows tool with the Info-ZIP Unicode path field: code page 850 bytes, no flag,
    // and the name in UTF-8 in the field (with the CRC of the stored bytes).
    ASSERT_EQ(RunPython("import struct, sys, zipfile, zlib\n"
                        "raw = b'Caf\\x82.txt'\n"
                        "utf8 = 'Caf\\u00e9.txt'.encode()\n"
                        "info = zipfile.ZipInfo('CafX.txt')\n"
                        "info.extra = struct.pack('<HHBI', 0x7075, 5 + len(utf8), 1, zlib.crc32(raw)) + utf8\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr(info, 'field')\n"
                        "data = open(sys.argv[1], 'rb').read().replace(b'CafX.txt', raw)\n"
                        "open(sys.argv[1], 'wb').write(data)\n",
                        {dir.Posix("field.zip")}),
              0);
    EUnzipCmd unix(dir.Win("unix.zip"), dir.Win("out"), "*");
    // The command gives names in the Windows ANSI code page, where é is the single byte E9,
    // whatever the archive used: UTF-8 here, code page 850 in the next one.
    EXPECT_EQ(EntryNames(unix), std::set<std::string>{"Soci\xE9t\xE9.txt"});
    // The pattern is written with capital É (C9) while the entry has é (E9): matching ignores case
    // for accented letters too, not just for ASCII.
    EUnzipCmd dos(dir.Win("dos.zip"), dir.Win("out"), "\"soci\xC9t\xC9\\*\"");
    // The literal is cut in two because a hexadecimal escape takes as many digits as follow:
    // "\xC9CRIT" would be read as \xC9C and then RIT.
    EXPECT_EQ(EntryNames(dos), std::set<std::string>{"Soci\xE9t\xE9/\xC9"
                                                     "CRIT.txt"});
    EUnzipCmd field(dir.Win("field.zip"), dir.Win("out"), "*");
    // Without the field the byte 82 would have to be read as code page 850, which also gives é.
    // The field's CRC is that of the patched bytes, so it matches the stored name.
    EXPECT_EQ(EntryNames(field), std::set<std::string>{"Caf\xE9.txt"});
    ASSERT_EQ(unix.Extract(), 0);
    ASSERT_EQ(dos.Extract(), 0);
    ASSERT_EQ(field.Extract(), 0);
    // On disk the names are in UTF-8, so the decoded name has gone through a second conversion on
    // its way out.
    EXPECT_EQ(ReadFile(dir.Posix("out/Société.txt")), "unix");
    EXPECT_EQ(ReadFile(dir.Posix("out/Société/ÉCRIT.txt")), "dos");
    EXPECT_EQ(ReadFile(dir.Posix("out/Café.txt")), "field");
}

TEST(UnzipCmd, ReadsOtherCompressionMethods) {
    // bzip2 entries (7-Zip and libzip write them on request) are read by libzip; methods
    // this libzip does not know (LZMA) are unsupported, not damaged.
    TempDir dir;
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('a/bzip2.txt', 'bzip2 ' * 3000, zipfile.ZIP_BZIP2)\n"
                        "    z.writestr('a/deflate.txt', 'deflate ' * 3000, zipfile.ZIP_DEFLATED)\n",
                        {dir.Posix("methods.zip")}),
              0);
    EUnzipCmd unzip(dir.Win("methods.zip"), dir.Win("out"), "\"a\\*\"");
    EXPECT_EQ(unzip.Test(), 0);
    ASSERT_EQ(unzip.Extract(), 0) << unzip.FailedEntry().Str();
    // The expected text is built the way the script did it: 6 characters 3000 times, 18000 bytes.
    EXPECT_EQ(ReadFile(dir.Posix("out/a/bzip2.txt")), [] {
        std::string s;
        for (int i = 0; i < 3000; ++i) s += "bzip2 ";
        return s;
    }());
    EXPECT_EQ(ReadFile(dir.Posix("out/a/deflate.txt")).size(), 8u * 3000);

    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('lzma.txt', 'lzma ' * 3000, zipfile.ZIP_LZMA)\n",
                        {dir.Posix("lzma.zip")}),
              0);
    EUnzipCmd lzma(dir.Win("lzma.zip"), dir.Win("lzma"), "*");
    // An unknown method has its own code, so that a caller does not report a sound archive as
    // damaged.
    EXPECT_EQ(lzma.Extract(), EUnzipCmd::eUnsupported);
    EXPECT_FALSE(Exists(dir.Posix("lzma/lzma.txt")));
}

TEST(UnzipCmd, FilesOfManyDirectoriesAndTwoEntriesOfOneTargetKeepTheArchiveOrder) {
    // 40 directories of 30 small files, written in batches on several threads; the
    // entry "dup/x.txt" comes twice, and the callback sends "moved\x.txt" to the same
    // target: the last of the three in the archive's order is the file on disk.
    TempDir dir;
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('dup/x.txt', 'first')\n"
                        "    for d in range(40):\n"
                        "        for f in range(30):\n"
                        "            z.writestr('d%d/f%d.txt' % (d, f), 'file %d of %d ' % (f, d) * (f + 1))\n"
                        "    z.writestr('dup/x.txt', 'second')\n"
                        "    z.writestr('moved/x.txt', 'third')\n",
                        {dir.Posix("many.zip")}),
              0);
    // A local struct with a static function gives a plain function pointer, as targetProc needs,
    // without a name at file level.
    struct Moves {
        static void Target(char* path, void*) {
            std::string text(path);
            const std::size_t at = text.find("\\moved\\");
            // "\moved\" has 7 characters and "\dup\" has 5, so the new path is shorter than the
            // old one and fits in the buffer it came from.
            if (at != std::string::npos) text.replace(at, 7, "\\dup\\");
            std::strcpy(path, text.c_str());
        }
    };
    // Several runs, since the order in which threads finish can differ from one to the next and a
    // race might not show in the first.
    for (int run = 0; run < 3; ++run) {
        std::filesystem::remove_all(dir.Posix("out"));
        EUnzipCmd unzip(dir.Win("many.zip"), dir.Win("out"), "*");
        unzip.recurse = 1;
        unzip.targetProc = Moves::Target;
        ASSERT_EQ(unzip.Extract(), 0) << unzip.FailedEntry().Str();
        // 40 x 30 files plus the three that share one target: 1200 + 3. An entry counts even when
        // a later one replaces its file.
        EXPECT_EQ(unzip.ExtractedCount(), 1203);
        EXPECT_EQ(ReadFile(dir.Posix("out/dup/x.txt")), "third") << run;
        // Directories are created for the path the callback returns, not for the one in the
        // archive.
        EXPECT_FALSE(Exists(dir.Posix("out/moved")));
        std::string expected;
        // The script repeats the text f + 1 times, hence 30 times for f29.
        for (int f = 0; f < 30; ++f) expected += "file 29 of 39 ";
        EXPECT_EQ(ReadFile(dir.Posix("out/d39/f29.txt")), expected);
    }
}

// Six ways for a name or a link to lead out of the destination. The whole extraction must be
// refused, including the harmless entry that comes before the bad one.
TEST(UnzipCmd, RefusesEntriesThatLeaveTheDirectoryAndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;
    };
    // Name and content alternate, as kPythonWriter expects. ok.txt comes first in each case: a
    // command that checked entries one at a time while writing would leave it on disk.
    // "a/../../evil" goes down one level and up two, so it ends beside the destination although it
    // does not begin with "..".
    const Case cases[] = {
        {"parent", {"ok.txt", "fine", "../evil", "evil"}},
        {"deep parent", {"ok.txt", "fine", "a/../../evil", "evil"}},
        {"absolute", {"ok.txt", "fine", "/tmp/zav-evil-absolute", "evil"}},
        {"drive", {"ok.txt", "fine", "C:/evil", "evil"}},
        {"backslash parent", {"ok.txt", "fine", "..\\evil", "evil"}},
        {"link", {"ok.txt", "fine", "link:sub", "/etc"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args{dir.Posix("evil.zip")};
        args.insert(args.end(), c.entries.begin(), c.entries.end());
        ASSERT_EQ(RunPython(kPythonWriter, args), 0);
        fs::create_directories(dir.Posix("out"));
        EUnzipCmd unzip(dir.Win("evil.zip"), dir.Win("out"), "*");
        unzip.recurse = 1;
        EXPECT_EQ(unzip.Extract(), EUnzipCmd::eUnsafeEntry) << c.what;
        EXPECT_FALSE(unzip.FailedEntry().IsEmpty()) << c.what;
        // The listing covers the parent of the destination too, where "../evil" would have landed.
        EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"evil.zip", "out/"})) << c.what;
        EXPECT_FALSE(Exists("/tmp/zav-evil-absolute"));
        EXPECT_FALSE(EUnzipCmd::GetErrorMessage(EUnzipCmd::eUnsafeEntry).IsEmpty());
        // The message names the entry refused, and says when it is a link.
        const std::string message = unzip.ErrorMessage(EUnzipCmd::eUnsafeEntry).ToUtf8();
        EXPECT_NE(message.find("« " + unzip.FailedEntry().ToUtf8() + " »"), std::string::npos) << message;
        // Compares two truth values: the message speaks of a symbolic link for the link case and
        // must not do so for the others.
        EXPECT_EQ(message.find("lien symbolique") != std::string::npos, std::string(c.what) == "link") << message;
    }
}

// Here the archive is harmless and the links are already on disk, one in place of a directory and
// one in place of a file. Writing through either would put data outside the destination.
TEST(UnzipCmd, DoesNotFollowALinkStandingInTheDirectory) {
    TempDir dir;
    fs::create_directories(dir.Posix("outside"));
    fs::create_directories(dir.Posix("out"));
    fs::create_directory_symlink(dir.Posix("outside"), dir.Posix("out/sub"));
    // The target of this link does not exist, so a plain open for writing would create it in
    // outside.
    fs::create_symlink(dir.Posix("outside/target.txt"), dir.Posix("out/file.txt"));
    ASSERT_EQ(RunPython(kPythonWriter, {dir.Posix("a.zip"), "sub/x.txt", "x", "file.txt", "y"}), 0);
    // Each pattern selects one of the two entries, so each link is met on its own and neither
    // refusal can hide the other.
    for (const char* spec : {"\"sub\\*\"", "\"file.txt\""}) {
        EUnzipCmd unzip(dir.Win("a.zip"), dir.Win("out"), spec);
        EXPECT_EQ(unzip.Extract(), EUnzipCmd::eUnsafeEntry) << spec;
    }
    // Shows that nothing went through the links, neither x.txt nor target.txt.
    EXPECT_TRUE(fs::is_empty(dir.Posix("outside")));
}

TEST(UnzipCmd, SelectsBySpecificationAndLetsTheCallerPlaceEachFile) {
    TempDir dir;
    ASSERT_EQ(RunPython(kPythonWriter, {dir.Posix("b.zip"), "Dossiers/Durand/", "", "Dossiers/Durand/Infos.btr", "i",
                                        "Dossiers/Durand/ZAV.1/a.btr", "a", "Dossiers/Durand2/Infos.btr", "other",
                                        "Common/x.ewg", "c", "Common/Sub/y.ewg", "y"}),
              0);
    // tree is the full listing expected below the destination. firstTarget is the first path
    // offered to the callback, relative to the destination, or null when nothing is selected.
    struct Case {
        const char* spec;
        bool recurse;
        std::vector<std::string> tree;
        const char* firstTarget;
    };
    // The first case takes the files directly in Durand, neither ZAV.1 below it nor the neighbour
    // Durand2. The second adds ZAV.1 by its own pattern. The third shows that case is ignored and
    // that recurse brings in Sub. The fourth selects nothing, which is a success and not an error.
    const Case cases[] = {
        {"\"Dossiers\\Durand\\*\" ",
         false,
         {"Dossiers/", "Dossiers/Durand/", "Dossiers/Durand/Infos.btr.new"},
         "\\Dossiers\\Durand\\Infos.btr"},
        {"\"Dossiers\\Durand\\*\" \"Dossiers\\Durand\\ZAV.1\\*\" ",
         false,
         {"Dossiers/", "Dossiers/Durand/", "Dossiers/Durand/Infos.btr.new", "Dossiers/Durand/ZAV.1/",
          "Dossiers/Durand/ZAV.1/a.btr.new"},
         "\\Dossiers\\Durand\\Infos.btr"},
        {"\"common\\*\" ",
         true,
         {"Common/", "Common/Sub/", "Common/Sub/y.ewg.new", "Common/x.ewg.new"},
         "\\Common\\x.ewg"},
        {"", false, {}, nullptr},
    };
    for (const Case& c : cases) {
        // A new output directory for each case, so the tree contains nothing from the previous
        // one.
        TempDir out;
        Calls calls;
        EUnzipCmd unzip(dir.Win("b.zip"), out.Win(), c.spec);
        unzip.recurse = c.recurse;
        unzip.targetProc = StageTarget;
        unzip.targetData = &calls;
        unzip.fileProc = OnFile;
        unzip.fileData = &calls;
        unzip.percentProc = OnPercent;
        unzip.percentData = &calls;
        ASSERT_EQ(unzip.Extract(), 0) << c.spec;
        EXPECT_EQ(ListTree(out.Posix()), c.tree) << c.spec;
        // The target callback runs once for each extracted file and not for directory entries.
        EXPECT_EQ(calls.targets.size(), static_cast<std::size_t>(unzip.ExtractedCount())) << c.spec;
        // With nothing selected the vectors may be empty, and front() or back() on an empty vector
        // is undefined.
        if (c.firstTarget != nullptr) {
            ASSERT_FALSE(calls.targets.empty());
            // StageTarget notes the path before it adds ".new", so the name here has no suffix
            // while the one on disk does.
            EXPECT_EQ(calls.targets.front(), out.Win().Str() + c.firstTarget);
            EXPECT_EQ(calls.percents.back(), 100);
            EXPECT_EQ(calls.files.back().second, 100);
        }
    }
}

TEST(UnzipCmd, ProgressAndStopInsideALargeFile) {
    TempDir dir;
    WriteFile(dir.Posix("src/big.btr"), SampleData(3 << 20, 14));
    EZipCmd zip;
    const std::string items = "\"" + dir.Win("src").Str() + "\\big.btr\"";
    const Chaine archive = dir.Win("big.zip");
    zip.operation = EZipCmd::eZipAddItems;
    zip.archivePath = archive;
    zip.itemList = items.c_str();
    ASSERT_EQ(zip.dzip(), 0);

    Calls calls;
    EUnzipCmd unzip(archive, dir.Win("out"), "*");
    unzip.recurse = 1;
    unzip.fileProc = OnFile;
    unzip.fileData = &calls;
    unzip.percentProc = OnPercent;
    unzip.percentData = &calls;
    ASSERT_EQ(unzip.Extract(), 0);
    // A single file of 3 MB must give at least ten reports: progress moves inside the file and not
    // just at its ends.
    ASSERT_GE(calls.files.size(), 10u);
    EXPECT_EQ(calls.files.front().second, 0);
    EXPECT_EQ(calls.files.back().second, 100);
    EXPECT_TRUE(std::is_sorted(calls.percents.begin(), calls.percents.end()));
    // The entry is named after the full source path without its leading slash, so the file comes
    // out below out/ with the temporary directory's own path in front.
    EXPECT_EQ(ReadFile(dir.Posix("out/") + dir.Posix("src/big.btr").substr(1)), SampleData(3 << 20, 14));

    // Removed so that the last check of this test concerns the stopped run and not the file from
    // the complete one.
    fs::remove_all(dir.Posix("out"));
    Calls stopping;
    stopping.stopAt = 40;
    // The command is used again with another record. Left on the first one, whose stopAt is -1,
    // the callback would not ask for a stop.
    unzip.percentData = &stopping;
    unzip.fileData = &stopping;
    EXPECT_EQ(unzip.Extract(), EUnzipCmd::eCancelled);
    EXPECT_GE(stopping.percents.back(), 40);
    // The stop takes effect within the file: reports must not run on to 100.
    EXPECT_LT(stopping.percents.back(), 100);
    EXPECT_FALSE(Exists(dir.Posix("out/") + dir.Posix("src/big.btr").substr(1))) << "the partial file is removed";
}

// What a progress text would show, checked against the files as they are written.
struct ShownProgress {
    // Must be the directory given to the command, as ShowReportedFile builds the path it looks up
    // from this, the entry name and ".new".
    std::string outPosix;
    std::map<std::string, std::uint64_t> sizes;      // entry name -> size
    std::vector<std::pair<std::string, int>> shown;  // in order
    std::vector<std::string> ahead;                  // reports ahead of the file's bytes
};

// Adds the same suffix as StageTarget but records nothing. ShowReportedFile relies on this exact
// suffix to find the file.
void StageNew(char* path, void*) { std::strncat(path, ".new", 259 - std::strlen(path)); }

// Compares each report with the real size of the file at that moment. For an entry of 3000 bytes,
// 50% needs 1500 bytes on disk: with 1499, 149900 is below 150000 and the report counts as ahead.
// A file not yet there counts as 0 bytes, which is right for 0% and too little for more.
int ShowReportedFile(const char* entryName, int percent, void* user) {
    auto* p = static_cast<ShownProgress*>(user);
    p->shown.emplace_back(entryName, percent);
    struct stat st {};
    const std::uint64_t size = p->sizes[entryName];
    const std::uint64_t written =
        stat((p->outPosix + "/" + entryName + ".new").c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Multiplying both sides instead of dividing avoids a rounding that would hide a small lead.
    if (written * 100 < size * static_cast<std::uint64_t>(percent))
        p->ahead.push_back(std::string(entryName) + " at " + std::to_string(percent) + "%");
    return 0;
}

// Large and small files on the workers at once, as the restore's text shows them: a
// file's percentage never goes back nor ahead of its bytes on disk.
TEST(UnzipCmd, TheReportedFileIsOneBeingWrittenWithItsOwnPercentage) {
    TempDir dir;
    ShownProgress progress;
    std::string items;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "f" + std::to_string(100 + i) + ".btr";
        // One file in three is large, from 2 MiB up to about 2.9 million bytes for i = 21, and the
        // 16 others have 3000 bytes. Small files thus finish while large ones are still being
        // written.
        const std::size_t size = i % 3 == 0 ? (2u << 20) + static_cast<std::size_t>(i) * 40000 : 3000;
        WriteFile(dir.Posix("src/" + name), SampleData(size, i));
        items += "\"" + dir.Win("src").Str() + "\\" + name + "\" ";
        // The key is the entry name as the writer stores it, the absolute path without its first
        // slash, because the callback looks sizes up by that name.
        progress.sizes[dir.Posix("src/" + name).substr(1)] = size;
    }
    EZipCmd zip;
    const Chaine archive = dir.Win("many.zip");
    zip.operation = EZipCmd::eZipAddItems;
    zip.archivePath = archive;
    zip.itemList = items.c_str();
    zip.level = 1;
    ASSERT_EQ(zip.dzip(), 0);

    EUnzipCmd unzip(archive, dir.Win("out"), "*");
    unzip.recurse = 1;
    progress.outPosix = dir.Posix("out");
    unzip.targetProc = StageNew;
    unzip.fileProc = ShowReportedFile;
    unzip.fileData = &progress;
    ASSERT_EQ(unzip.Extract(), 0);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(progress.ahead.empty()) << progress.ahead.size() << ", first: " << progress.ahead.front();
    std::map<std::string, std::vector<int>> perFile;
    // Reports of different files may alternate, so they are sorted out by name first; within a
    // name they keep their order.
    for (const auto& [name, percent] : progress.shown) perFile[name].push_back(percent);
    for (const auto& [name, percents] : perFile) {
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << name;
        // A file is reported as finished at most once.
        EXPECT_LE(std::count(percents.begin(), percents.end(), 100), 1) << name;
    }
    EXPECT_EQ(progress.shown.back().second, 100);
}

TEST(UnzipCmd, DamagedArchivesGiveACodeAndAText) {
    TempDir dir;
    const std::string archive = InfoZip(dir, nullptr);
    const std::string data = ReadFile(archive);
    // The central directory is at the end of a ZIP file, so this half has lost it.
    WriteFile(dir.Posix("half.zip"), data.substr(0, data.size() / 2));
    std::string flipped = data;
    flipped[200] = static_cast<char>(flipped[200] ^ 0x55);  // inside the first entry's data
    WriteFile(dir.Posix("flipped.zip"), flipped);
    WriteFile(dir.Posix("empty.zip"), "");
    WriteFile(dir.Posix("text.zip"), "this is not an archive");

    // missing.zip is not created: an archive that cannot be opened must also give a code and a
    // text.
    for (const char* name : {"half.zip", "flipped.zip", "empty.zip", "text.zip", "missing.zip"}) {
        EUnzipCmd unzip(dir.Win(name), dir.Win("out"), "*");
        unzip.recurse = 1;
        const int extract = unzip.Extract();
        const int test = unzip.Test();
        EXPECT_NE(extract, 0) << name;
        EXPECT_NE(test, 0) << name;
        EXPECT_FALSE(EUnzipCmd::GetErrorMessage(test).IsEmpty());
        // The text must differ from the one for success, so a failure cannot be shown to the user
        // as a good result.
        EXPECT_NE(EUnzipCmd::GetErrorMessage(test), EUnzipCmd::GetErrorMessage(0)) << name;
    }
    EUnzipCmd flippedTest(dir.Win("flipped.zip"), nullptr, nullptr);
    EXPECT_EQ(flippedTest.Test(), EUnzipCmd::eBadArchive);
    // A damaged file must not remain under its final name.
    EXPECT_FALSE(Exists(dir.Posix("out/Durand/Infos.btr")));
}

TEST(UnzipCmd, ReadBackCheckThroughTheInformationOperation) {
    // The check a backup runs after writing: operation 7 with the constructor's
    // entry index reads every entry to its end.
    TempDir dir;
    const std::string archive = InfoZip(dir, "pw");
    // A raw buffer passed as the entry information, aligned to 8 bytes because it is accessed
    // through a pointer to a structure.
    alignas(8) unsigned char record[310] = {};
    for (const char* password : {"pw", "bad"}) {
        // The entry index is left as the constructor sets it, which makes the information
        // operation check the whole archive instead of describing one entry.
        EUnzipCmd check(ToWin(archive), nullptr, nullptr);
        check.operation = EUnzipCmd::eUnzipInfo;
        check.entryInfo = reinterpret_cast<EUnzipEntryInfo*>(record);
        check.decryptFlag = 1;
        check.password = password;
        EXPECT_EQ(check.dunzip(), std::string(password) == "pw" ? 0 : 44) << password;
    }
}

TEST(UnzipCmd, ErrorMessagesAreFrenchAndDistinct) {
    std::set<std::string> texts;
    const int codes[] = {0, 2, 4, 9, 10, 14, 15, 44, 49, 50, 51, 80, 81, 82};
    for (const int code : codes) texts.insert(EUnzipCmd::GetErrorMessage(code).Str());
    // Equal texts would merge in the set and make it smaller than the list of codes.
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_EQ(EUnzipCmd::GetErrorMessage(44), Chaine("Le mot de passe est incorrect."));
    EXPECT_NE(EUnzipCmd::GetErrorMessage(50).Find("plein"), -1);
    // 77 is not among the codes above: an unknown code gets a text that quotes its number.
    EXPECT_NE(EUnzipCmd::GetErrorMessage(77).Find("77"), -1);
}

namespace {

// A plan of (entry, target) pairs, with what the extraction reported to it.
class TestPlan : public EUnzipPlan {
public:
    // The first member is the entry's index in the order List gives, the second the full target
    // path. TargetOf returns a reference into this vector, so it must not change while an
    // extraction runs.
    std::vector<std::pair<std::uint32_t, Chaine>> files;
    // The first number is the position in the plan, not the index of the entry in the archive.
    std::vector<std::pair<std::size_t, int>> reported;
    std::vector<int> overall;
    // Same rule as Calls::stopAt: -1 lets the run finish, and 0 stops it at the first overall
    // report.
    int stopAtOverall = -1;
    std::size_t FileCount() const override { return files.size(); }
    std::uint32_t EntryOf(std::size_t file) const override { return files[file].first; }
    Chaine const& TargetOf(std::size_t file) const override { return files[file].second; }
    int FileProgress(std::size_t file, int percent) override {
        reported.emplace_back(file, percent);
        return 0;
    }
    int OverallProgress(int percent) override {
        overall.push_back(percent);
        return stopAtOverall >= 0 && percent >= stopAtOverall;
    }
};

}  // namespace

// One open, one listing: the plan's entries go to the plan's targets and nothing else is
// written; entries no extraction writes are refused before anything is.
TEST(UnzipCmd, APlannedExtractionWritesEachPlannedEntryAtItsTargetOnly) {
    TempDir dir;
    ASSERT_EQ(RunPython(kPythonWriter,
                        {dir.Posix("p.zip"), "Dossiers/Durand/", "", "Dossiers/Durand/Infos.btr", "infos",
                         "Dossiers/Durand/ZAV.1/a.btr", "a", "Autre/b.txt", "b", "link:Dossiers/Durand/lien", "/etc"}),
              0);
    EUnzipCmd unzip(dir.Win("p.zip"), dir.Win("out"), nullptr);
    TestPlan early;
    // A plan made before List has no listing its indexes could refer to, so even an empty one is
    // refused.
    EXPECT_EQ(unzip.ExtractPlanned(early), EUnzipCmd::eBadArguments);  // the entries are List's
    PTableau<Chaine> names;
    // Starts as true so that the check for false proves that List has set it.
    bool encrypted = true;
    ASSERT_EQ(unzip.List(names, encrypted), EUnzipCmd::eOk);
    EXPECT_FALSE(encrypted);
    // The five entries in archive order: 0 the directory, 1 Infos.btr, 2 a.btr, 3 b.txt, 4 the
    // link. The plans below use these indexes.
    ASSERT_EQ(names.GetSize(), 5);
    EXPECT_EQ(names[1], Chaine("Dossiers/Durand/Infos.btr"));

    TestPlan plan;
    // The targets have nothing in common with the entry names, and the directory COMPTA.1 does not
    // exist yet, so the extraction has to create it.
    plan.files = {{1, dir.Win("out/Infos.btr.new")}, {2, dir.Win("out/COMPTA.1/a.btr.1.new")}};
    ASSERT_EQ(unzip.ExtractPlanned(plan), EUnzipCmd::eOk);
    EXPECT_EQ(ListTree(dir.Posix("out")),
              (std::vector<std::string>{"COMPTA.1/", "COMPTA.1/a.btr.1.new", "Infos.btr.new"}));
    EXPECT_EQ(ReadFile(dir.Posix("out/Infos.btr.new")), "infos");
    EXPECT_EQ(unzip.ExtractedCount(), 2);
    ASSERT_FALSE(plan.reported.empty());
    // The first report is the plan's file 0 at 0 percent.
    EXPECT_EQ(plan.reported.front(), (std::pair<std::size_t, int>{0, 0}));
    EXPECT_EQ(plan.reported.back().second, 100);
    EXPECT_EQ(plan.overall.back(), 100);

    // A link entry is refused, naming it, before the plan's other file is written.
    fs::remove_all(dir.Posix("out"));
    TestPlan withLink;
    // The good file is first in the plan: if entries were checked as they are written, it would
    // already be on disk when the link is met.
    withLink.files = {{1, dir.Win("out/Infos.btr.new")}, {4, dir.Win("out/lien.new")}};
    EXPECT_EQ(unzip.ExtractPlanned(withLink), EUnzipCmd::eUnsafeEntry);
    EXPECT_EQ(unzip.FailedEntry(), Chaine("Dossiers/Durand/lien"));
    EXPECT_NE(unzip.ErrorMessage(EUnzipCmd::eUnsafeEntry).ToUtf8().find("lien symbolique"), std::string::npos);
    EXPECT_FALSE(Exists(dir.Posix("out/Infos.btr.new")));

    // A stop asked by the plan ends the run as a cancel, the file being written removed.
    TestPlan stopped;
    stopped.files = {{1, dir.Win("out/Infos.btr.new")}};
    stopped.stopAtOverall = 0;
    EXPECT_EQ(unzip.ExtractPlanned(stopped), EUnzipCmd::eCancelled);
}

// The archive another program holds without sharing is said to be held, as the platform
// layer's shared open would find it.
TEST(UnzipCmd, AnArchiveHeldExclusivelyElsewhereIsSaidHeld) {
    TempDir dir;
    ASSERT_EQ(RunPython(kPythonWriter, {dir.Posix("h.zip"), "a.txt", "a"}), 0);
    EUnzipCmd unzip(dir.Win("h.zip"), nullptr, nullptr);
    PTableau<Chaine> names;
    bool encrypted = false;
    ASSERT_EQ(unzip.List(names, encrypted), EUnzipCmd::eOk);
    EXPECT_EQ(unzip.HeldElsewhere(), 0u);
    // A flock lock belongs to the open file and not to the process, so this second descriptor
    // conflicts with the command's own open as another program would.
    const int other = open(dir.Posix("h.zip").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(unzip.HeldElsewhere(), 32ul);  // the system's sharing violation
    // Closing the one descriptor of this open releases the lock, so the next call must find the
    // archive free again.
    close(other);
    EXPECT_EQ(unzip.HeldElsewhere(), 0u);
}
