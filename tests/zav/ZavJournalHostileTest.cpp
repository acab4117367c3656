// zav restore against journals it did not write or cannot use: a journal planted or swapped
// in by someone else (forged, unauthenticated, of another owner or mode, a link, naming
// paths outside its destination) changes nothing and is reported once; a link swapped in
// before a recovery changes nothing outside; a torn tail loses no user file; an unusable
// journal is set aside with a dated name and blocks nothing; failed journal writes end in
// the former state or the new one, said truthfully.
#include "ZavTestSupport.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// Regular files with their size and a hash of their content, links with their target, below a directory.
std::map<std::string, std::string> Tree(const std::string& directory) {
    std::map<std::string, std::string> tree;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(directory, ignored); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = fs::relative(it->path(), directory).string();
        if (it->is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            const std::string content = ReadFile(it->path().string());
            tree[name] = std::to_string(content.size()) + ":" + std::to_string(std::hash<std::string>{}(content));
        }
    }
    return tree;
}

std::string Without(std::map<std::string, std::string> tree, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) tree.erase(name);
    for (const auto& [name, content] : tree) text += name + "=" + content + "\n";
    return text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A small folder restored into "dst" and then changed (its older state), a directory
// beside it that a hostile journal aims at, and runs killed at chosen points.
class Journals : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the fault points of the test build (ZAV_FAULT_POINTS)";
        ASSERT_EQ(box.Run({"init"}).status, 0);
        ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "1"}).status, 0);
        ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
        ASSERT_EQ(Restore().status, 0);
        newTree = Tree(box.Path("dst"));
        WriteFile(box.Path("dst/Infos.btr"), "ancien");
        WriteFile(box.Path("dst/notes.txt"), "à garder");
        fs::copy(box.Path("dst"), box.Path("old"), fs::copy_options::recursive);
        oldTree = Tree(box.Path("dst"));
        WriteFile(box.Path("victim/Infos.btr"), "à l'autre");
        WriteFile(box.Path("victim/Sub/x.btr"), "x");
        WriteFile(box.Path("victim/EventLog.btr"), "journal de l'autre");
        victimTree = Tree(box.Path("victim"));
    }

    Result Restore(const std::map<std::string, std::string>& env = {}, const std::string& extra = "--yes") const {
        return box.Run({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", extra}, env);
    }
    // A zav restore that stops at once (no such archive): only the recovery at start runs.
    Result StartAgain(const std::string& extra = "--yes") const {
        return box.Run({"restore", "absente.zip", "--folder", "DUPONT", extra});
    }
    void ResetDestination() const {
        fs::remove_all(box.Path("dst"));
        fs::copy(box.Path("old"), box.Path("dst"), fs::copy_options::recursive);
    }
    // A run killed once every file is staged, before its commit (committed: after that
    // many moves, "0" before the first). Its journal stays, listed.
    void Kill(const std::string& afterMoves = "") {
        ResetDestination();
        if (!afterMoves.empty()) {
            ASSERT_EQ(Restore({{"ZAV_TEST_KILL_AFTER_MOVES", afterMoves}}).status, 128 + SIGKILL);
        } else {
            const std::string err = box.Path("err-staged");
            fs::remove(err);
            const pid_t pid = box.Spawn({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"},
                                        box.Path("out"), err, {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "60000"}});
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(WaitForText(err, "Finalisation...")) << ReadFile(err);
            kill(pid, SIGKILL);
            ASSERT_EQ(WaitFor(pid), 128 + SIGKILL);
        }
        const std::vector<std::string> journals = RestoreJournalsIn(box.Path("dst"));
        ASSERT_EQ(journals.size(), 1u);
        journal = box.Path("dst/" + journals.front());
        const std::string text = ReadFile(journal);
        header = text.substr(0, text.find('\n'));
        header = header.substr(0, header.rfind('\t'));  // without its checksum
        destination = header.substr(header.rfind('\t') + 1);
        victim = destination.substr(0, destination.size() - 3) + "victim";
    }
    // Lines signed as this user's journal with the user's key (a line starting with '!'
    // is written as it is, without a checksum).
    std::string Signed(const std::vector<std::string>& lines) const {
        std::string script = box.Path("sign.py");
        WriteFile(script,
                  "import hmac, hashlib, sys\n"
                  "key = open(sys.argv[1], 'rb').read()\n"
                  "previous = bytes(32)\n"
                  "out = b''\n"
                  "for line in open(sys.argv[2], 'rb').read().split(b'\\n')[:-1]:\n"
                  "    if line.startswith(b'!'):\n"
                  "        out += line[1:] + b'\\n'\n"
                  "        continue\n"
                  "    previous = hmac.new(key, previous + line, hashlib.sha256).digest()\n"
                  "    out += line + b'\\t' + previous.hex().encode() + b'\\n'\n"
                  "open(sys.argv[3], 'wb').write(out)\n");
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        WriteFile(box.Path("lines"), text);
        int status = 0;
        Shell("python3 '" + script + "' '" + box.Path("home/.local/state/zav/restore-journal.key") + "' '" +
                  box.Path("lines") + "' '" + box.Path("signed") + "'",
              &status);
        EXPECT_EQ(status, 0);
        return ReadFile(box.Path("signed"));
    }
    // Replaces the run's journal (a rename over its name, as a racing user would).
    void Plant(const std::string& content, mode_t mode) const {
        const std::string planted = box.Path("planted");
        WriteFile(planted, content);
        chmod(planted.c_str(), mode);
        fs::rename(planted, journal);
    }
    std::string ListText() const { return ReadFile(box.DriveC("ZAV/Partage/ZavRestores.jnl")); }

    Sandbox box;
    std::map<std::string, std::string> oldTree, newTree, victimTree;
    std::string journal, header, destination, victim;
};

constexpr char kRefused[] = "n'a pas été écrit par une restauration de cet utilisateur";
constexpr char kForgedHex[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Journals someone else made of the run's: forged, unauthenticated, authenticated but
// naming paths outside (absolute, "..") or another destination, of another mode or
// owner, a link. None is acted on and each is said once: one this user's file but not
// authenticated is set aside under a dated name, the others are named and left where
// they are. Nothing else in the destination or beside it changes, and a later restore
// there works.
TEST_F(Journals, APlantedJournalChangesNothingAndIsReportedOnce) {
    enum Content { eForged, eUnsigned, eSigned };
    struct Case {
        const char* label;
        Content content;
        bool committed;  // M, X, A, E lines and C, else S lines
        bool absolute;   // else ".." paths
        mode_t mode;
        const char* why;
        bool otherOwner = false;
        bool link = false;
        bool otherDestination = false;
    };
    const Case cases[] = {
        {"forged S", eForged, false, true, 0600, "endommagé"},
        {"forged M X A E", eForged, true, false, 0600, "endommagé"},
        {"without checksum", eUnsigned, false, false, 0600, "endommagé"},
        {"signed absolute S", eSigned, false, true, 0600, "hors de sa destination"},
        {"signed .. S", eSigned, false, false, 0600, "hors de sa destination"},
        {"signed absolute M X A E", eSigned, true, true, 0600, "hors de sa destination"},
        {"signed .. M X A E", eSigned, true, false, 0600, "hors de sa destination"},
        {"another destination", eSigned, true, false, 0600, "nomme une autre destination", false, false, true},
        {"readable by others", eSigned, true, false, 0644, "d'autres utilisateurs"},
        {"read-only", eSigned, false, false, 0400, "d'autres utilisateurs"},
        {"another user's", eSigned, true, false, 0600, "un autre utilisateur", true},
        {"a link", eSigned, true, false, 0600, "lien symbolique", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.otherOwner && geteuid() != 0) continue;  // another owner takes the administrator
        Kill();
        const std::string out = c.absolute ? victim + "\\" : "0\\..\\victim\\";
        std::vector<std::string> lines = {c.otherDestination ? header.substr(0, header.rfind('\t') + 1) + victim
                                                             : header};
        if (c.otherDestination) {
            lines.insert(lines.end(), {"M\t0\\Infos.btr.new\t0\\Infos.btr", "X\t0\\Sub\t0\\Sub.old", "C"});
        } else if (c.committed) {
            lines.insert(lines.end(),
                         {"M\t0\\Infos.btr.new\t" + out + "Infos.btr", "X\t" + out + "Sub\t0\\Sub.old",
                          "A\t" + out + "EventLog.btr\t0\\aside", "E\t" + out + "EventLog.btr\tx\ty", "C"});
        } else {
            lines.insert(lines.end(), {"S\t" + out + "Infos.btr", "S\t" + out + "Sub\\x.btr", "D\t" + out + "Sub"});
        }
        std::string content;
        if (c.content == eSigned) {
            content = Signed(lines);
        } else {
            for (const std::string& line : lines)
                content += line + (c.content == eForged ? std::string("\t") + kForgedHex : "") + "\n";
        }
        if (c.link) {
            WriteFile(box.Path("elsewhere.jnl"), content);
            chmod(box.Path("elsewhere.jnl").c_str(), 0600);
            fs::remove(journal);
            fs::create_symlink(box.Path("elsewhere.jnl"), journal);
        } else if (c.otherOwner) {
            // Written by the other user in a directory of theirs, then put in place.
            const std::string theirs = box.Path("theirs");
            fs::create_directories(theirs);
            chmod(box.Dir().c_str(), 0755);
            chmod(theirs.c_str(), 0777);
            WriteFile(box.Path("content"), content);
            chmod(box.Path("content").c_str(), 0644);
            int status = 0;
            Shell("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c \"umask 077; cat '" +
                      box.Path("content") + "' > '" + theirs + "/j'\"",
                  &status);
            ASSERT_EQ(status, 0);
            fs::rename(theirs + "/j", journal);
        } else {
            Plant(content, c.mode);
        }
        std::map<std::string, std::string> before = Tree(box.Path("dst"));
        const std::string name = fs::path(journal).filename().string();

        const Result first = StartAgain();
        EXPECT_TRUE(Has(first.err, c.why)) << first.err;
        EXPECT_TRUE(Has(first.err, name)) << first.err;
        EXPECT_EQ(Tree(box.Path("victim")), victimTree);
        std::map<std::string, std::string> after = Tree(box.Path("dst"));
        if (c.content == eSigned) {
            EXPECT_TRUE(Has(first.err, kRefused)) << first.err;
        } else {
            EXPECT_TRUE(Has(first.err, "mis de côté sous")) << first.err;
            const auto aside = after.lower_bound(name + ".");
            ASSERT_NE(aside, after.end());
            EXPECT_EQ(aside->second, before[name]);
            after.erase(aside);
            before.erase(name);
        }
        EXPECT_EQ(after, before);
        const Result second = StartAgain();
        EXPECT_FALSE(Has(second.err, name)) << second.err;

        const Result later = Restore();
        EXPECT_EQ(later.status, 0) << later.err;
        EXPECT_EQ(ReadFile(box.Path("dst/Infos.btr")), ReadFile(box.Path("src/Dupont/Infos.btr")));
        EXPECT_EQ(Tree(box.Path("victim")), victimTree);
    }
}

// A read-only journal renamed over the run's own while the run waits before its commit:
// the run ends, the destination is not listed any more and no start reports or runs it.
TEST_F(Journals, AJournalSwappedInDuringARunIsNotKeptListed) {
    ResetDestination();
    const std::string err = box.Path("err-swap");
    fs::remove(err);
    const pid_t pid = box.Spawn({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"},
                                box.Path("out"), err, {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "1500"}});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForText(err, "Finalisation...")) << ReadFile(err);
    const std::vector<std::string> journals = RestoreJournalsIn(box.Path("dst"));
    ASSERT_EQ(journals.size(), 1u);
    journal = box.Path("dst/" + journals.front());
    Plant(std::string("ZAVRESTORE\t2\tx\tZ:\\\tforged\nS\t0\\..\\victim\\Infos.btr\t") + kForgedHex + "\n", 0400);
    EXPECT_EQ(WaitFor(pid), 0) << ReadFile(err);
    EXPECT_FALSE(Has(ListText(), "dst")) << ListText();
    for (int start = 0; start < 2; ++start) {
        const Result again = StartAgain();
        EXPECT_FALSE(Has(again.err, "journal")) << again.err;
    }
    EXPECT_EQ(Tree(box.Path("victim")), victimTree);
}

// A directory of the destination swapped for a link to a copy of it between the kill and
// the next start, uncommitted and committed: nothing is changed through the link, the
// link is named and the journal set aside; once the directory is back a restore works.
TEST_F(Journals, ALinkSwappedInBeforeTheRecoveryChangesNothingOutside) {
    for (const std::string& afterMoves : {std::string(), std::string("1")}) {
        SCOPED_TRACE(afterMoves.empty() ? "staged" : "committed");
        Kill(afterMoves);
        fs::remove_all(box.Path("other"));
        fs::remove_all(box.Path("moved"));
        fs::rename(box.Path("dst/COMPTA.0"), box.Path("moved"));
        fs::copy(box.Path("moved"), box.Path("other"), fs::copy_options::recursive);
        const std::map<std::string, std::string> otherTree = Tree(box.Path("other"));
        ASSERT_TRUE(Has(Without(otherTree, {}), ".new="));  // the staged files of the run, as the link shows them
        fs::create_directory_symlink(box.Path("other"), box.Path("dst/COMPTA.0"));

        const Result next = StartAgain();
        EXPECT_TRUE(Has(next.err, "un lien symbolique, « " + box.Path("dst/COMPTA.0") + " », a été rencontré"))
            << next.err;
        EXPECT_TRUE(Has(next.err, "mis de côté sous")) << next.err;
        EXPECT_EQ(Tree(box.Path("other")), otherTree);
        EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty());

        fs::remove(box.Path("dst/COMPTA.0"));
        fs::rename(box.Path("moved"), box.Path("dst/COMPTA.0"));
        const Result later = Restore();
        EXPECT_EQ(later.status, 0) << later.err;
        EXPECT_EQ(ReadFile(box.Path("dst/COMPTA.0/Exercice.btr")),
                  ReadFile(box.Path("src/Dupont/COMPTA.0/Exercice.btr")));
    }
}

