/*
 * Keeps the ordered pages of a sheet and decides where a button leads. press hands the button to
 * next, back, finish or cancel, which consult the active page and then move through activate or
 * close through EndDialog; once ending_ is set they do nothing. Pages are held by plain pointer
 * and never deleted here, so sheet and page each clear the other's link when destroyed. active_ is
 * an index into pages_, -1 for none, and must be adjusted whenever a page is erased.
 */
#include "classlib/ui/CPropertySheet.h"

#include "classlib/core/ResourceChain.h"

#include <algorithm>

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : parent_(parent), native_(NewNative()) {
    AfxLoadString(captionId, caption_);
    m_psh.dwSize = sizeof(PROPSHEETHEADER);
    m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : caption_(caption ? caption : ""), parent_(parent), native_(NewNative()) {
    m_psh.dwSize = sizeof(PROPSHEETHEADER);
    m_psh.nStartPage = selectPage;
}

// The form with bitmaps sets the watermark and header flags, as the class library does.
CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette,
                               HBITMAP header)
    : CPropertySheet(captionId, parent, selectPage) {
    m_psh.hbmWatermark = watermark;
    m_psh.hplWatermark = palette;
    m_psh.hbmHeader = header;
    if (watermark) m_psh.dwFlags |= PSH_WATERMARK | PSH_USEHBMWATERMARK;
    if (header) m_psh.dwFlags |= PSH_HEADER | PSH_USEHBMHEADER;
}

CPropertySheet::~CPropertySheet() {
    if (m_hWnd) DestroyWindow();
    // Pages may outlive the sheet; without this their destructors would call forgetPage on a
    // destroyed object.
    for (CPropertyPage* page : pages_) page->sheet_ = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page) return;
    page->sheet_ = this;
    pages_.push_back(page);
}

void CPropertySheet::forgetPage(CPropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0) return;
    pages_.erase(pages_.begin() + index);
    // With page 2 active, forgetting page 0 shifts active_ to 1 so that it still names the same
    // page; forgetting page 2 itself leaves no active page.
    if (active_ == index)
        active_ = -1;
    else if (active_ > index)
        --active_;
}

void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return;
    CPropertyPage* page = pages_[static_cast<std::size_t>(index)];
    if (page->m_hWnd) page->DestroyWindow();
    page->sheet_ = nullptr;
    pages_.erase(pages_.begin() + index);
    // Unlike forgetPage, removing the active page moves active_ to the one before it: 2 becomes 1,
    // and 0 becomes -1.
    if (active_ >= index) active_ = std::max(-1, active_ - 1);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

BOOL CPropertySheet::SetActivePage(int index) {
    // Before the window exists there is nothing to switch, so the index is checked and kept as the
    // starting page. Afterwards the change goes through the window's message handling.
    if (!m_hWnd) {
        if (index < 0 || index >= GetPageCount()) return FALSE;
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index)));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetWizardButtons(DWORD flags) { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags)); }

BOOL CPropertySheet::PressButton(int button) { return PostMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button)); }

int CPropertySheet::indexOfTemplate(LRESULT templateId) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (static_cast<LRESULT>(pages_[static_cast<std::size_t>(i)]->TemplateId()) == templateId) return i;
    // next and back treat -1 as out of range and stay on the page.
    return -1;
}

void CPropertySheet::press(int button) {
    switch (button) {
    case PSBTN_BACK: back(); break;
    case PSBTN_NEXT: next(); break;
    case PSBTN_FINISH:
    case PSBTN_OK: finish(); break;
    case PSBTN_CANCEL: cancel(); break;
    default: break;
    }
}

void CPropertySheet::next() {
    CPropertyPage* page = GetActivePage();
    if (!page || ending_) return;
    const LRESULT answer = page->OnWizardNext();
    if (answer == -1) return;
    // From page 1 an answer of 0 leads to page 2; any other answer except -1 is looked up as a
    // template id, wherever that page stands.
    const int target = answer == 0 ? active_ + 1 : indexOfTemplate(answer);
    if (target < 0 || target >= GetPageCount()) return;
    // Asked last, so the page's data is validated only when there is a page to go to.
    if (!page->OnKillActive()) return;
    activate(target, +1);
}

void CPropertySheet::back() {
    CPropertyPage* page = GetActivePage();
    if (!page || ending_) return;
    const LRESULT answer = page->OnWizardBack();
    if (answer == -1) return;
    const int target = answer == 0 ? active_ - 1 : indexOfTemplate(answer);
    if (target < 0 || target >= GetPageCount()) return;
    // Going back validates too: by default a page with a refused value cannot be left in either
    // direction.
    if (!page->OnKillActive()) return;
    activate(target, -1);
}

void CPropertySheet::finish() {
    CPropertyPage* page = GetActivePage();
    if (!page || ending_) return;
    if (!page->OnWizardFinish()) return;
    // A wizard closes with ID_WIZFINISH, not IDOK, so callers must test for the code that fits the
    // mode.
    EndDialog(IsWizard() ? ID_WIZFINISH : IDOK);
}

void CPropertySheet::cancel() {
    CPropertyPage* page = GetActivePage();
    if (ending_) return;
    // Works without an active page too. OnReset runs only after the page has agreed to the cancel.
    if (page && !page->OnQueryCancel()) return;
    if (page) page->OnReset();
    EndDialog(IDCANCEL);
}
