/*
 * Passes path, title and parent to AfxSelectFolder and returns its answer.
 */
#include "host/ui/SelectFolder.h"

#include "classlib/ui/CFileDialog.h"

bool SelectFolder(Chaine& path, Chaine const& title, Chaine const&, CWnd* parent, Chaine const&, bool) {
    return AfxSelectFolder(path, title, parent);
}
