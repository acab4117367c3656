/*
 * Opens a result's folder through the Windows shell and reports a failed start in a message box;
 * TellSavedArchive asks first and then goes through Open.
 */
#include "backup_ui/EShownFolder.h"

#include "classlib/ui/MessageBox.h"
#include "platform/Win32.h"
#include "resources/resource.h"

#include <cstdint>

namespace EShownFolder {

void Open(Chaine const& directory) {
    auto const opened =
        reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", directory, nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute signals success by a value above 32, so 32 itself already counts as a failure.
    if (opened <= 32) AfxMessageBox(Chaine::FormatId(IDS_FOLDER_NOT_OPENED, directory), MB_OK | MB_ICONEXCLAMATION);
}

void TellSavedArchive(Chaine const& archivePath) {
    Chaine const text = Chaine(IDS_SAVE_CREATED) + "\n\n" + archivePath + "\n\n" + Chaine(IDS_OPEN_ARCHIVE_FOLDER);
    if (AfxMessageBox(text, MB_YESNO | MB_DEFBUTTON2) == IDYES) Open(archivePath.GetDirectory());
}

}  // namespace EShownFolder
