/*
 * Moves values between a dialog's members and its controls, in the direction m_bSaveAndValidate
 * gives: true reads the controls, false fills them. Each DDX function first records its control id
 * in m_idLastControl, which Fail and DDV_MaxChars then use, so a DDV call must directly follow the
 * DDX call of the value it checks. A refused value sets m_bFailed, which CDialog::UpdateData turns
 * into FALSE; Fail throws nothing, so later exchange calls can still run.
 */
#include "classlib/ui/CDataExchange.h"

#include "classlib/core/WinMessages.h"
#include "classlib/ui/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <string>

void CDataExchange::Fail() {
    m_bFailed = true;
    if (CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(m_idLastControl) : nullptr) control->SetFocus();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    dx->m_idLastControl = id;
    // UpdateData may run the exchange many times; the handle test keeps an already bound control
    // from being subclassed again.
    if (!control.m_hWnd) control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, Chaine& value) {
    dx->m_idLastControl = id;
    if (dx->m_bSaveAndValidate)
        dx->m_pDlgWnd->GetDlgItemText(id, value);
    else
        dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    dx->m_idLastControl = id;
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value).c_str());
        return;
    }
    Chaine text;
    dx->m_pDlgWnd->GetDlgItemText(id, text);
    char* end = nullptr;
    const long number = std::strtol(text.Trim().c_str(), &end, 10);
    // strtol stops at the first character it cannot use: "12" leaves end on the terminator and is
    // accepted, "12a" leaves it on the "a" and is refused. Empty text needs its own test, since
    // strtol would give 0 for it. A refusal leaves value as it was.
    if (text.IsEmpty() || (end && *end)) {
        AfxMessageBox("Veuillez entrer un entier.", MB_ICONEXCLAMATION);
        dx->Fail();
        return;
    }
    value = static_cast<int>(number);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    dx->m_idLastControl = id;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
    else
        dx->m_pDlgWnd->CheckDlgButton(id, static_cast<UINT>(value));
}

// The radio buttons of a group: from id on, in creation order, until the next WS_GROUP.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    dx->m_idLastControl = id;
    const std::vector<HWND> children = ChildWindows(dx->m_pDlgWnd->m_hWnd);
    const HWND first = GetDlgItemHandle(dx->m_pDlgWnd->m_hWnd, id);
    auto it = std::find(children.begin(), children.end(), first);
    // Stays -1 when no button is checked or when id names no child, in which case the loop does
    // not run.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (; it != children.end(); ++it, ++index) {
        const DWORD style = static_cast<DWORD>(::SendMessage(*it, WM_ZAV_GETSTYLE));
        const DWORD type = style & BS_TYPEMASK;
        // The first button usually carries WS_GROUP itself, so the test starts at the second;
        // otherwise the loop would stop before reading any button.
        if (index > 0 && ((style & WS_GROUP) || (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON))) break;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(*it, BM_GETCHECK) == BST_CHECKED) value = index;
        } else {
            ::SendMessage(*it, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    dx->m_idLastControl = id;
    CWnd* combo = dx->m_pDlgWnd->GetDlgItem(id);
    if (!combo) return;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(combo->SendMessage(CB_GETCURSEL));
    else
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
}

void DDX_CBString(CDataExchange* dx, int id, Chaine& value) {
    dx->m_idLastControl = id;
    CWnd* combo = dx->m_pDlgWnd->GetDlgItem(id);
    if (!combo) return;
    if (dx->m_bSaveAndValidate) {
        combo->GetWindowText(value);
        return;
    }
    // Start index -1 makes the search begin at the first item.
    const LRESULT found =
        combo->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
    // A value that is not in the list is written as the combo's text instead of being selected.
    if (found >= 0)
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(found));
    else
        combo->SetWindowText(value);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    dx->m_idLastControl = id;
    CWnd* list = dx->m_pDlgWnd->GetDlgItem(id);
    if (!list) return;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(list->SendMessage(LB_GETCURSEL));
    else
        list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index));
}

void DDV_MaxChars(CDataExchange* dx, const Chaine& value, int count) {
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl);
    if (!dx->m_bSaveAndValidate) {
        if (control) control->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count));
        return;
    }
    // With count 8, eight characters pass and nine are refused.
    if (static_cast<int>(value.Length()) > count) {
        AfxMessageBox(Chaine::Format("Veuillez entrer au plus %d caract\xE8res.", count), MB_ICONEXCLAMATION);
        dx->Fail();
    }
}
