// The common dialogs are the system's, shown on the user-interface thread.
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/SystemDialogs.h"
#include "classlib/ui/UiThread.h"
#include "classlib/winsys/SystemWindow.h"

int SystemMessageBox(HWND owner, const Chaine& text, const Chaine& caption, UINT style) {
    int answer = IDCANCEL;
    UiThread::RunOnUiThread([&] { answer = sysui::ShowMessageBox(owner, text.Str(), caption.Str(), style); });
    return answer;
}

bool SystemFileDialog(bool open, const Chaine& title, const Chaine& initial, const Chaine& filter, DWORD flags,
                      Chaine& chosen) {
    std::vector<std::pair<std::string, std::string>> filters;
    for (const auto& [label, patterns] : CFileDialog::ParseFilter(filter))
        filters.emplace_back(label.Str(), patterns.Str());
    bool confirmed = false;
    std::string path;
    UiThread::RunOnUiThread(
        [&] { confirmed = sysui::ChooseFile(open, 0, title.Str(), initial.Str(), filters, flags, path); });
    if (confirmed) chosen = Chaine(path);
    return confirmed;
}

bool SystemFolderDialog(Chaine& path, const Chaine& title) {
    bool chosen = false;
    std::string folder;
    UiThread::RunOnUiThread([&] { chosen = sysui::ChooseFolder(0, title.Str(), folder); });
    if (chosen) path = Chaine(folder);
    return chosen;
}
