#include "host/folders/FolderMarker.h"

#include "platform/HostFiles.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
const char* const kFolder = "Dossier";
const char* const kYears = "Exercices";

// Accepts only a text that is a number to its end: "12" passes, "12a" and an empty text do not.
// errno is cleared first because strtoll sets it on overflow but does not reset it.
bool parseNumber(const Chaine& text, long long& out) {
    if (text.IsEmpty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}
}  // namespace

FolderMarker::_ReadResult FolderMarker::Read(const std::string& posixPath) {
    std::error_code ec;
    const std::filesystem::path path(std::u8string(posixPath.begin(), posixPath.end()));  // UTF-8 everywhere
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (st.type() == std::filesystem::file_type::not_found) return eReadMissing;
    if (ec) return eReadError;
    if (st.type() != std::filesystem::file_type::regular) return eReadNotAMarker;
    // A marker is a few hundred bytes; anything big is some other file.
    if (std::filesystem::file_size(path, ec) > 1024 * 1024 || ec) return eReadNotAMarker;
    if (!file_.Load(posixPath)) return eReadError;
    if (!file_.HasSection(kFolder)) return eReadNotAMarker;
    if (!file_.Get(kFolder, "Logiciel", software)) return eReadNotAMarker;
    company = file_.Get(kFolder, "RaisonSociale");
    const Chaine keyText = file_.Get(kFolder, "Cle");
    key = keyText.IsEmpty() ? 0 : std::strtoull(keyText.c_str(), nullptr, 10);
    demo = file_.Get(kFolder, "Demo", "0") == "1";
    lastBackup = file_.Get(kFolder, "DerniereSauvegarde");
    passwordHash = file_.Get(kFolder, "MotDePasse");
    description = file_.Get(kFolder, "Description");
    exercices.clear();
    for (const auto& [number, name] : file_.Entries(kYears)) {
        long long n = 0;
        if (parseNumber(number, n) && n >= 0 && n < 100000) exercices[static_cast<int>(n)] = name;
    }
    return eReadOK;
}

bool FolderMarker::Write(const std::string& posixPath) const {
    IniFile out = file_;
    out.Set(kFolder, "RaisonSociale", company);
    out.Set(kFolder, "Logiciel", software);
    out.Set(kFolder, "Cle", Chaine(std::to_string(key)));
    out.Set(kFolder, "Demo", demo ? "1" : "0");
    if (lastBackup.IsEmpty())
        out.Remove(kFolder, "DerniereSauvegarde");
    else
        out.Set(kFolder, "DerniereSauvegarde", lastBackup);
    if (passwordHash.IsEmpty())
        out.Remove(kFolder, "MotDePasse");
    else
        out.Set(kFolder, "MotDePasse", passwordHash);
    if (description.IsEmpty())
        out.Remove(kFolder, "Description");
    else
        out.Set(kFolder, "Description", description);
    out.RemoveSection(kYears);
    for (const auto& [number, name] : exercices) out.Set(kYears, std::to_string(number).c_str(), name);
    // Through a synced temporary file renamed over the marker: a full disk or a
    // crash leaves the old marker whole, and the failure is answered.
    return out.Save(posixPath);
}
