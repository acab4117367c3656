// The backup report as zav gui hands it to the browser: the component's page with each
// drive-map path of its texts and links in POSIX form, its escaping kept.
#include "gui/ShownReport.h"

#include "platform/PathMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(ShownReport, TextsAndLinksOfThePageNamePosixPaths) {
    const fs::path drive = fs::temp_directory_path() / ("zav-report-" + std::to_string(::getpid()));
    fs::create_directories(drive / "Dossiers/Soci\xC3\xA9t\xC3\xA9 & Fils l'ancien");
    PathMap::SetDrive('C', drive.string());
    // As the report's writer makes it: Windows-1252, "&" and "'" escaped, the URL's
    // "&" and "'" percent-encoded, its other bytes as they are.
    const std::string page =
        "<p><b>R\xE9pertoires :</b></p>\r\n"
        "<p><a href=\"file:///C:/Dossiers/Soci\xE9t\xE9 %26 Fils l%27ancien\" target=\"_blank\">"
        "C:\\Dossiers\\Soci\xE9t\xE9 &amp; Fils l&#39;ancien</a></p>\r\n"
        "<p><a href=\"file:///C:/Dossiers/x\" target=\"_blank\">DUPONT &lt;b&gt;&amp; C:\\</a></p>\r\n"
        "<p>&nbsp;</p></body></html>";
    const std::string base = drive.string();
    const std::string expected =
        "<p><b>R\xE9pertoires :</b></p>\r\n"
        "<p><a href=\"file://" +
        base + "/Dossiers/Soci%C3%A9t%C3%A9%20%26%20Fils%20l%27ancien\" target=\"_blank\">" + base +
        "/Dossiers/Soci\xE9t\xE9 &amp; Fils l&#39;ancien</a></p>\r\n"
        "<p><a href=\"file://" +
        base + "/Dossiers/x\" target=\"_blank\">DUPONT &lt;b&gt;&amp; " + base +
        "</a></p>\r\n"
        "<p>&nbsp;</p></body></html>";
    EXPECT_EQ(ShownReport::Rewrite(page), expected);
    PathMap::ClearDrives();
    fs::remove_all(drive);
}

}  // namespace
