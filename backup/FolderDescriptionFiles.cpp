#include "backup/FolderDescriptionFiles.h"

#include "runtime/Wildcard.h"
#include "platform/Win32.h"

#include <algorithm>
#include <vector>

PTableau<Chaine> FolderDescriptionFiles(Chaine const& folderDir) {
    static char const* const excluded[] = {"*.btr", "*.zav", "*.lck", "*.txt", "*.ini", "*.xml", "*.loc"};
    std::vector<Chaine> names;
    WIN32_FIND_DATAA data{};
    HANDLE const find = FindFirstFileA(folderDir + "\\*", &data);
    if (find != INVALID_HANDLE_VALUE) {
        // In a do-while loop, continue jumps to the FindNextFileA condition, so a skipped entry
        // still advances the search.
        do {
            // A link is never read: what it points to is not the folder's.
            if (data.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_UNNAMEABLE | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            bool skip = false;
            for (char const* pattern : excluded) skip = skip || WildcardMatch(pattern, data.cFileName);
            if (!skip) names.emplace_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    // The file lister's order: ignoring case, then exact.
    std::sort(names.begin(), names.end(), [](Chaine const& a, Chaine const& b) {
        // The exact comparison settles names that differ only in case, so their order does not
        // depend on the enumeration.
        int const folded = a.CompareNoCase(b);
        return folded != 0 ? folded < 0 : a.Compare(b) < 0;
    });
    PTableau<Chaine> files;
    for (Chaine const& name : names) files.Add(folderDir + "\\" + name);
    return files;
}

bool CanOpenExclusive(Chaine const& path) {
    // Share mode 0 makes the open fail while another handle is open on the file; a missing or
    // unreadable file gives false too.
    HANDLE const handle = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}
