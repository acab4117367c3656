/*
 * Checks the event log kept in a folder's EventLog.btr: what is added is read back in order, files
 * that are not logs are refused unchanged, and parallel writers lose nothing. Each test builds its
 * own InstallationFixture first, since the log is addressed by a Windows path such as C:\Logs
 * while the test reaches the same file under Root()/C/Logs. AddFolder writes a creation event of
 * its own, which the expected counts include.
 */
#include "fixtures/InstallationFixture.h"
#include "host/eventlog/EEventLog.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <ctime>
#include <thread>
#include <vector>

using zavtest::InstallationFixture;

namespace {

// The local date with dashes, the form in which the log gives an event's date; tm counts years
// from 1900 and months from 0.
Chaine todayIso() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Chaine::Format("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

TEST(EEventLog, EventsAreReadBackWithTheirDate) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    auto durand = inst.AddFolder({});
    EEventLog log(durand.directory + "\\EventLog.btr");
    // Accents, backslashes, a quote and a piece of SQL in one text: it must come back unchanged,
    // which holds only if the text is never taken as part of a statement.
    const Chaine text = Chaine::FromUtf8("Complète C:\\B\\save.zip Machine PC-1 'x'); DROP TABLE events; --");
    ASSERT_TRUE(log.AddEvent("SAV", text, ""));
    ASSERT_TRUE(log.AddEvent("RES", "C:\\B\\save.zip", Chaine::FromUtf8("Raisons : panne du disque")));

    PTableau<EEventLog::Event> events;
    ASSERT_TRUE(log.ReadEvents(events));
    ASSERT_EQ(events.Size(), 3u);  // the creation, then ours
    EXPECT_EQ(events[1].code, "SAV");
    EXPECT_EQ(events[1].text1, text);
    EXPECT_TRUE(events[1].text2.IsEmpty());
    EXPECT_EQ(events[2].code, "RES");
    EXPECT_EQ(events[2].text2, Chaine::FromUtf8("Raisons : panne du disque"));
    EXPECT_EQ(events[1].date, todayIso());
    // Eight characters with a colon at index 2, as in 09:05:30; the hour itself is not compared
    // because the test cannot know it exactly.
    EXPECT_EQ(events[1].time.Length(), 8u);
    EXPECT_EQ(events[1].time[2], ':');
}

TEST(EEventLog, AnythingButALogFailsQuietlyAndIsLeftAlone) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    const std::string dir = inst.Root() + "/C/Logs";
    InstallationFixture::WriteFile(dir + "/text.btr", "this is no database, only text\n");
    // The length 6 is given because the literal holds zero bytes; without it the string would end
    // after "FC".
    InstallationFixture::WriteFile(dir + "/btrieve.btr", std::string("FC\0\0\x01\x02", 6) + std::string(4000, 'x'));
    {
        // A genuine SQLite database with another program's table: recognising the file format is
        // not enough to accept it as a log.
        sqlite3* db = nullptr;
        sqlite3_open((dir + "/foreign.btr").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE clients(name TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    for (const char* name : {"text.btr", "btrieve.btr", "foreign.btr"}) {
        // The bytes are compared around both a write and a read, so neither may create a table or
        // alter a header in a file it refuses.
        const std::string before = InstallationFixture::ReadFile(dir + "/" + name);
        EEventLog log((Chaine("C:\\Logs\\") + name));
        EXPECT_FALSE(log.AddEvent("SAV", "x", "")) << name;
        PTableau<EEventLog::Event> events;
        EXPECT_FALSE(log.ReadEvents(events)) << name;
        EXPECT_EQ(InstallationFixture::ReadFile(dir + "/" + name), before) << name;
    }
    EXPECT_FALSE(EEventLog("C:\\Logs").AddEvent("SAV", "x", ""));  // a directory
    EXPECT_FALSE(EEventLog("C:\\Absent\\EventLog.btr").AddEvent("SAV", "x", ""));

    // A new or empty file becomes a log.
    InstallationFixture::WriteFile(dir + "/empty.btr", "");
    // One file exists with no bytes, the other does not exist; both end with exactly the added
    // event, as no folder creation wrote one before it.
    for (const char* name : {"empty.btr", "new.btr"}) {
        EEventLog log((Chaine("C:\\Logs\\") + name));
        EXPECT_TRUE(log.AddEvent("SAV", "x", "")) << name;
        PTableau<EEventLog::Event> events;
        EXPECT_TRUE(log.ReadEvents(events));
        EXPECT_EQ(events.Size(), 1u);
    }
}

TEST(EEventLog, ConcurrentWritersLoseNoEvent) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    auto durand = inst.AddFolder({});
    const Chaine path = durand.directory + "\\EventLog.btr";
    std::vector<std::thread> writers;
    // One counter for each thread, so the writers share no element and need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            // A new log object for every event, so the writers share only the file and each write
            // opens it amid the others'.
            for (int i = 0; i < 20; ++i)
                if (!EEventLog(path).AddEvent("SAV", Chaine::Format("%d-%d", t, i), "")) ++failures[t];
        });
    for (auto& w : writers) w.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    PTableau<EEventLog::Event> events;
    ASSERT_TRUE(EEventLog(path).ReadEvents(events));
    // 4 threads x 20 events = 80, and the folder's creation event makes 81.
    EXPECT_EQ(events.Size(), 81u);
}
