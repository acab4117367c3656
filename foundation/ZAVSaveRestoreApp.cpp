/*
 * Passes the release request on to the application object; a null one casts to null and answers
 * false.
 */
#include "foundation/ZAVSaveRestoreApp.h"

#include "classlib/core/CWinApp.h"

bool ReleaseHostOpenData() {
    ZAVSaveRestoreApp* host = dynamic_cast<ZAVSaveRestoreApp*>(AfxGetApp());
    if (!host) return false;
    host->ReleaseOpenData();
    return true;
}
