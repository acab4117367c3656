// Last error, errno mapping and the French system texts of the error codes.
#include "platform/DirectoryBelow.h"
#include "platform/posix/Internal.h"
#include "platform/PathMap.h"
#include "platform/SystemMessage.h"

#include "runtime/Charset.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace {

// Keeps one last-error code per thread and translates errors two ways: errno values into Windows
// codes, and codes into French messages. A failing call stores its code through SetLastError or
// Fail, and the caller must read it on the same thread before another call replaces it. Messages
// start in a UTF-8 table, are converted once to Windows-1252, and are then looked up by
// SystemErrorText and FormatMessageA; SystemMessageLine flattens the latter's result to a single
// line.
thread_local DWORD lastError = ERROR_SUCCESS;

// Texts as the French system shows them (UTF-8 here, Windows-1252 at lookup).
const std::map<DWORD, const char*>& Utf8Texts() {
    static const std::map<DWORD, const char*> texts = {
        {ERROR_SUCCESS, "L'opération a réussi."},
        {ERROR_FILE_NOT_FOUND, "Le fichier spécifié est introuvable."},
        {ERROR_CANT_RESOLVE_FILENAME, "Le nom du fichier ne peut pas être résolu par le système."},
        {ERROR_PATH_NOT_FOUND, "Le chemin d'accès spécifié est introuvable."},
        {ERROR_TOO_MANY_OPEN_FILES, "Le système ne peut pas ouvrir le fichier."},
        {ERROR_ACCESS_DENIED, "Accès refusé."},
        {ERROR_INVALID_HANDLE, "Descripteur non valide."},
        {ERROR_NOT_ENOUGH_MEMORY, "Les ressources mémoire disponibles sont insuffisantes pour traiter cette commande."},
        {ERROR_NOT_SAME_DEVICE, "Le système ne peut pas déplacer le fichier vers un lecteur de disque différent."},
        {ERROR_NO_MORE_FILES, "Il n'y a plus de fichier."},
        {ERROR_WRITE_FAULT, "Le système ne peut pas écrire sur le périphérique spécifié."},
        {ERROR_READ_FAULT, "Le système ne peut pas lire à partir du périphérique spécifié."},
        {ERROR_SHARING_VIOLATION,
         "Le processus ne peut pas accéder au fichier car ce fichier est utilisé par un autre processus."},
        {ERROR_LOCK_VIOLATION,
         "Le processus ne peut pas accéder au fichier car un autre processus en a verrouillé une partie."},
        {ERROR_HANDLE_EOF, "Fin de fichier atteinte."},
        {ERROR_FILE_EXISTS, "Le fichier existe."},
        {ERROR_INVALID_PARAMETER, "Paramètre incorrect."},
        {ERROR_BUFFER_OVERFLOW, "Le nom de fichier est trop long."},
        {ERROR_DISK_FULL, "Espace insuffisant sur le disque."},
        {ERROR_INSUFFICIENT_BUFFER, "La zone de données passée à un appel système est insuffisante."},
        {ERROR_INVALID_NAME, "La syntaxe du nom de fichier, de répertoire ou de volume est incorrecte."},
        {ERROR_MOD_NOT_FOUND, "Le module spécifié est introuvable."},
        {ERROR_PROC_NOT_FOUND, "La procédure spécifiée est introuvable."},
        {ERROR_NEGATIVE_SEEK,
         "Une tentative de déplacement du pointeur de fichier avant le début du fichier a été effectuée."},
        {ERROR_DIR_NOT_EMPTY, "Le répertoire n'est pas vide."},
        {ERROR_ALREADY_EXISTS, "Impossible de créer un fichier déjà existant."},
        {ERROR_FILENAME_EXCED_RANGE, "Le nom de fichier ou l'extension est trop long."},
        {ERROR_DIRECTORY, "Nom de répertoire non valide."},
        {ERROR_MR_MID_NOT_FOUND, "Le numéro de message 0x%1 est introuvable dans le fichier message pour %2."},
        {ERROR_NO_UNICODE_TRANSLATION,
         "Il n'existe aucun mappage pour le caractère Unicode dans la page de codes multioctets cible."},
    };
    return texts;
}

const std::map<DWORD, std::string>& Texts1252() {
    // Built on the first call, under the language's thread-safe static initialization, and never
    // modified afterwards. That is what lets SystemErrorText hand out pointers into these strings.
    static const std::map<DWORD, std::string> texts = [] {
        std::map<DWORD, std::string> out;
        for (const auto& [code, text] : Utf8Texts()) out.emplace(code, Utf8ToCp1252(text));
        return out;
    }();
    return texts;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

// An unknown code gives an empty string, not null, and leaves the last error alone. The table owns
// the returned text, so callers must not free it.
const char* SystemErrorText(DWORD code) {
    const auto& texts = Texts1252();
    const auto it = texts.find(code);
    return it == texts.end() ? "" : it->second.c_str();
}

// Copies the message plus a line break into the caller's buffer and returns its length without the
// terminator, or 0 with the last error set. Inserts such as %1 are copied unexpanded whatever the
// flags say, and success does not reset the last error.
DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto& texts = Texts1252();
    const auto it = texts.find(messageId);
    if (it == texts.end()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::string text = it->second + "\r\n";
    // The size must include the terminator: "Accès refusé." is 13 bytes in Windows-1252, 15 with
    // the line break, so it needs a size of 16 and returns 15. A shorter buffer is left untouched
    // rather than filled with a cut text.
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

namespace win32 {

DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    // Says nothing about a missing parent directory; callers that need the distinction use
    // MissingError instead.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    // Assumes a failed write; ReadFile tests for EIO itself to report ERROR_READ_FAULT.
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_INVALID_PARAMETER;
    }
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Tells a missing file from a missing directory by testing the parent: for "/data/a.db" it checks
// "/data", for "/a.db" the root. Its stat call can overwrite errno, so callers must examine errno
// first.
DWORD MissingError(const std::string& posixPath) {
    const std::size_t slash = posixPath.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : posixPath.substr(0, slash);
    struct stat st {};
    // Without a slash the parent would be the whole name, so the test is skipped and the answer is
    // ERROR_PATH_NOT_FOUND.
    if (slash != std::string::npos && stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

bool ToPosix(LPCSTR path, std::string& posixPath) {
    DWORD error = ERROR_SUCCESS;
    if (PathMap::ToPosix(path, posixPath, &error)) return true;
    SetLastError(error);
    return false;
}

}  // namespace win32

// For a code without a text, the length is 0 and the last error becomes ERROR_MR_MID_NOT_FOUND, so
// a caller still needing the earlier error must save it first.
Chaine SystemMessageLine(DWORD code) {
    char buffer[1024] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    Chaine text(buffer, length);
    // Pairs go first, otherwise one line break would become two spaces. The break added by
    // FormatMessageA ends up as a trailing space.
    text.Replace("\r\n", " ");
    text.Replace("\r", " ");
    text.Replace("\n", " ");
    return text;
}
