// The archive format of the ZIP writer through the command: the bytes of a reference
// archive written by the earlier (libzip-based) writer, the fields of level-9 and AES
// entries, and the ZIP64 end records past 65,535 entries (the local ZIP64 fields of
// entries declared too large for a 32-bit header are in ZipLibraryTest.cpp).
#include "host/utility/EUnzipCmd.h"
#include "host/utility/EZipCmd.h"

#include "ZipLibraryFixtures.h"
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

using namespace ziptest;
using ziplib::U16;
using ziplib::U32;
using ziplib::U64;
namespace fs = std::filesystem;

namespace {

// The local time zone set to UTC for one test (DOS times are local).
class UtcZone {
public:
    UtcZone() {
        const char* tz = std::getenv("TZ");
        hadZone_ = tz != nullptr;
        if (hadZone_) zone_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    ~UtcZone() {
        if (hadZone_)
            setenv("TZ", zone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string zone_;
};

void SetTime(const std::string& path) {
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};  // 2023-11-14 22:13:20 UTC
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

std::string base;  // Windows path of the saved folder, for the naming callback

int NameUnderFolderRoot(EZipNameRecord* record, void*) {
    std::string source = record->sourcePath;
    while (!source.empty() && source.back() == '\\') source.pop_back();
    const std::string rel = source.size() > base.size() ? source.substr(base.size() + 1) : "";
    const std::string name = "Dossiers\\Soci\xE9t\xE9" + (rel.empty() ? "" : "\\" + rel);
    std::snprintf(record->name, sizeof record->name, "%s", name.c_str());
    return 0;
}

std::string ReferencePath() { return (fs::path(__FILE__).parent_path() / "data" / "stored-reference.zip").string(); }

}  // namespace

// data/stored-reference.zip was written by the libzip-based writer this one replaced,
// from this very tree (stored, so no compressor version enters the bytes). Every byte
// of the new writer's archive is the same: headers, patched sizes, names with and
// without the UTF-8 flag, directories, the central directory, the comment.
TEST(ZipWriter, AStoredArchiveIsByteForByteTheReference) {
    UtcZone utc;
    TempDir dir;
    const std::string src = dir.Posix("src");
    fs::create_directories(src + "/ZAV.1/Vide");
    WriteFile(src + "/Infos.btr", "Soci\xC3\xA9t\xC3\xA9 Durand\n");
    WriteFile(src + "/ZAV.1/vide.txt", "");
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "ligne " + std::to_string(i) + " de l'exercice\n";
    WriteFile(src +
                  "/ZAV.1/\xC3\x89"
                  "critures.btr",
              lines);
    for (const char* p : {"/Infos.btr", "/ZAV.1/vide.txt",
                          "/ZAV.1/\xC3\x89"
                          "critures.btr",
                          "/ZAV.1/Vide", "/ZAV.1", ""})
        SetTime(src + p);

    base = ToWin(src).Str();
    const std::string items = "\"" + base + "\\\" \"" + base + "\\Infos.btr\" \"" + base + "\\ZAV.1\\\" \"" + base +
                              "\\ZAV.1\\Vide\\\" \"" + base + "\\ZAV.1\\vide.txt\" \"" + base +
                              "\\ZAV.1\\\xC9"
                              "critures.btr\"";
    const Chaine archive = dir.Win("out.zip");
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = archive;
    cmd.itemList = items.c_str();
    cmd.level = 0;
    cmd.bufferSize = 1024;  // the 7 KB file in several reads: its header is patched
    cmd.commentFlag = 1;
    cmd.comment = "Sauvegarde de la soci\xE9t\xE9 Durand";
    cmd.nameProc = &NameUnderFolderRoot;
    ASSERT_EQ(cmd.dzip(), 0);
    EXPECT_EQ(cmd.EntryCount(), 6);
    const std::string written = ReadFile(dir.Posix("out.zip"));
    const std::string reference = ReadFile(ReferencePath());
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(written.size(), reference.size());
    EXPECT_TRUE(written == reference) << "the archive differs from data/stored-reference.zip";
}

// Level 9 with and without a password: the fields readers decide on.
TEST(ZipWriter, DeflatedAndAesEntriesCarryTheFieldsOfEarlierArchives) {
    TempDir dir;
    const std::string src = dir.Posix("src");
    WriteFile(src + "/small.txt", "under twenty");          // 12 bytes: AE-2 stores no CRC
    WriteFile(src + "/large.txt", SampleData(3 << 20, 4));  // several chunks: a patched header
    WriteFile(src + "/empty.txt", "");
    fs::create_directories(src + "/d");
    base = ToWin(src).Str();
    const std::string items = "\"" + base + "\\\" \"" + base + "\\small.txt\" \"" + base + "\\large.txt\" \"" + base +
                              "\\empty.txt\" \"" + base + "\\d\\\"";
    for (const bool aes : {false, true}) {
        SCOPED_TRACE(aes ? "AES" : "plain");
        const Chaine archive = dir.Win(aes ? "aes.zip" : "plain.zip");
        EZipCmd cmd;
        cmd.operation = EZipCmd::eZipAddItems;
        cmd.archivePath = archive;
        cmd.itemList = items.c_str();
        cmd.level = 9;
        cmd.nameProc = &NameUnderFolderRoot;
        if (aes) {
            cmd.encryptFlag = 1;
            cmd.password = "secret";
        }
        ASSERT_EQ(cmd.dzip(), 0);
        EXPECT_EQ(RunPython("import sys, zipfile, zlib\n"
                            "aes = sys.argv[2] == '1'\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "for i in z.infolist():\n"
                            "    d = i.filename.endswith('/')\n"
                            "    assert i.create_system == 3 and i.create_version == 63, i\n"
                            "    assert i.external_attr >> 16 == (0o40777 if d else 0o100666), i\n"
                            "    assert bool(i.flag_bits & 0x800) == (not i.filename.isascii()), i\n"
                            "    if d:\n"
                            "        assert i.extract_version == 20 and i.compress_type == 0 and i.flag_bits & 1 == 0\n"
                            "        assert i.extra == b'', i\n"
                            "        continue\n"
                            "    assert i.flag_bits & 6 == 2, i  # level 9\n"
                            "    if not aes:\n"
                            "        assert i.extract_version == 20 and i.compress_type == 8 and i.extra == b''\n"
                            "        continue\n"
                            "    assert i.extract_version == 51 and i.compress_type == 99 and i.flag_bits & 1\n"
                            "    assert i.extra == b'\\x01\\x99\\x07\\x00\\x02\\x00AE\\x03\\x08\\x00', i.extra\n"
                            "    if i.file_size < 20: assert i.CRC == 0, i\n"
                            "    else: assert i.CRC != 0, i\n",
                            {dir.Posix(aes ? "aes.zip" : "plain.zip"), aes ? "1" : "0"}),
                  0);
        std::string output;
        EXPECT_EQ(RunShell("7z t -psecret " + Quote(dir.Posix(aes ? "aes.zip" : "plain.zip")), &output), 0) << output;
        EUnzipCmd reader(archive, nullptr, nullptr);
        if (aes) {
            reader.decryptFlag = 1;
            reader.password = "secret";
        }
        EXPECT_EQ(reader.Test(), 0) << reader.FailedEntry().Str();
    }
}

// More than 65,535 entries: the ZIP64 end record and its locator, and the 16-bit
// counts of the end record at their maximum, as libzip wrote them.
TEST(ZipWriter, MoreThan65535EntriesGetTheZip64EndRecords) {
    TempDir dir;
    fs::create_directories(dir.Posix("d"));
    const std::string item = "\"" + ToWin(dir.Posix("d")).Str() + "\\\" ";
    std::string items;
    constexpr int kEntries = 65536;
    for (int i = 0; i < kEntries; ++i) items += item;
    struct Counter {
        static int Name(EZipNameRecord* record, void* user) {
            std::snprintf(record->name, sizeof record->name, "d%d", (*static_cast<int*>(user))++);
            return 0;
        }
    };
    int next = 0;
    const Chaine archive = dir.Win("many.zip");
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = archive;
    cmd.itemList = items.c_str();
    cmd.level = 9;
    cmd.nameProc = &Counter::Name;
    cmd.nameData = &next;
    ASSERT_EQ(cmd.dzip(), 0);
    EXPECT_EQ(cmd.EntryCount(), kEntries);

    const std::string bytes = ReadFile(dir.Posix("many.zip"));
    const std::size_t end = bytes.size() - 22;
    ASSERT_EQ(U32(bytes, end), 0x06054b50u);
    EXPECT_EQ(U16(bytes, end + 8), 0xFFFF);
    EXPECT_EQ(U16(bytes, end + 10), 0xFFFF);
    const std::size_t locator = end - 20;
    ASSERT_EQ(U32(bytes, locator), 0x07064b50u);
    const std::uint64_t zip64End = U64(bytes, locator + 8);
    EXPECT_EQ(zip64End, locator - 56);
    ASSERT_EQ(U32(bytes, zip64End), 0x06064b50u);
    EXPECT_EQ(U64(bytes, zip64End + 4), 44u);
    EXPECT_EQ(U16(bytes, zip64End + 12), 45);
    EXPECT_EQ(U64(bytes, zip64End + 24), static_cast<std::uint64_t>(kEntries));
    EXPECT_EQ(U64(bytes, zip64End + 32), static_cast<std::uint64_t>(kEntries));
    EXPECT_EQ(U64(bytes, zip64End + 48) + U64(bytes, zip64End + 40), zip64End);  // directory offset + size

    EUnzipCmd reader(archive, nullptr, nullptr);
    EXPECT_EQ(reader.Test(), 0);
    std::string output;
    EXPECT_EQ(RunShell("unzip -tq " + Quote(dir.Posix("many.zip")), &output), 0) << output;
}
