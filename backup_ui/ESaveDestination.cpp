/*
 * Puts the destination rules' verdict to the user and returns the archive path to use, or an empty
 * text to stop. An existing file leads to a question and, after a Yes, to a second check; other
 * refusals end in a message and the focus on the edit.
 */
#include "backup_ui/ESaveDestination.h"

#include "backup/ESaveDestinationRules.h"
#include "classlib/core/CWnd.h"
#include "classlib/ui/MessageBox.h"

namespace {

UINT StyleOf(ESaveDestinationRules::_eVerdict verdict) {
    switch (verdict) {
    case ESaveDestinationRules::eDestinationExists: return MB_YESNO | MB_ICONQUESTION;
    case ESaveDestinationRules::eDestinationDirectoryMissing: return MB_OK | MB_ICONEXCLAMATION;
    default: return MB_OK;
    }
}

}  // namespace

Chaine ESaveDestination::Check(Chaine const& typed, CWnd* edit) {
    ESaveDestinationRules::Answer answer = ESaveDestinationRules::Check(typed, false);
    if (answer.verdict == ESaveDestinationRules::eDestinationExists) {
        if (AfxMessageBox(answer.Message().c_str(), StyleOf(answer.verdict)) != IDYES) return Chaine();
        // The Yes is passed on as true. The new answer may still be a refusal, which is then
        // reported below.
        answer = ESaveDestinationRules::Check(typed, true);
    }
    if (answer.Ok()) return answer.archive;
    AfxMessageBox(answer.Message().c_str(), StyleOf(answer.verdict));
    if (edit) edit->SetFocus();
    return Chaine();
}
