// The desktop's question for a journal that cannot be used: asked in a message box (never
// answered silently), each button one way out, and the box's default and its closing the
// way that changes no file.
#include "gui/RecoveryQuestion.h"

#include "classlib/ui/ScriptedUser.h"
#include "restore/ERestoreEngine.h"

#include <gtest/gtest.h>

TEST(RecoveryQuestion, EachButtonIsOneWayOutAndTheDefaultSetsTheJournalAside) {
    struct Case {
        int answer;  // 0: none scripted, the default button
        int wayOut;
    };
    const Case cases[] = {
        {0, ERestoreEngine::eSetJournalAside},
        {IDCANCEL, ERestoreEngine::eSetJournalAside},
        {IDYES, ERestoreEngine::eKeepFormerFiles},
        {IDNO, ERestoreEngine::eKeepRestoredFiles},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        if (c.answer != 0) user.AnswerMessageBox(c.answer);
        EXPECT_EQ(
            RecoveryQuestion::Ask("Une restauration interrompue dans « C:\\dst » ne peut être menée à son terme."),
            c.wayOut)
            << c.answer;
        const std::vector<ScriptedUser::Request> asked = user.Requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].style & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_EQ(asked[0].style & MB_DEFMASK, MB_DEFBUTTON3);  // Annuler
        EXPECT_NE(asked[0].text.Find("C:\\dst"), -1);
    }
}
