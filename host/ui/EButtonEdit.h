// EButtonEdit (controls library): an edit box with a button drawn inside it. A click on
// the button sends the parent WM_COMMAND with notification code 0 and the edit's id.
// The text is checked with Validate once typing pauses (a check may look at the disk,
// and must not run at each key); an invalid text shows in red. State() answers for
// the current text at once.
#pragma once

#include "classlib/core/CEdit.h"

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
    // The window back end's button reports its clicks here, and its typing pause.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void textChanged();
    void validateNow();
    struct Native;  // the window back end's button and typing pause
    Native* native_ = nullptr;
    bool pending_ = false;
    bool buttonShown_ = false;
    EditState state_ = eEditValid;
};
