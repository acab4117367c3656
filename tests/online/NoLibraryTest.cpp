// Built without a path to the service library: the send fails as a failed session.
#include "OnlineTestSupport.h"
#include "online/CZBAModule.h"
#include "online/ESaveWebSender.h"

#include <gtest/gtest.h>

namespace {

TEST(OnlineWithoutLibrary, TheSendFailsWithAnEmptyText) {
    ASSERT_TRUE(onlinetest::ModuleTextsReady());
    EXPECT_FALSE(CZBAModule::Instance().IsLoaded());
    onlinetest::RecordingSink sink;
    ESaveWebSender sender(ESaveData("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveTotale, true));
    EXPECT_FALSE(sender.Send(&sink));
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendFailed);
    EXPECT_EQ(sender.GetErrorText(), "");
    EXPECT_TRUE(sink.Messages().empty());
}

}  // namespace
