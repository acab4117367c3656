#include "BackupTestSupport.h"

#include "fixtures/StringTable.h"

#include <filesystem>
#include <fstream>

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

}  // namespace backuptest
