/*
 * Gives the restore tests their message texts, their archives, their views of a directory tree and
 * single-call wrappers around the engine. Archives are built by outside programs run through
 * Shell, and the exit status decides success. Directory checks read the tree afresh at each call
 * and keep nothing between calls. For an engine run, ReadAndAnalyse goes first, since it puts the
 * archive path and password into the engine's data; the caller then picks what to restore, and
 * RunRestore starts the worker and collects the result once its thread has finished.
 */
#include "RestoreTestSupport.h"

#include "fixtures/StringTable.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace restoretest {

using zavtest::Quote;

namespace {

// The entries are not in numeric order: 10840 follows 10893 and comes before 10810. Several texts
// carry %s or %d, so a changed text has to keep their number, order and types; 10840, for example,
// takes two names.
zavtest::StringTable const kStrings = {
    {10722,
     "Des fichiers \".new\" se trouvant dans votre répertoire de destination n'ont pu être supprimés.\n"
     "La restauration n'a donc pas été lancée."},
    {10725, "Finalisation..."},
    {10772, "Certains fichiers (%s) sont en accès exclusif. Erreur %d : %s"},
    {10779, "Restauration du fichier "},
    {10783, "La restauration de la sauvegarde a été annulée par une action de l'utilisateur."},
    {10787, "Certains fichiers sont en lecture seule."},
    {10789,
     "Un problème a eu lieu lors de la finalisation de la restauration.\n"
     "Votre base est instable, veuillez refaire une restauration."},
    {10882, "La mise en place des fichiers restaurés a commencé : elle est menée à son terme."},
    {10883,
     "Les fichiers restaurés n'ont pu être mis en sûreté sur le disque : la restauration n'a rien changé dans la destination."},
    {10884, "Impossible de créer le répertoire temporaire de l'analyse de la sauvegarde."},
    {10885,
     "Ce fichier de sauvegarde contient un nom de fichier invalide ou qui sortirait du répertoire de destination (%s).\nLa restauration a été refusée."},
    {10886,
     "Ce fichier de sauvegarde contient un fichier nommé comme une copie provisoire de restauration (%s).\nLa restauration a été refusée."},
    {10887,
     "Ce fichier de sauvegarde contient plusieurs fichiers restaurés sous le même nom (%s).\nLa restauration a été refusée."},
    {10888,
     "La restauration a été refusée : « %s » est un lien symbolique, à un endroit où elle doit écrire.\nSupprimez ou déplacez ce lien, puis recommencez."},
    {10889,
     "La restauration a été refusée : « %s » est un répertoire, là où la sauvegarde contient un fichier de ce nom."},
    {10890,
     "La restauration a été refusée : « %s » n'est pas un fichier ordinaire (tube nommé, socket ou périphérique)."},
    {10891,
     "La restauration a été refusée : « %s » est un fichier, là où la sauvegarde contient un répertoire de ce nom."},
    {10892,
     "La restauration a été refusée : le chemin de destination de ces fichiers est trop long (%s).\nChoisissez un répertoire de destination plus court."},
    {10893,
     "La restauration a été refusée : le répertoire de destination contient des noms qui ne diffèrent que par la casse (%s).\nRenommez ou supprimez l'un d'eux, puis recommencez."},
    {10840,
     "Ce fichier de sauvegarde est endommagé : il contient un fichier et un répertoire du même nom (%s et %s).\n"
     "La restauration a été refusée."},
    {10810, "Une restauration interrompue dans « %s » a été menée à son terme : les fichiers restaurés sont en place."},
    {10811,
     "Une restauration interrompue dans « %s » a été annulée : le répertoire a retrouvé son état d'avant la restauration."},
    {10812, "Mise en place des fichiers restaurés..."},
    {10813,
     "Une autre restauration vers « %s » est en cours ou a été interrompue (son journal %s y est présent).\nLa restauration n'a donc pas été lancée."},
    {10814, "Le journal de la restauration ne peut être écrit dans « %s ».\nLa restauration n'a donc pas été lancée."},
    {10815,
     "Le fichier « %s » de « %s » n'a pas été écrit par une restauration de cet utilisateur (%s) : il n'a pas été exécuté et reste en place."},
    {10816, "c'est un lien symbolique"},
    {10817, "ce n'est pas un fichier ordinaire"},
    {10818, "il appartient à un autre utilisateur"},
    {10819, "d'autres utilisateurs peuvent le lire ou le modifier"},
    {10820, "il ne peut être lu ou il est trop grand"},
    {10821, "son contenu n'est pas authentifié ou nomme une autre destination"},
    {10822, "il nomme un chemin hors de sa destination"},
    {10823, "Une restauration interrompue dans « %s » ne peut être menée à son terme (%s)."},
    {10824,
     "Son journal a été mis de côté sous « %s » : aucun fichier du répertoire n'a été modifié. Vous pouvez refaire la restauration."},
    {10825, "Le répertoire « %s » a été remis dans son état d'avant la restauration, autant que possible."},
    {10826, "Les fichiers restaurés ont été mis en place dans « %s », autant que possible."},
    {10827,
     "Que faire ?\n  1 - mettre le journal de côté sans rien modifier (par défaut)\n  2 - revenir à l'état d'avant la restauration, autant que possible\n  3 - mettre en place les fichiers restaurés, autant que possible\nVotre choix [1] : "},
    {10828, "un lien symbolique, « %s », a été rencontré : rien d'autre n'a été modifié"},
    {10829, "son journal est endommagé ou d'une version antérieure"},
    {10899, "le fichier « %s » qu'elle avait préparé est introuvable : rien n'a été modifié"},
};

}  // namespace

