// EButtonEdit on the system's edit: the button is a push button inside the edit, at its
// right; the typing pause is a timer of the edit that checks the text once it has stopped
// changing.
#include "host/ui/EButtonEdit.h"

#include "classlib/winsys/SystemWindow.h"

struct EButtonEdit::Native {
    sysui::Handle button = 0;
    Chaine lastText;
};

namespace {
constexpr UINT_PTR kPauseTimer = 0x5A1;
constexpr UINT kTypingPause = 300;  // ms without a change before the text is checked
constexpr int kButtonWidth = 18;
}  // namespace

EButtonEdit::~EButtonEdit() {
    if (native_ && m_hWnd) KillTimer(kPauseTimer);
    delete native_;
}

void EButtonEdit::PreSubclassWindow() {
    if (!native_) native_ = new Native;
    native_->button = sysui::CreateInnerButton(m_hWnd, "...", kButtonWidth);
    if (native_->button) sysui::Show(native_->button, buttonShown_ ? SW_SHOW : SW_HIDE);
    native_->lastText = GetWindowTextChaine();
    SetTimer(kPauseTimer, kTypingPause);
}

void EButtonEdit::ShowButton(bool show) {
    buttonShown_ = show;
    if (native_ && native_->button) sysui::Show(native_->button, show ? SW_SHOW : SW_HIDE);
}

BOOL EButtonEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (native_ && native_->button && static_cast<sysui::Handle>(lParam) == native_->button &&
        HIWORD(wParam) == BN_CLICKED) {
        ClickButton();
        return TRUE;
    }
    return CEdit::OnCommand(wParam, lParam);
}

// Each pause looks at the text: one that changed since the last pause waits for the next.
void EButtonEdit::OnTimer(UINT_PTR id) {
    if (id != kPauseTimer || !native_) return CEdit::OnTimer(id);
    const Chaine text = GetWindowTextChaine();
    if (text != native_->lastText)
        native_->lastText = text;
    else if (pending_)
        validateNow();
}

// What changes the text (set, typed, pasted, cut, undone) makes the check pending.
BOOL EButtonEdit::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    constexpr UINT kChar = 0x0102, kCut = 0x0300, kPaste = 0x0302, kClear = 0x0303, kUndo = 0x0304;
    constexpr UINT kKeyDown = 0x0100;
    if (message == WM_SETTEXT || message == kChar || message == kCut || message == kPaste || message == kClear ||
        message == kUndo || message == kKeyDown)
        textChanged();
    return CEdit::OnWndMsg(message, wParam, lParam, result);
}

void EButtonEdit::textChanged() { pending_ = true; }

void EButtonEdit::validateNow() {
    pending_ = false;
    if (!m_hWnd) return;
    if (native_) native_->lastText = GetWindowTextChaine();
    state_ = Validate(GetWindowTextChaine());
}
