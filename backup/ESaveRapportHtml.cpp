/*
 * Builds an HTML page linking to the saved directories and to the companies found in the data
 * folders, then has the shell open it. Generate drives the work: BuildPage makes the whole text in
 * memory, ReportPath gives the destination, and the text is written there before the shell is
 * called. BuildPage uses its own directory list as the record of what is already shown, and so
 * changes it.
 */
#include "backup/ESaveRapportHtml.h"

#include "backup/FolderDescriptionFiles.h"
#include "host/folders/EFolder.h"
#include "host/tools/TempDirectory.h"
#include "platform/Win32.h"
#include "runtime/TextEscape.h"

#include <cstdint>

namespace {

constexpr char const* kBreak = "\r\n";

// Company names and paths come from outside: as text they must not become markup.
Chaine EscapeHtml(Chaine const& text) { return Chaine(EscapedHtml(text.View())); }

// The path part of a file URL: characters that would end or change the URL (or the
// attribute holding it) are percent-encoded; other bytes stay as the page's own.
bool PlainInUrlPath(unsigned char c) {
    // The percent sign is refused too, so that a name holding "%20" is not read back as a blank.
    // "C:/A B#1" becomes "C:/A%20B%231".
    return c >= 0x80 || (c > 0x20 && c != 0x7F && c != '"' && c != '#' && c != '%' && c != '?' && c != '<' &&
                         c != '>' && c != '&' && c != '\'' && c != '`');
}

Chaine EscapeUrlPath(Chaine const& path) { return Chaine(PercentEncoded(path.View(), PlainInUrlPath)); }

}  // namespace

ESaveRapportHtml::ESaveRapportHtml(PTableau<Chaine> const& configurationDirectories,
                                   PTableau<Chaine> const& folderDirectories, bool complete)
    : configurationDirectories_(configurationDirectories), folderDirectories_(folderDirectories), complete_(complete) {}

Chaine ESaveRapportHtml::LinkLine(Chaine const& directory, Chaine const& text) {
    Chaine url(directory);
    url.Replace('\\', '/');
    return Chaine::Format("<p><a href=\"file:///%s\" target=\"_blank\">%s</a></p>", EscapeUrlPath(url),
                          EscapeHtml(text)) +
           kBreak;
}

bool ESaveRapportHtml::FindCompany(Chaine const& folderDirectory, Chaine& company) {
    // The first description file that yields both a software name and a company decides; one that
    // cannot be opened exclusively is passed over, and the caller uses the company only on true.
    for (Chaine const& file : FolderDescriptionFiles(folderDirectory)) {
        if (!CanOpenExclusive(file)) continue;
        EFolder folder(file);
        Chaine software;
        if (!folder.GetSoftware(software) || software.IsEmpty()) continue;
        if (folder.GetRaisonSociale(company)) return true;
    }
    return false;
}

Chaine ESaveRapportHtml::BuildPage() {
    Chaine page;
    page += "<html>";
    page += kBreak;
    page += "<head>";
    page += kBreak;
    // The page is written in the ANSI code page: said, so that a browser of a UTF-8
    // desktop does not read its accents as UTF-8.
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
    page += kBreak;
    page += "<title>" + Chaine(10796) + "</title>" + kBreak;
    page += "</head>";
    page += kBreak;
    page += "<body>";
    page += kBreak;
    page += "<p><b><font size=\"4\">" + Chaine(10797) + "</font></b></p>" + kBreak;

    // A folder backup shows no configuration directories.
    if (!complete_) configurationDirectories_.RemoveAll();
    for (Chaine const& directory : configurationDirectories_) page += LinkLine(directory, directory);
    for (Chaine const& folder : folderDirectories_) {
        bool covered = false;
        // A folder lying under a directory already shown gets no line: "C:\Data\F1" is left out
        // once "C:\Data" is listed.
        for (Chaine const& shown : configurationDirectories_)
            if (folder.StartsWithNoCase(shown)) covered = true;
        if (covered) continue;
        page += LinkLine(folder, folder);
        // Recorded after the inner loop has ended, so the list never grows while it is walked;
        // later folders are then compared with this one too.
        configurationDirectories_.Add(folder);
    }

    page += "<p>&nbsp;</p>";
    page += kBreak;
    page += "<p><b><font size=\"4\">" + Chaine(10798) + "</font></b></p>" + kBreak;
    // This part goes through every folder again, covered or not, and skips those without a
    // company.
    for (Chaine const& folder : folderDirectories_) {
        Chaine company;
        if (FindCompany(folder, company)) page += LinkLine(folder, company);
    }
    page += "</body></html>";
    return page;
}

Chaine ESaveRapportHtml::ReportPath() {
    Chaine const directory = GetTempAppDirectory();
    return directory.IsEmpty() ? Chaine() : Chaine::JoinPath(directory, "RapportSauvegarde.html");
}

bool ESaveRapportHtml::Generate() {
    Chaine const page = BuildPage();
    Chaine const path = ReportPath();
    DWORD const attributes = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.GetDirectory());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // CREATE_ALWAYS empties an earlier report, so a shorter page keeps no tail of a longer
        // one.
        HANDLE const file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, page.c_str(), static_cast<DWORD>(page.Length()), &written, nullptr);
            CloseHandle(file);
        }
    }
    auto const opened =
        reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteA returns a number, not a real handle: values up to 32 are errors, such as 31
    // when no program is associated.
    return opened > 32;
}