void InstallStrings() { zavtest::InstallStringTable(kStrings); }

std::string Utf8(Chaine const& text) { return text.ToUtf8(); }

// Looks at direct entries and returns bare names, in whatever order the file system yields them. A
// directory that cannot be opened gives an empty list, because the error code keeps the iterator's
// constructor from throwing.
std::vector<std::string> JournalsIn(std::string const& posixDirectory) {
    std::vector<std::string> journals;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(posixDirectory, error)) {
        std::string const name = entry.path().filename().string();
        // The prefix has 11 characters and the suffix 4, so a size above 15 demands a token of at
        // least one character. "ZavRestore.a.jnl" (16) is taken; "ZavRestore.jnl" (14) is not,
        // although its one dot would satisfy both the prefix and the suffix test.
        if (name.rfind("ZavRestore.", 0) == 0 && name.size() > 15 && name.compare(name.size() - 4, 4, ".jnl") == 0)
            journals.push_back(name);
    }
    return journals;
}

// The script and the list are written beside the archive, under its path plus ".py" and ".lst", so
// that directory must exist and be writable, and two calls for the same archive must not overlap.
// Both are removed after the run, whether it succeeded or not.
bool WriteZip(std::string const& posixArchive, std::vector<std::pair<std::string, std::string>> const& entries) {
    // The entries travel as a small script: one name and one content per line pair, hex-encoded.
    std::string const script = posixArchive + ".py";
    {
        // The inner block closes the stream, so the script is complete on disk before python3
        // opens it.
        std::ofstream out(script);
        // The list ends with a newline, so split leaves one empty string at the end and the loop
        // stops at len(lines) - 1: two entries give five pieces and i takes 0 and 2. An empty
        // content is a blank line, which fromhex turns into zero bytes. Mode 'w' replaces an
        // existing archive.
        out << "import sys, zipfile\n"
               "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
               "lines = open(sys.argv[2]).read().split('\\n')\n"
               "for i in range(0, len(lines) - 1, 2):\n"
               "    z.writestr(bytes.fromhex(lines[i]).decode('utf-8'), bytes.fromhex(lines[i + 1]))\n"
               "z.close()\n";
    }
    std::string const list = posixArchive + ".lst";
    {
        std::ofstream out(list);
        // Hex keeps a newline inside a name or content from breaking the line pairs. The loop
        // variable is unsigned so that bytes from 0x80 up give valid indexes: 0xC3 becomes
        // digits[12] and digits[3], "c3".
        auto hex = [](std::string const& text) {
            static char const digits[] = "0123456789abcdef";
            std::string h;
            for (unsigned char c : text) h += std::string{digits[c >> 4], digits[c & 15]};
            return h;
        };
        for (auto const& [name, content] : entries) out << hex(name) << "\n" << hex(content) << "\n";
    }
    // Starting from -1 makes a status that was not filled in count as a failure.
    int status = -1;
    Shell("python3 " + Quote(script) + " " + Quote(posixArchive) + " " + Quote(list) + " 2>&1", &status);
    fs::remove(script);
    fs::remove(list);
    return status == 0;
}