// A committed journal cut at every byte of its last two lines (a power loss while they
// were written): the user's own Infos.btr is never lost; a journal without its whole
// commit line is rolled back, the whole one completed, and no run's file stays.
TEST_F(Journals, ATornJournalTailLosesNoUserFile) {
    Kill("0");
    const std::string full = ReadFile(journal);
    const std::string list = ListText();
    fs::rename(box.Path("dst"), box.Path("killed"));
    const std::size_t lastLine = full.rfind('\n', full.size() - 2);
    const std::size_t lastTwo = full.rfind('\n', lastLine - 1) + 1;
    for (std::size_t cut = lastTwo; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        fs::remove_all(box.Path("dst"));
        fs::copy(box.Path("killed"), box.Path("dst"), fs::copy_options::recursive);
        WriteFile(box.DriveC("ZAV/Partage/ZavRestores.jnl"), list);
        fs::resize_file(journal, cut);
        chmod(journal.c_str(), 0600);
        const Result next = StartAgain();
        const std::string infos = ReadFile(box.Path("dst/Infos.btr"));
        if (cut == full.size()) {
            EXPECT_TRUE(Has(next.err, "a été menée à son terme")) << next.err;
            EXPECT_EQ(infos, ReadFile(box.Path("src/Dupont/Infos.btr")));
        } else {
            EXPECT_TRUE(Has(next.err, "a retrouvé son état d'avant")) << next.err;
            EXPECT_EQ(Tree(box.Path("dst")), oldTree);
        }
        EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty());
        if (HasFailure()) break;
    }
}

