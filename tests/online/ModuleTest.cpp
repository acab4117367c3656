// Loading the service library: all nine entry points or nothing; sessions with and
// without a handle.
#include "OnlineTestSupport.h"
#include "online/CZBAModule.h"
#include "online/CZBASession.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ZBAInitRecord ValidInitRecord() {
    ZBAInitRecord record;
    std::memset(&record, 0, sizeof record);
    record.size = kZBAInitRecordSize;
    return record;
}

ZBAStatusRecord EmptyStatus() {
    ZBAStatusRecord status;
    std::memset(&status, 0, sizeof status);
    status.size = kZBAStatusRecordSize;
    return status;
}

TEST(OnlineModule, UnusableLibrariesAnswerZeroOrFalseEverywhere) {
    for (const char* name : {"DERUzIZOAbsent.dll", "DERUzIZOPartial.dll"}) {
        CZBAModule module(name);
        EXPECT_FALSE(module.IsLoaded()) << name;
        ZBAInitRecord init = ValidInitRecord();
        ZBABackupRecord backup{};
        ZBAStatusRecord status = EmptyStatus();
        EXPECT_EQ(module.Init(&init), 0u) << name;
        EXPECT_FALSE(module.Exit(1)) << name;
        EXPECT_FALSE(module.Execute(1, &backup)) << name;
        EXPECT_FALSE(module.GetErrorStatus(1, &status)) << name;
    }
}

// Why a library is not loaded is kept for the message and its detail: the file looked
// for, the entry point that is missing, and the loader's own text.
TEST(OnlineModule, AnUnusableLibraryTellsWhy) {
    const CZBAModule absent("DERUzIZOAbsent.dll");
    EXPECT_EQ(absent.FileName(), "libDERUzIZOAbsent.so");
    EXPECT_EQ(absent.MissingEntry(), "");
    EXPECT_NE(absent.LoadError().find("libDERUzIZOAbsent.so"), std::string::npos) << absent.LoadError();

    const CZBAModule partial("DERUzIZOPartial.dll");
    EXPECT_EQ(partial.MissingEntry(), "ZBACancel");
    EXPECT_NE(partial.LoadError().find("ZBACancel"), std::string::npos) << partial.LoadError();

    const CZBAModule whole;
    EXPECT_TRUE(whole.IsLoaded());
    EXPECT_EQ(whole.LoadError(), "");
}

TEST(OnlineModule, TheServiceLibraryOpensAndEndsSessions) {
    CZBAModule module;
    ASSERT_TRUE(module.IsLoaded());
    ZBAInitRecord init = ValidInitRecord();
    const std::uint32_t handle = module.Init(&init);
    ASSERT_NE(handle, 0u);
    ZBAStatusRecord status = EmptyStatus();
    EXPECT_TRUE(module.GetErrorStatus(handle, &status));
    EXPECT_TRUE(module.Exit(handle));
    EXPECT_FALSE(module.Exit(handle)) << "the session is gone";
    EXPECT_FALSE(module.GetErrorStatus(handle, &status));

    init.size = 1000;  // a record of another size is refused
    EXPECT_EQ(module.Init(&init), 0u);
}

TEST(OnlineSession, WithoutHandleNothingReachesTheLibrary) {
    CZBASession session;
    ZBABackupRecord backup{};
    ZBAStatusRecord status = EmptyStatus();
    EXPECT_EQ(session.Handle(), 0u);
    EXPECT_FALSE(session.Execute(&backup));
    EXPECT_FALSE(session.GetErrorStatus(&status));
    EXPECT_FALSE(session.Close());

    ZBAInitRecord refused = ValidInitRecord();
    refused.size = 1;
    EXPECT_FALSE(session.Open(&refused));
    EXPECT_EQ(session.Handle(), 0u);
}

TEST(OnlineSession, AFailedCloseKeepsTheHandle) {
    ZBAInitRecord init = ValidInitRecord();
    CZBASession session(&init);
    const std::uint32_t handle = session.Handle();
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(CZBAModule::Instance().Exit(handle));  // ended behind the session's back
    EXPECT_FALSE(session.Close());
    EXPECT_EQ(session.Handle(), handle);

    ZBAInitRecord second = ValidInitRecord();
    CZBASession other(&second);
    EXPECT_TRUE(other.Close());
    EXPECT_EQ(other.Handle(), 0u);
}

}  // namespace
