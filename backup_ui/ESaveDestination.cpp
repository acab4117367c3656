#include "backup_ui/ESaveDestination.h"

#include "classlib/core/CWnd.h"
#include "classlib/ui/MessageBox.h"
#include "platform/Win32.h"
#include "resources/resource.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Position of the last separator, -1 when there is none.
int LastSeparator(Chaine const& path) {
    for (int i = static_cast<int>(path.Length()) - 1; i >= 0; --i)
        if (IsSeparator(path[static_cast<std::size_t>(i)])) return i;
    return -1;
}

}  // namespace

bool ESaveDestination::IsAbsolute(Chaine const& path) {
    if (path.Length() < 2) return false;
    if (path[0] == '\\' && path[1] == '\\') return true;
    return path.Length() >= 3 && path[1] == ':' && path[2] == '\\';
}

bool ESaveDestination::HasForbiddenNameCharacter(Chaine const& path) {
    Chaine const name = path.Mid(static_cast<std::size_t>(LastSeparator(path) + 1));
    for (std::size_t i = 0; i < name.Length(); ++i) {
        switch (name[i]) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return true;
        default:
            break;
        }
    }
    return false;
}

Chaine ESaveDestination::WithZipExtension(Chaine const& path) {
    int dot = -1;
    for (int i = static_cast<int>(path.Length()) - 1; i >= 0; --i) {
        char const c = path[static_cast<std::size_t>(i)];
        if (IsSeparator(c)) break;
        if (c == '.') {
            dot = i;
            break;
        }
    }
    if (dot < 0) return path + ".zip";
    if (path.Mid(static_cast<std::size_t>(dot) + 1).EqualsNoCase("zip")) return path;
    return path.Left(static_cast<std::size_t>(dot)) + ".zip";
}

bool ESaveDestination::Check(Chaine const& path, CWnd* edit) {
    if (path.IsEmpty()) {
        AfxMessageBox(IDS_DEST_REQUIRED, MB_OK);
        if (edit) edit->SetFocus();
        return false;
    }
    if (!IsAbsolute(path) || HasForbiddenNameCharacter(path)) {
        AfxMessageBox(IDS_DEST_INVALID, MB_OK);
        if (edit) edit->SetFocus();
        return false;
    }
    // Asked for the path as typed, before ".zip" is added.
    DWORD const attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        AfxMessageBox(IDS_FILE_EXISTS_REPLACE, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // Said before the work, not as a write failure (a full or protected disk) at its end.
    Chaine const directory = WithZipExtension(path).GetDirectory();
    DWORD const directoryAttributes = GetFileAttributesA(directory);
    if (directoryAttributes == INVALID_FILE_ATTRIBUTES || !(directoryAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        AfxMessageBox(Chaine::FormatId(IDS_DEST_DIRECTORY_MISSING, directory).c_str(), MB_OK | MB_ICONEXCLAMATION);
        if (edit) edit->SetFocus();
        return false;
    }
    return true;
}

Chaine ESaveDestination::Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Chaine::Format("%04d%02d%02d", static_cast<int>(now.wYear), static_cast<int>(now.wMonth),
                          static_cast<int>(now.wDay));
}

Chaine ESaveDestination::Join(Chaine const& directory, Chaine const& name) {
    if (directory.IsEmpty()) return name;
    char const last = directory[directory.Length() - 1];
    return (last == '\\' || last == '/') ? directory + name : directory + "\\" + name;
}