// Journals of this user that cannot be used: a garbled header, a committed journal whose
// staged file has gone, a damaged line naming a directory with lines after it. With --yes
// and with --json the journal is set aside under a dated name (said, with its path) and
// no file of the folder changes; a later restore into the destination works.
TEST_F(Journals, AnUnusableJournalIsSetAsideAndBlocksNothing) {
    struct Case {
        const char* label;
        const char* afterMoves;
        bool stepsRead;  // the journal's kept and staged names are read
        void (*spoil)(const std::string& journal, const std::string& destination);
    };
    const Case cases[] = {
        {"garbled header", "0", false,
         [](const std::string& journal, const std::string&) {
             std::string text = ReadFile(journal);
             text[text.find('\n') - 5] ^= 1;
             WriteFile(journal, text);
         }},
        {"staged file gone", "0", true,
         [](const std::string&, const std::string& destination) { fs::remove(destination + "/Infos.btr.new"); }},
        {"damaged directory line", "", false,
         [](const std::string& journal, const std::string&) {
             std::string text = ReadFile(journal);
             const std::size_t line = text.find("\nD\t");
             ASSERT_NE(line, std::string::npos) << text;
             const std::size_t end = text.find('\n', line + 1);
             text.erase(line + 6, end - line - 6);  // the line's end and checksum cut, lines after it whole
             WriteFile(journal, text);
         }},
    };
    for (const Case& c : cases)
        for (const std::string& mode : {std::string("--yes"), std::string("--json")}) {
            SCOPED_TRACE(std::string(c.label) + " " + mode);
            if (std::string(c.label) == "damaged directory line") {
                // A destination the run creates gets a D line.
                fs::remove_all(box.Path("old/COMPTA.0"));
            }
            Kill(c.afterMoves);
            c.spoil(journal, box.Path("dst"));
            chmod(journal.c_str(), 0600);
            std::map<std::string, std::string> before = Tree(box.Path("dst"));
            before.erase(fs::path(journal).filename().string());
            // The run's kept second names of the former files the journal lists go with it.
            const std::map<std::string, std::string> former = Tree(box.Path("old"));
            if (c.stepsRead)
                std::erase_if(before, [&](const auto& entry) {
                    return entry.first.ends_with(".old") && !former.count(entry.first);
                });

            const Result next = StartAgain(mode);
            const std::string said = mode == "--json" ? next.out : next.err;
            EXPECT_TRUE(Has(said, "ne peut être menée à son terme")) << said;
            // Staged files the journal cannot prove are the run's stay, and are said to.
            EXPECT_EQ(Has(said, "ne peut prouver"), c.stepsRead) << said;
            const std::smatch aside = [&] {
                std::smatch found;
                std::regex_search(said, found, std::regex("mis de côté sous « ([^»]*) »"));
                return found;
            }();
            ASSERT_FALSE(aside.empty()) << said;
            EXPECT_TRUE(std::regex_match(
                aside[1].str(),
                std::regex(std::regex_replace(journal, std::regex("[.]"), "\\.") + "\\.[0-9]{8}-[0-9]{6}(-[0-9]+)?")))
                << aside[1];
            EXPECT_TRUE(Exists(aside[1].str()));
            std::map<std::string, std::string> after = Tree(box.Path("dst"));
            after.erase(fs::path(aside[1].str()).filename().string());
            EXPECT_EQ(after, before);
            EXPECT_FALSE(Has(ListText(), "dst")) << ListText();

            const Result later = Restore();
            EXPECT_EQ(later.status, 0) << later.err;
            EXPECT_EQ(ReadFile(box.Path("dst/Infos.btr")), ReadFile(box.Path("src/Dupont/Infos.btr")));
            fs::remove(aside[1].str());
            fs::copy(box.Path("dst/COMPTA.0"), box.Path("old/COMPTA.0"),
                     fs::copy_options::recursive | fs::copy_options::skip_existing);
        }
}

