// The restore journal's file on Windows: written whole and continued where it was cut,
// held against every other open while written, and read only when it is this user's
// regular file; the user's key made once.
#include "platform/JournalFile.h"
#include "platform/Win32.h"

#include "WindowsTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using journalfile::Fault;
using zavtest::WindowsTempDir;

// Writes restore journals and reads them back, to check that whole lines survive, a cut tail is
// told apart, and a journal in use is refused. Lines drains a Reader and marks a last line without
// its line break with "<cut>". A Writer holds the file until it is closed or destroyed, so the
// tests end its scope or call Close before a Reader may open the path.
std::vector<std::string> Lines(journalfile::Reader& reader) {
    std::vector<std::string> lines;
    std::string line;
    bool complete = false;
    while (reader.Next(line, complete)) lines.push_back(complete ? line : line + "<cut>");
    return lines;
}

TEST(WindowsJournalFileTest, AJournalIsWrittenReadAndContinuedAfterItsLastWholeLine) {
    WindowsTempDir dir;
    const std::string path = dir / "Journal.zrj";
    {
        journalfile::Writer writer;
        ASSERT_TRUE(writer.Create(path));
        ASSERT_TRUE(writer.Append("one\n"));
        // One Append may carry a whole line and the start of another; "tail" stands for a line cut
        // off in mid-write.
        ASSERT_TRUE(writer.Append("two\ntail"));
        ASSERT_TRUE(writer.Sync());
        journalfile::Writer second;
        EXPECT_FALSE(second.Create(path));  // never an existing name
        EXPECT_EQ(errno, EEXIST);
    }
    {
        journalfile::Reader reader;
        ASSERT_EQ(reader.Open(path), Fault::eNone);
        EXPECT_EQ(Lines(reader), (std::vector<std::string>{"one", "two", "tail<cut>"}));
    }
    {
        journalfile::Reader again;  // two whole lines, 8 bytes, and the cut tail dropped
        ASSERT_EQ(again.Open(path), Fault::eNone);
        std::string line;
        bool complete = false;
        ASSERT_TRUE(again.Next(line, complete));
        ASSERT_TRUE(again.Next(line, complete));
        EXPECT_EQ(again.Consumed(), 8u);
        journalfile::Writer writer;
        // Release hands the open file over and Consumed gives the offset, 8, at which writing goes
        // on. C++ leaves the order of these two calls open, so Consumed must answer the same after
        // Release.
        ASSERT_TRUE(writer.Continue(again.Release(), again.Consumed()));
        ASSERT_TRUE(writer.Append("three\n"));
    }
    journalfile::Reader last;
    ASSERT_EQ(last.Open(path), Fault::eNone);
    // Had the tail been kept, the last line would read "tailthree".
    EXPECT_EQ(Lines(last), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(WindowsJournalFileTest, AJournalHeldByItsRunIsBusyAndWhatIsNoJournalIsRefused) {
    WindowsTempDir dir;
    const std::string path = dir / "Journal.zrj";
    journalfile::Writer writer;
    ASSERT_TRUE(writer.Create(path));
    ASSERT_TRUE(writer.Append("line\n"));
    ASSERT_TRUE(writer.Push());
    journalfile::Reader busy;
    // The writer is still open here; the same path opens without fault once it is closed.
    EXPECT_EQ(busy.Open(path), Fault::eBusy);
    writer.Close();
    journalfile::Reader free;
    EXPECT_EQ(free.Open(path), Fault::eNone);

    journalfile::Reader missing, directory;
    EXPECT_EQ(missing.Open(dir / "absent.zrj"), Fault::eMissing);
    EXPECT_EQ(directory.Open(dir.Path()), Fault::eNotRegular);
    WindowsTempDir outside;
    if (dir.MakeLinuxLink(outside.Path(), dir / "link.zrj")) {
        journalfile::Reader link;
        // The link's target is a directory, yet the fault names the link and not eNotRegular.
        EXPECT_EQ(link.Open(dir / "link.zrj"), Fault::eLink);
    }
}

TEST(WindowsJournalFileTest, TheUsersKeyIsMadeOnceAndReadAgain) {
    std::string first, second;
    ASSERT_TRUE(journalfile::UserKey(first));
    ASSERT_TRUE(journalfile::UserKey(second));
    // The key is 32 raw bytes, and a second call returns the same ones.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first, second);
}

}  // namespace
