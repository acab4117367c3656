/*
 * Joins the situation and a question from the string table in one message box and turns the answer
 * into a way out; whatever is neither Yes nor No sets the journal aside.
 */
#include "RecoveryQuestion.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/ui/MessageBox.h"
#include "resources/resource.h"
#include "restore/ERestoreEngine.h"

namespace RecoveryQuestion {

int Ask(const Chaine& situation) {
    Chaine question;
    AfxLoadString(IDS_JOURNAL_QUESTION_BOX, question);
    switch (AfxMessageBox(situation + "\n\n" + question, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3)) {
    case IDYES: return ERestoreEngine::eKeepFormerFiles;
    case IDNO: return ERestoreEngine::eKeepRestoredFiles;
    default: return ERestoreEngine::eSetJournalAside;
    }
}

}  // namespace RecoveryQuestion
