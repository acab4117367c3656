// Data exchange between a dialog's members and its controls (DoDataExchange).
#pragma once

#include "classlib/core/CWnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    // Marks the exchange failed (the caller has told the user) and focuses the control.
    void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    bool m_bFailed = false;
};

// Binds a control object to the dialog's control id (first call only).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, Chaine& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked radio button of the group that starts at id (-1: none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, Chaine& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// Limits the last exchanged edit to count characters; on save, refuses a longer text.
void DDV_MaxChars(CDataExchange* dx, const Chaine& value, int count);