// A listed journal grown to 2 GiB (sparse): the start reads it with a bound, costing no
// gigabytes, and sets it aside.
TEST_F(Journals, ASparseHugeJournalCostsNoMemory) {
    Kill("0");
    fs::resize_file(journal, std::uintmax_t{2} << 30);
    const pid_t pid =
        box.Spawn({"restore", "absente.zip", "--folder", "DUPONT", "--yes"}, box.Path("out"), box.Path("err"));
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "KiB";
    EXPECT_TRUE(Has(ReadFile(box.Path("err")), "mis de côté sous")) << ReadFile(box.Path("err"));
    EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty());
}

// ENOSPC and EIO at each journal write and sync of a restore in turn: the run ends in the
// former state (and says it failed) or the new one (and says it succeeded), and leaves
// nothing that blocks the destination: the next restore there works.
TEST_F(Journals, AFailedJournalWriteEndsInTheFormerOrTheNewStateSaidTruthfully) {
    for (const std::string& error : {std::string("ENOSPC"), std::string("EIO")}) {
        int succeededInARow = 0;
        for (int n = 1; succeededInARow < 3 && n < 200; ++n) {
            SCOPED_TRACE(error + " at " + std::to_string(n));
            ResetDestination();
            const Result run = Restore({{"ZAV_TEST_JOURNAL_FAIL", std::to_string(n) + ":" + error}});
            const std::map<std::string, std::string> tree = Tree(box.Path("dst"));
            if (run.status == 0) {
                ++succeededInARow;
                EXPECT_EQ(Without(tree, {"EventLog.btr", "Dupont.cpt", "notes.txt"}),
                          Without(newTree, {"EventLog.btr", "Dupont.cpt"}));
            } else {
                succeededInARow = 0;
                EXPECT_EQ(run.status, 1) << run.err;
                EXPECT_FALSE(LastLine(run.err).empty());
                EXPECT_EQ(tree, oldTree) << run.err;
            }
            EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty()) << run.err;
            const Result next = Restore();
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_EQ(ReadFile(box.Path("dst/Infos.btr")), ReadFile(box.Path("src/Dupont/Infos.btr")));
            if (HasFailure()) return;
        }
    }
}

