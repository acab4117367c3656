// Built without a path to the service library: the send fails as a failed session, and
// the message says, in French, which library could not be loaded; the loader's own
// reason is the detail, never part of the message.
#include "OnlineTestSupport.h"
#include "online/CZBAModule.h"
#include "online/ESaveWebSender.h"

#include <gtest/gtest.h>

namespace {

TEST(OnlineWithoutLibrary, TheSendFailsNamingTheLibraryInFrench) {
    ASSERT_TRUE(onlinetest::ModuleTextsReady());
    EXPECT_FALSE(CZBAModule::Instance().IsLoaded());
    onlinetest::RecordingSink sink;
    ESaveWebSender sender(ESaveData("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveTotale, true));
    EXPECT_FALSE(sender.Send(&sink));
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendFailed);
    EXPECT_EQ(onlinetest::Utf8(sender.GetErrorText()),
              "Le composant d'envoi en ligne libDERUzIZO.so n'a pas pu être chargé : la sauvegarde n'a pas été "
              "envoyée.");
    const std::string detail = onlinetest::Utf8(sender.GetErrorDetail());
    EXPECT_NE(detail.find("libDERUzIZO.so"), std::string::npos) << detail;
    EXPECT_NE(detail.find("cannot open shared object file"), std::string::npos) << detail;
    EXPECT_TRUE(sink.Messages().empty());
}

}  // namespace
