// CPropertySheet on the system's property sheet in the wizard-97 style: its pages from
// the templates windres compiled, its buttons, header band and watermark the system's.
// The pages' notifications (PSN_) become the page's OnSetActive, OnWizardNext, ... ; a
// template id answered by Next or Back names the page by its template, as the system asks.
#include "classlib/ui/CPropertySheet.h"

#include "classlib/core/CBitmap.h"
#include "classlib/ui/UiThread.h"
#include "classlib/win32/DialogWindow.h"
#include "classlib/winsys/SystemHandles.h"

struct CPropertySheet::Native {
    std::vector<const void*> templates;  // each page's, in page order
    std::string shownCaption;            // the caption the system gave every page
};

CPropertySheet::Native* CPropertySheet::NewNative() { return new Native; }

void CPropertySheet::NativeDelete::operator()(Native* native) const { delete native; }

namespace {

std::vector<unsigned char> bitmapFile(HBITMAP bitmap) { return bitmap ? bitmap->bytes : std::vector<unsigned char>(); }

}  // namespace

// The sheet's window joins the table as soon as the system made it, before its pages,
// and the sheet's own OnInitDialog runs then, as before the first page is shown elsewhere.
class SheetWindow {
public:
    static void Created(sysui::Handle window, std::intptr_t context) {
        auto* sheet = reinterpret_cast<CPropertySheet*>(context);
        SystemHandles::Attach(sheet, window, false);
        sheet->OnInitDialog();
    }

    // A page's answer to a notification, or false when it is not one of the sheet's.
    static bool Notice(CPropertyPage& page, std::intptr_t lParam, LRESULT& answer) {
        CPropertySheet* sheet = page.sheet_;
        if (!sheet) return false;
        switch (sysui::PageNoticeOf(lParam)) {
        case sysui::eSetActive:
            sheet->active_ = sheet->GetPageIndex(&page);
            answer = page.OnSetActive() ? 0 : -1;
            return true;
        case sysui::eKillActive: answer = page.OnKillActive() ? FALSE : TRUE; return true;
        case sysui::eWizardNext: answer = target(*sheet, page.OnWizardNext()); return true;
        case sysui::eWizardBack: answer = target(*sheet, page.OnWizardBack()); return true;
        case sysui::eWizardFinish:
            if (!sheet->ending_ && !page.OnWizardFinish()) {
                answer = TRUE;
                return true;
            }
            if (!sheet->ending_) sheet->result_ = sheet->IsWizard() ? ID_WIZFINISH : IDOK;
            sheet->ending_ = true;
            answer = FALSE;
            return true;
        case sysui::eQueryCancel:
            if (!sheet->ending_ && !page.OnQueryCancel()) {
                answer = TRUE;
                return true;
            }
            if (!sheet->ending_) sheet->result_ = IDCANCEL;
            sheet->ending_ = true;
            answer = FALSE;
            return true;
        case sysui::eReset:
            page.OnReset();
            answer = 0;
            return true;
        default: return false;
        }
    }

    static std::intptr_t PageProcedure(sysui::Handle window, unsigned message, std::uintptr_t wParam,
                                       std::intptr_t lParam) {
        if (message == WM_INITDIALOG) {
            auto* page = reinterpret_cast<CPropertyPage*>(lParam);
            return DialogWindow::Start(*page, window, false);
        }
        if (message == WM_NOTIFY)
            if (auto* page = dynamic_cast<CPropertyPage*>(SystemHandles::Target(window))) {
                LRESULT answer = 0;
                if (Notice(*page, lParam, answer)) {
                    sysui::SetDialogResult(window, answer);
                    return TRUE;
                }
            }
        return DialogWindow::Procedure(window, message, wParam, lParam);
    }

