// CPropertyPage: one page of a property sheet or wizard, built from its dialog template
// when it is first shown. Next and Back answer 0 (the next or previous page), -1 (stay)
// or the template id of the page to show; Finish and Cancel answer whether the sheet
// may close.
#pragma once

#include "classlib/ui/CDialog.h"

constexpr DWORD PSP_DEFAULT = 0x0;
constexpr DWORD PSP_USETITLE = 0x8;
constexpr DWORD PSP_HIDEHEADER = 0x800;
constexpr DWORD PSP_USEHEADERTITLE = 0x1000;
constexpr DWORD PSP_USEHEADERSUBTITLE = 0x2000;

struct PROPSHEETPAGE {
    DWORD dwSize = 0;
    DWORD dwFlags = PSP_DEFAULT;
    LPCTSTR pszHeaderTitle = nullptr;  // Windows-1252; kept by the page
    LPCTSTR pszHeaderSubTitle = nullptr;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0, UINT headerTitleId = 0, UINT headerSubTitleId = 0,
                           DWORD size = sizeof(PROPSHEETPAGE));
    ~CPropertyPage() override;

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual LRESULT OnWizardNext();
    virtual LRESULT OnWizardBack();
    virtual BOOL OnWizardFinish();
    virtual BOOL OnQueryCancel();
    virtual void OnReset() {}
    void OnOK() override {}
    void OnCancel() override {}
    void SetModified(BOOL changed = TRUE) { modified_ = changed != FALSE; }
    void CancelToClose() {}

    PROPSHEETPAGE m_psp;

    Chaine HeaderTitle() const { return headerTitle_; }
    Chaine HeaderSubTitle() const { return headerSubTitle_; }
    bool IsCreated() const { return m_hWnd != 0; }

private:
    friend class CPropertySheet;
    friend class SheetWindow;  // the window back end's sheet

    CPropertySheet* sheet_ = nullptr;  // the sheet the page was added to
    Chaine headerTitle_;
    Chaine headerSubTitle_;
    bool modified_ = false;
};
