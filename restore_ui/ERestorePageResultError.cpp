/*
 * Shows the result of a run as a two-column list, task and text, with a mark on each row. The
 * message, error source and mode must be set before activation, which rebuilds the list from them.
 * The restart button puts the engine back to idle and returns to the archive page.
 */
#include "restore_ui/ERestorePageResultError.h"

#include "restore/ERestoreEngine.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

namespace {
constexpr int kMarkSuccess = 1;   // images of bitmap 10701
constexpr int kMarkError = 2;
constexpr UINT kMarksBitmap = 10701;

// Sources that are failures: archive error, locked files, the restore's failure codes.
bool IsFailure(int source) { return source == 0 || source == 1 || source == 2 || source == 6; }
}  // namespace

BEGIN_MESSAGE_MAP(ERestorePageResultError, CPropertyPage)
    ON_BN_CLICKED(IDC_RECOMMENCER, OnRecommencer)
END_MESSAGE_MAP()

ERestorePageResultError::ERestorePageResultError()
    : CPropertyPage(IDD_SAVE_PAGE_ERROR, 0, IDS_HDR_ERRORS, IDS_SUB_ERRORS) {}

void ERestorePageResultError::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULT_LIST, resultList);
}

BOOL ERestorePageResultError::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_FINISH);
    resultList.SetExtendedStyle(resultList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The images are 16 pixels wide, and magenta is the colour drawn as transparent.
    marks.Create(kMarksBitmap, 16, 0, RGB(255, 0, 255));
    resultList.SetImageList(&marks, LVSIL_SMALL);
    resultList.InsertColumn(0, Chaine(static_cast<unsigned>(IDS_COL_TASK)), LVCFMT_LEFT, 120);
    resultList.InsertColumn(1, Chaine(static_cast<unsigned>(IDS_COL_RESULT)), LVCFMT_LEFT, 500);
    return TRUE;
}

BOOL ERestorePageResultError::OnSetActive() {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_FINISH);
    if (CWnd* text = GetDlgItem(IDC_TEXT_RESTORE_AGAIN)) text->ShowWindow(restoreMode ? SW_SHOW : SW_HIDE);
    if (CWnd* text = GetDlgItem(IDC_TEXT_SAVE_AGAIN)) text->ShowWindow(restoreMode ? SW_HIDE : SW_SHOW);
    // The page can be shown again after another run, so the old rows go first.
    resultList.DeleteAllItems();
    const Chaine task(static_cast<unsigned>(restoreMode ? IDS_TASK_RESTORE_ZIP : IDS_TASK_SAVE_ZIP));
    // Sources 0, 1, 2 and 6 list the stored message; with any other, such as 3, the message is
    // ignored and one success text is shown.
    if (IsFailure(errorSource))
        AddLines(task, kMarkError, message);
    else
        AddLines(task, kMarkSuccess, Chaine(static_cast<unsigned>(IDS_SUCCES)));
    return CPropertyPage::OnSetActive();
}

void ERestorePageResultError::AddLines(Chaine const& task, int mark, Chaine const& text) {
    const std::string all = text.Str();
    std::size_t start = 0;
    // The bound is inclusive, so an empty text still gives one empty row. A text ending in a
    // newline gives an empty last row: for "a\n" start becomes 2, equal to the size, and the loop
    // runs once more.
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        // A carriage return is dropped on either side of the line, so both "\r\n" and "\n\r"
        // breaks work.
        if (!line.empty() && line.front() == '\r') line.erase(0, 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const int row = resultList.InsertItem(resultList.GetItemCount(), Chaine(line), mark);
        resultList.SetItemText(row, 1, Chaine(line));
        // Replaces the line text given at insertion: column 0 ends up with the task, column 1 with
        // the line.
        resultList.SetItemText(row, 0, task);
        start = end + 1;
    }
}

void ERestorePageResultError::OnRecommencer() {
    auto* sheet = static_cast<EWizardRestore*>(GetParent());
    // Set before the page switch, so the archive page is activated with the engine already idle.
    sheet->Engine()->SetThreadState(ERestoreEngine::eThreadIdle);
    sheet->SetActivePage(EWizardRestore::eSrc);
}