// Someone changes the destination while the run waits before its commit: a link at a
// staged name, a directory at a target. The run undoes what it moved and says what stopped
// it (the link, the name refused and why), not a failure of the disk; the destination is
// as the other user left it, and nothing of the run stays.
TEST_F(Journals, AMoveRefusedAtTheCommitIsUndoneAndSaidForWhatItWas) {
    struct Case {
        const char* label;
        void (*change)(const Sandbox& box);
        const char* said;
        std::vector<std::string> changed;  // names of the former tree the change moved or removed
    };
    const Case cases[] = {
        {"link at a staged name",
         [](const Sandbox& box) {
             fs::rename(box.Path("dst/Infos.btr.new"), box.Path("dst/moved.new"));
             fs::create_symlink(box.Path("victim/Infos.btr"), box.Path("dst/Infos.btr.new"));
         },
         "Infos.btr.new » a été remplacé par un lien symbolique",
         {}},
        {"directory at a target",
         [](const Sandbox& box) {
             fs::remove(box.Path("dst/Infos.btr"));
             fs::create_directory(box.Path("dst/Infos.btr"));
         },
         "Infos.btr » n'a pu être mis en place (un répertoire porte ce nom)",
         {"Infos.btr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDestination();
        const std::string err = box.Path("err-refused");
        fs::remove(err);
        const pid_t pid = box.Spawn({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"},
                                    box.Path("out"), err, {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "2000"}});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(err, "Finalisation...")) << ReadFile(err);
        c.change(box);
        EXPECT_EQ(WaitFor(pid), 1) << ReadFile(err);
        const std::string said = ReadFile(err);
        EXPECT_TRUE(Has(said, c.said)) << said;
        EXPECT_FALSE(Has(said, "mis en sûreté sur le disque")) << said;
        EXPECT_EQ(Without(Tree(box.Path("dst")), {"moved.new"}), Without(oldTree, c.changed));
        EXPECT_EQ(Tree(box.Path("victim")), victimTree);
        EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty());
        EXPECT_FALSE(Has(ListText(), "dst")) << ListText();
    }
}

