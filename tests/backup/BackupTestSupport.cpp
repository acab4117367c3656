#include "BackupTestSupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

namespace backuptest {

namespace {

std::map<unsigned, char const*> const kStrings = {
    {10725, "Finalisation..."},
    {10729, "Sauvegarde du fichier '%s' (%s)..."},
    {10765, "La création de la sauvegarde a été annulée par une action de l'utilisateur."},
    {10766, "Mémoire insuffisante, fermez certaines applications et réessayez."},
    {10767, "Le commentaire de la sauvegarde est incorrect. Impossible de créer la sauvegarde"},
    {10768, "Sauvegarde créée avec succès."},
    {10769, "Une erreur interne est survenue. Impossible de créer la sauvegarde."},
    {10770, "Erreur d'écriture de la sauvegarde. Le disque destination est peut-être plein ou protégé en écriture."},
    {10772, "Certains fichiers (%s) sont en accès exclusif. Erreur %d : %s"},
    {10794, "Impossible d'écraser le fichier %s existant."},
    {10796, "Liste des dossiers sauvegardés"},
    {10797, "Liste des répertoires sauvegardés (y compris les sous-répertoires) :"},
    {10798, "Liste des sociétés sauvegardées :"},
    {10799, "Complète %s Machine %s"},
    {10800, "Dossier %s Machine %s"},
    {10801, "Une erreur a été détectée lors de la vérification de l'archive. La sauvegarde semble défecteuse."},
};

bool Lookup(unsigned id, Chaine& text) {
    auto const found = kStrings.find(id);
    if (found == kStrings.end()) return false;
    text = Chaine::FromUtf8(found->second);
    return true;
}

}  // namespace

void InstallStrings() { SetStringResourceLookup(&Lookup); }

std::string Utf8(Chaine const& text) { return text.ToUtf8(); }

void RecordingSink::Log(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
}

void RecordingSink::Reset() { Log("reset"); }

void RecordingSink::Cancel() {
    ++cancelCalls;
    Log("cancel");
    if (confirmCancel) cancel_ = true;
}

void RecordingSink::SetMaxValue(int const& value) { Log("max " + std::to_string(value)); }
void RecordingSink::SetMinValue(int const& value) { Log("min " + std::to_string(value)); }
void RecordingSink::SetCurrentPercentage(int const& value) { Log("pct " + std::to_string(value)); }

void RecordingSink::SetCurrentStatusMessage(Chaine const& text) {
    Log("msg " + text.ToUtf8());
    ++messages_;
    if (perMessageDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(perMessageDelayMs));
}

std::vector<std::string> RecordingSink::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingSink::Messages() const {
    std::vector<std::string> messages;
    for (std::string const& event : Events())
        if (event.rfind("msg ", 0) == 0) messages.push_back(event.substr(4));
    return messages;
}

std::string Run(std::string const& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int const rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

std::vector<std::string> ZipEntries(std::string const& posixArchive) {
    std::vector<std::string> names;
    std::istringstream lines(Run("unzip -Z1 '" + posixArchive + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
}

bool Contains(std::vector<std::string> const& names, std::string const& name) {
    for (std::string const& candidate : names)
        if (candidate == name) return true;
    return false;
}

LockHolder::LockHolder(std::string const& posixPath) {
    // The helper runs without an installation: Z: is the file system's root there.
    std::string windows = "Z:" + posixPath;
    for (char& c : windows)
        if (c == '/') c = '\\';
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execl(BACKUP_LOCK_HOLDER, BACKUP_LOCK_HOLDER, windows.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    char line[64] = {};
    ssize_t const n = read(fromChild[0], line, sizeof line - 1);
    close(fromChild[0]);
    held_ = n > 0 && std::string(line).rfind("ready", 0) == 0;
}

void LockHolder::Release() {
    if (toChild_ >= 0) {
        close(toChild_);
        toChild_ = -1;
    }
    if (pid_ > 0) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    held_ = false;
}

void WriteSized(std::string const& posixPath, std::size_t size, char fill) {
    std::filesystem::create_directories(std::filesystem::path(posixPath).parent_path());
    std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
    std::string const block(65536, fill);
    for (std::size_t left = size; left > 0;) {
        std::size_t const n = left < block.size() ? left : block.size();
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

}  // namespace backuptest