// The cd makes the entry names relative to directory; it also means posixArchive should be
// absolute, since zip resolves it after the change. paths goes into the command unquoted so that
// it can name several items, which leaves quoting to the caller. zip adds to an archive that
// already exists instead of replacing it.
bool ZipTree(std::string const& directory, std::string const& posixArchive, std::string const& paths,
             std::string const& password) {
    int status = -1;
    std::string const pw = password.empty() ? "" : " -P " + Quote(password);
    Shell("cd " + Quote(directory) + " && zip -q -r" + pw + " " + Quote(posixArchive) + " " + paths + " 2>&1", &status);
    return status == 0;
}

// Directories leave no trace of their own, so an empty one is not seen when two snapshots are
// compared, and a missing root gives the same empty map as an empty root. Contents are held in
// memory whole.
std::map<std::string, std::string> Snapshot(std::string const& posixDirectory) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(posixDirectory, ec)) return files;
    for (auto const& entry : fs::recursive_directory_iterator(posixDirectory, ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        // An empty file sets the stream's fail bit here, but str() still returns an empty string,
        // so the file keeps its place in the map.
        content << in.rdbuf();
        files[fs::relative(entry.path(), posixDirectory).string()] = content.str();
    }
    return files;
}

// Filters a Snapshot, so file contents are read as well, and the paths come back sorted because
// they are the map's keys. An empty suffix matches each file.
std::vector<std::string> FilesEndingWith(std::string const& posixDirectory, std::string const& suffix) {
    std::vector<std::string> found;
    for (auto const& [path, content] : Snapshot(posixDirectory))
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(path);
    return found;
}

// A refused start returns the default Outcome: code 0, state 0 and an empty message.
Outcome RunRestore(ERestoreEngine& engine, Sink& sink) {
    Outcome outcome;
    if (!engine.Start()) return outcome;
    sink.WaitForEnd();
    // End is reported from the worker while it still has steps to run, so the result is read after
    // the thread has returned.
    engine.WaitForThread();
    outcome.resultCode = engine.ResultCode();
    outcome.message = Utf8(engine.ResultMessage());
    outcome.state = engine.GetThreadState();
    return outcome;
}

Analysis ReadAndAnalyse(ERestoreEngine& engine, Chaine const& archive, Chaine const& password) {
    Analysis analysis;
    engine.Data()->SetArchivePath(archive);
    engine.Data()->SetPassword(password);
    Chaine error;
    analysis.content = engine.ReadArchive(analysis.isProtected, error);
    analysis.readError = Utf8(error);
    // A content code of 1 or less means there is nothing to analyse; result then stays at -1,
    // which tells "not analysed" from a code returned by AnalyseArchive.
    if (analysis.content > 1) {
        analysis.result = engine.AnalyseArchive(error);
        analysis.analyseError = Utf8(error);
    }
    return analysis;
}

}  // namespace restoretest