// A committed journal whose completion meets a directory at a target the archive adds,
// after it has put other files in place: the recovery undoes its moves as the run would,
// says which name it could not fill and why, and that the folder is the former one, which
// it is; nothing of the run stays and a later restore works.
TEST_F(Journals, ACompletionRefusedHalfWayIsUndoneAndSaidTruly) {
    fs::remove(box.Path("old/Infos.btr"));  // a file the restore adds: no former file to keep
    oldTree = Tree(box.Path("old"));
    Kill("0");
    fs::create_directory(box.Path("dst/Infos.btr"));

    const Result next = StartAgain();
    EXPECT_TRUE(Has(next.err, "Infos.btr » n'a pu être mis en place (un répertoire porte ce nom)")) << next.err;
    EXPECT_TRUE(Has(next.err, "le répertoire a retrouvé son état d'avant la restauration")) << next.err;
    EXPECT_FALSE(Has(next.err, "aucun fichier du répertoire n'a été modifié")) << next.err;
    EXPECT_EQ(Tree(box.Path("dst")), oldTree);
    EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty());
    EXPECT_FALSE(Has(ListText(), "dst")) << ListText();

    fs::remove(box.Path("dst/Infos.btr"));
    const Result later = Restore();
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(ReadFile(box.Path("dst/Infos.btr")), ReadFile(box.Path("src/Dupont/Infos.btr")));
}

}  // namespace
