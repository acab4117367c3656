#include "BackupTestSupport.h"

#include "fixtures/StringTable.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace backuptest {

namespace {

zavtest::StringTable const kStrings = {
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

}  // namespace

void InstallStrings() { zavtest::InstallStringTable(kStrings); }

std::string Utf8(Chaine const& text) { return text.ToUtf8(); }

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

void WriteRandom(std::string const& posixPath, std::size_t size) {
    std::filesystem::create_directories(std::filesystem::path(posixPath).parent_path());
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (std::size_t left = size; left > 0;) {
        std::size_t const n = left < block.size() ? left : block.size();
        random.read(block.data(), static_cast<std::streamsize>(n));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

namespace {

bool IsTemporaryArchiveOf(std::string const& path, std::string const& destinationPosix) {
    return path.rfind(destinationPosix + ".zav-tmp-", 0) == 0;
}

}  // namespace

int DescriptorsOnTemporaryArchive(std::string const& destinationPosix) {
    int count = 0;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code gone;  // a descriptor closed meanwhile
        std::filesystem::path const target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone && IsTemporaryArchiveOf(target.string(), destinationPosix)) ++count;
    }
    return count;
}

bool TemporaryArchiveLeft(std::string const& destinationPosix) {
    std::filesystem::path const directory = std::filesystem::path(destinationPosix).parent_path();
    for (auto const& entry : std::filesystem::directory_iterator(directory))
        if (IsTemporaryArchiveOf(entry.path().string(), destinationPosix)) return true;
    return false;
}

SqliteReader::SqliteReader(std::string const& posixPath) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0) return;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        sqlite3* db = nullptr;
        bool const reading = sqlite3_open_v2(posixPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                             sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                          nullptr) == SQLITE_OK;
        char const answer = reading ? 'r' : 'f';
        if (write(fromChild[1], &answer, 1) != 1) _exit(1);
        char unused;
        while (read(toChild[0], &unused, 1) > 0) {
        }
        sqlite3_close(db);
        _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    char answer = 0;
    held_ = pid_ > 0 && read(fromChild[0], &answer, 1) == 1 && answer == 'r';
    close(fromChild[0]);
}

void SqliteReader::Release() {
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

}  // namespace backuptest
