// EButtonEdit (controls library): an edit box with a button drawn inside it. A click on
// the button sends the parent WM_COMMAND with notification code 0 and the edit's id.
// The text is checked with Validate once typing pauses (a check may look at the disk,
// and must not run at each key); an invalid text shows in red. State() answers for
// the current text at once.
#pragma once

#include "classlib/core/CEdit.h"

class QAction;
class QTimer;

class EButtonEdit : public CEdit {
public:
    enum EditState { eEditValid = 0, eEditInvalid = 1 };

    EButtonEdit() = default;
    ~EButtonEdit() override;

    void ShowButton(bool show = true);
    bool IsButtonShown() const { return buttonShown_; }
    // The check of a text; the base accepts every text.
    virtual EditState Validate(Chaine const& text);
    EditState State();
    // Presses the button, as a click on it does.
    void ClickButton();

protected:
    void PreSubclassWindow() override;

private:
    void textChanged();
    void validateNow();
    QAction* button_ = nullptr;
    QTimer* pause_ = nullptr;
    bool pending_ = false;
    bool buttonShown_ = false;
    EditState state_ = eEditValid;
};
