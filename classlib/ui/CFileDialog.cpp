/*
 * Asks the user for a file to open or save, or for a folder. When ScriptedUser::Current() gives a
 * user, the request goes to it; otherwise the system dialog is shown. DoModal completes the
 * extension of a confirmed name and stores it in path_, which the getters read. ParseFilter splits
 * the filter string into pairs, and NameFilters builds the displayed filters from them.
 */
#include "classlib/ui/CFileDialog.h"

#include "classlib/ui/ScriptedUser.h"
#include "classlib/ui/SystemDialogs.h"

// The parent, size and style arguments are ignored. The default extension is expected without its
// dot, since DoModal adds one.
CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd*, DWORD, BOOL)
    : open_(openFileDialog != FALSE),
      defaultExtension_(defaultExtension ? defaultExtension : ""),
      fileName_(fileName ? fileName : ""),
      filter_(filter ? filter : "") {
    m_ofn.Flags = flags;
}

std::vector<std::pair<Chaine, Chaine>> CFileDialog::ParseFilter(const Chaine& filter) {
    std::vector<std::pair<Chaine, Chaine>> pairs;
    const std::string text = filter.Str();
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            // Keeps a last piece that has no closing bar; text ending in a bar adds no empty piece
            // here.
            if (start < text.size()) parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    // Parts are taken two by two, so a label without a pattern is dropped: "A|*.a|B" gives just
    // the pair (A, *.a).
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // the "||" end
        pairs.emplace_back(Chaine(parts[i]), Chaine(parts[i + 1]));
    }
    return pairs;
}

// A label that already shows its patterns ("Fichiers compressés (*.zip)") shows them once.
std::vector<Chaine> CFileDialog::NameFilters(const Chaine& filter) {
    std::vector<Chaine> filters;
    for (auto [label, patterns] : ParseFilter(filter)) {
        label.TrimRight();
        const Chaine shown = "(" + patterns + ")";
        // "Zip (*.zip)" with pattern "*.zip" is cut to "Zip", and the patterns are put back below.
        // The comparison must come before the replacements, because the label shows the patterns
        // in their original form.
        if (label.Length() >= shown.Length() && label.Right(shown.Length()) == shown) {
            label = label.Left(label.Length() - shown.Length());
            label.TrimRight();
        }
        // "*.jpg;*.png" becomes "*.jpg *.png".
        patterns.Replace(";", " ");
        patterns.Replace("*.*", "*");
        filters.push_back(label + " (" + patterns + ")");
    }
    return filters;
}

std::intptr_t CFileDialog::DoModal() {
    Chaine chosen;
    bool confirmed = false;
    const Chaine title(m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "");
    if (ScriptedUser* user = ScriptedUser::Current()) {
        ScriptedUser::Request request{open_ ? ScriptedUser::Request::OpenFile : ScriptedUser::Request::SaveFile,
                                      title,
                                      Chaine(),
                                      m_ofn.Flags,
                                      fileName_,
                                      filter_,
                                      defaultExtension_};
        confirmed = user->AskFile(request, chosen);
    } else {
        confirmed = SystemFileDialog(open_, title, fileName_, filter_, m_ofn.Flags, chosen);
    }
    // Cancelling leaves path_ with its earlier value.
    if (!confirmed) return IDCANCEL;
    // As the system does, a name typed without extension receives the default one.
    if (!defaultExtension_.IsEmpty() && chosen.GetExtension().IsEmpty()) chosen += "." + defaultExtension_;
    path_ = chosen;
    return IDOK;
}

bool AfxSelectFolder(Chaine& path, const Chaine& title, CWnd*) {
    if (ScriptedUser* user = ScriptedUser::Current()) {
        ScriptedUser::Request request{ScriptedUser::Request::Folder, title, Chaine(), 0, path, Chaine(), Chaine()};
        return user->AskFolder(request, path);
    }
    return SystemFolderDialog(path, title);
}
