/*
 * Loads a page's header texts and gives the default answers to the sheet's questions. By default
 * moves and closing are allowed, but OnKillActive holds the user on the page when its data
 * exchange fails.
 */
#include "classlib/ui/CPropertyPage.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/ui/CPropertySheet.h"

CPropertyPage::CPropertyPage(UINT templateId, UINT, UINT headerTitleId, UINT headerSubTitleId, DWORD size)
    : CDialog(templateId) {
    m_psp.dwSize = size;
    if (headerTitleId) {
        AfxLoadString(headerTitleId, headerTitle_);
        m_psp.dwFlags |= PSP_USEHEADERTITLE;
    }
    if (headerSubTitleId) {
        AfxLoadString(headerSubTitleId, headerSubTitle_);
        m_psp.dwFlags |= PSP_USEHEADERSUBTITLE;
    }
    // These point into the member strings, so they are taken after both loads; changing either
    // string later could leave its pointer dangling.
    m_psp.pszHeaderTitle = headerTitle_.c_str();
    m_psp.pszHeaderSubTitle = headerSubTitle_.c_str();
}

CPropertyPage::~CPropertyPage() {
    if (m_hWnd) DestroyWindow();
    if (sheet_) sheet_->forgetPage(this);  // a page deleted before its sheet leaves it
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

LRESULT CPropertyPage::OnWizardNext() { return 0; }

LRESULT CPropertyPage::OnWizardBack() { return 0; }

BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
