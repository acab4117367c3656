/*
 * Shows a database status in an error box and returns the box's result.
 */
#include "host/ui/EBtrvError.h"

#include "classlib/ui/MessageBox.h"

int EBtrvError(int status, int fileNumber, Chaine const& text, CWnd*) {
    // A negative fileNumber leaves out the "(fichier n)" part; 0 is still shown. The literals are
    // split after \xE9 because the hex escape would otherwise swallow the following "e".
    Chaine message = fileNumber >= 0 ? Chaine::Format(
                                           "Erreur de base de donn\xE9"
                                           "es %d (fichier %d)",
                                           status, fileNumber)
                                     : Chaine::Format(
                                           "Erreur de base de donn\xE9"
                                           "es %d",
                                           status);
    if (!text.IsEmpty()) message += Chaine("\n") + text;
    return AfxMessageBox(message.c_str(), MB_OK | MB_ICONSTOP);
}