    static void KeepCaption(CPropertySheet& sheet) {
        static bool keeping = false;  // the text put back comes through here too
        if (keeping || !sheet.m_hWnd || sheet.caption_.Str() == sheet.native_->shownCaption) return;
        if (sysui::Text(sheet.m_hWnd) == sheet.caption_.Str()) return;
        keeping = true;
        sysui::SetText(sheet.m_hWnd, sheet.caption_.Str());
        keeping = false;
    }

private:
    // 0 and -1 as they are; a template id as the page's template, which the system names it by.
    static LRESULT target(CPropertySheet& sheet, LRESULT answer) {
        if (answer == 0 || answer == -1) return answer;
        const int index = sheet.indexOfTemplate(answer);
        return index < 0 ? -1 : reinterpret_cast<LRESULT>(sheet.native_->templates[static_cast<std::size_t>(index)]);
    }
};

void CPropertySheet::SetFinishText(LPCTSTR text) {
    finishText_ = text ? text : "";
    if (m_hWnd) sysui::SetFinishText(m_hWnd, finishText_.Str());
}

void CPropertySheet::SetTitle(LPCTSTR title) {
    caption_ = title ? title : "";
    if (m_hWnd) sysui::SetText(m_hWnd, caption_.Str());
}

namespace {

// A wizard sheet shows each page's title, fixed when the sheet was made: after the system
// set the sheet's text, a caption the sheet was given since is put back.
void keepSheetCaption(CWnd* window) {
    if (auto* sheet = dynamic_cast<CPropertySheet*>(window)) SheetWindow::KeepCaption(*sheet);
}

}  // namespace

std::intptr_t CPropertySheet::DoModal() {
    if (m_hWnd || pages_.empty()) return -1;
    UiThread::Init();
    sysui::Sheet sheet;
    sheet.owner = parent_ ? parent_->m_hWnd : HWND();
    sheet.caption = caption_.Str();
    native_->shownCaption = sheet.caption;
    SetTextSetHook(&keepSheetCaption);
    sheet.startPage = static_cast<unsigned>(std::min<std::size_t>(m_psh.nStartPage, pages_.size() - 1));
    sheet.wizard97 = (m_psh.dwFlags & PSH_WIZARD97) != 0;
    if (m_psh.dwFlags & PSH_HEADER) sheet.header = bitmapFile(m_psh.hbmHeader);
    if (m_psh.dwFlags & PSH_WATERMARK) sheet.watermark = bitmapFile(m_psh.hbmWatermark);
    sheet.created = &SheetWindow::Created;
    sheet.context = reinterpret_cast<std::intptr_t>(this);
    native_->templates.clear();
    for (CPropertyPage* page : pages_) {
        sysui::SheetPage system;
        system.dialogTemplate = DialogWindow::FindTemplate(page->TemplateId(), system.module);
        if (!system.dialogTemplate) return -1;
        system.parameter = reinterpret_cast<std::intptr_t>(page);
        system.hideHeader = (page->m_psp.dwFlags & PSP_HIDEHEADER) != 0;
        system.headerTitle = page->HeaderTitle().Str();
        system.headerSubTitle = page->HeaderSubTitle().Str();
        native_->templates.push_back(system.dialogTemplate);
        sheet.pages.push_back(system);
    }
    ending_ = false;
    result_ = IDCANCEL;
    inModalLoop_ = true;
    sysui::RunSheet(sheet, &SheetWindow::PageProcedure);
    inModalLoop_ = false;
    ReleaseHandle();
    active_ = -1;
    return result_;
}

// Ends the sheet with result: the system's sheet closes on its Cancel, which the pages
// then let pass without asking.
void CPropertySheet::EndDialog(int result) {
    result_ = result;
    ending_ = true;
    if (m_hWnd) sysui::Post(m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

bool CPropertySheet::activate(int index, int) {
    return m_hWnd && sysui::Send(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
}

LRESULT CPropertySheet::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PSM_SETWIZBUTTONS) buttons_ = static_cast<DWORD>(lParam);
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CPropertySheet::DestroyNative() { active_ = -1; }
