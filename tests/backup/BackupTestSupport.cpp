/*
 * Holds the message table the backup tests install and their helpers for writing files and finding
 * temporary archives. The writers make their files block by block, so a large file needs no more
 * than one block of memory. The two searches share one name rule, IsTemporaryArchiveOf: one
 * applies it to the descriptors this process has open, the other to the directory of the
 * destination.
 */
#include "BackupTestSupport.h"

#include "fixtures/StringTable.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace backuptest {

namespace {

// Tests compare whole messages with these texts, placeholders filled in, so a word changed here
// has to be changed in the expectations too.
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
    {10875,
     "La sauvegarde a été créée, mais la date de dernière sauvegarde n'a pas pu être enregistrée dans %s (disque plein ou protégé en écriture)."},
    {10876, "(%d de plus)"},
    {10877, "%d fichier ou répertoire non sauvegardé"},
    {10878, "%d fichiers ou répertoires non sauvegardés"},
    {10879, "Attente de la fin d'une autre opération sur le dossier..."},
    {10880,
     "La sauvegarde doit tenir ouverts en même temps %d fichiers, mais le système n'en permet que %d à ce programme (limite des fichiers ouverts, ulimit -n). Fichier : %s"},
    {10881, "Le fichier %s a disparu depuis la sélection des fichiers à sauvegarder."},
    {10850, "supprimé depuis la sélection des fichiers : non sauvegardé"},
    {10851,
     "Le fichier %s a changé pendant sa lecture : un autre programme l'écrit sans le verrouiller. La sauvegarde "
     "n'a pas été créée ; réessayez quand ce programme aura fini."},
    {10852, "La sauvegarde a été créée, mais elle n'a pas pu être inscrite dans le journal des événements %s."},
    {10853, "Journal des événements non mis à jour"},
};

}  // namespace

void InstallStrings() { zavtest::InstallStringTable(kStrings); }

std::string Utf8(Chaine const& text) { return text.ToUtf8(); }

void WriteSized(std::string const& posixPath, std::size_t size, char fill) {
    // An output stream does not create directories; without this a file such as Lots/f0.dat could
    // not be opened in a new folder.
    std::filesystem::create_directories(std::filesystem::path(posixPath).parent_path());
    std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
    std::string const block(65536, fill);
    for (std::size_t left = size; left > 0;) {
        // The last block is cut to what is left: 100000 bytes are written as 65536 and then 34464.
        // A size of 0 skips the loop and leaves an empty file.
        std::size_t const n = left < block.size() ? left : block.size();
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

void WriteRandom(std::string const& posixPath, std::size_t size) {
    std::filesystem::create_directories(std::filesystem::path(posixPath).parent_path());
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
    // Blocks of 1 MiB: 64 MiB take 64 rounds, 655360 bytes a single shorter one.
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
    // rfind with position 0 tries the start of the path alone, which makes it a prefix test; the
    // characters after the last '-' are left open.
    return path.rfind(destinationPosix + ".zav-tmp-", 0) == 0;
}

}  // namespace

int DescriptorsOnTemporaryArchive(std::string const& destinationPosix) {
    int count = 0;
    std::error_code error;
    // On Linux each entry here is a link from an open descriptor to its file. With the error
    // argument, a directory that cannot be opened yields no entries, and so a count of 0.
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code gone;  // a descriptor closed meanwhile
        std::filesystem::path const target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone && IsTemporaryArchiveOf(target.string(), destinationPosix)) ++count;
    }
    return count;
}

bool TemporaryArchiveLeft(std::string const& destinationPosix) {
    std::filesystem::path const directory = std::filesystem::path(destinationPosix).parent_path();
    // Without an error argument a missing directory throws, so it is not taken for one without
    // leftovers. Entry paths begin with the directory as written, hence they compare directly with
    // destinationPosix.
    for (auto const& entry : std::filesystem::directory_iterator(directory))
        if (IsTemporaryArchiveOf(entry.path().string(), destinationPosix)) return true;
    return false;
}

}  // namespace backuptest
