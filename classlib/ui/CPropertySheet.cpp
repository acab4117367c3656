#include "classlib/ui/CPropertySheet.h"

#include "classlib/core/CBitmap.h"
#include "classlib/core/ResourceChain.h"
#include "classlib/ui/DialogFont.h"
#include "classlib/ui/FocusReturn.h"
#include "classlib/ui/QtControls.h"
#include "classlib/ui/QtText.h"
#include "classlib/ui/UiThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

// The sheet's window: Escape and the close box are the Cancel button, Enter is Next
// (or Finish when it shows).
class SheetWidget : public QDialog {
public:
    explicit SheetWidget(CPropertySheet* owner) : owner_(owner) {}
    void allowClose() { closing_ = true; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            owner_->cancel();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            owner_->press((owner_->buttons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) ? PSBTN_FINISH : PSBTN_NEXT);
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void reject() override { owner_->cancel(); }
    void closeEvent(QCloseEvent* event) override {
        if (closing_) {
            event->accept();
            return;
        }
        event->ignore();
        owner_->cancel();
    }

private:
    CPropertySheet* owner_;
    bool closing_ = false;
};

namespace {

QPixmap pixmapOf(HBITMAP bitmap) {
    QPixmap pixmap;
    if (bitmap) pixmap.loadFromData(bitmap->bytes.data(), static_cast<uint>(bitmap->bytes.size()), "BMP");
    return pixmap;
}

bool hidesHeader(const CPropertyPage* page) { return (page->m_psp.dwFlags & PSP_HIDEHEADER) != 0; }

struct SheetButton {
    int id;
    const char* text;
};
// French captions of the wizard's buttons, in their order on the bottom line.
const SheetButton sheetButtons[] = {{ID_WIZBACK,
                                     "< &Pr\xC3\xA9"
                                     "c\xC3\xA9"
                                     "dent"},
                                    {ID_WIZNEXT, "&Suivant >"},
                                    {ID_WIZFINISH, "Terminer"},
                                    {IDCANCEL, "Annuler"}};

}  // namespace

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : parent_(parent) {
    AfxLoadString(captionId, caption_);
    m_psh.dwSize = sizeof(PROPSHEETHEADER);
    m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : caption_(caption ? caption : ""), parent_(parent) {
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
    for (CPropertyPage* page : pages_) page->sheet_ = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page) return;
    page->sheet_ = this;
    pages_.push_back(page);
    containers_.push_back(nullptr);
}

void CPropertySheet::forgetPage(CPropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0) return;
    pages_.erase(pages_.begin() + index);
    containers_.erase(containers_.begin() + index);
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
    containers_.erase(containers_.begin() + index);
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

void CPropertySheet::SetFinishText(LPCTSTR text) {
    finishText_ = text ? text : "";
    if (CWnd* finish = GetDlgItem(ID_WIZFINISH)) finish->SetWindowText(finishText_);
}

void CPropertySheet::SetTitle(LPCTSTR title) {
    caption_ = title ? title : "";
    if (dialog_) dialog_->setWindowTitle(QtFromCp1252(caption_));
}

int CPropertySheet::indexOfTemplate(LRESULT templateId) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (static_cast<LRESULT>(pages_[static_cast<std::size_t>(i)]->TemplateId()) == templateId) return i;
    return -1;
}

// The window: the header band, the pages' place and the bottom line with the buttons,
// sized for the largest pages (exterior pages use the header's height too).
void CPropertySheet::build() {
    auto* dialog = new SheetWidget(this);
    dialog_ = dialog;
    dialog->setWindowTitle(QtFromCp1252(caption_));
    const DialogTemplate* first = nullptr;
    int interior = 0, exterior = 0;
    for (CPropertyPage* page : pages_) {
        const DialogTemplate* t = AfxFindDialogTemplate(page->TemplateId());
        if (!t) continue;
        if (!first) first = t;
        const DialogFont font(*t);
        pageWidth_ = std::max(pageWidth_, font.X(t->cx));
        (hidesHeader(page) ? exterior : interior) = std::max(hidesHeader(page) ? exterior : interior, font.Y(t->cy));
    }
    const DialogFont font = first ? DialogFont(*first) : DialogFont("MS Sans Serif", 8);
    dialog->setFont(font.Font());
    const bool wizard97 = (m_psh.dwFlags & PSH_WIZARD97) != 0;
    headerHeight_ = wizard97 ? (exterior > interior ? exterior - interior : font.Y(40)) : 0;
    const int bodyHeight = std::max(exterior, interior + headerHeight_);
    interiorTop_ = headerHeight_;

    body_ = new QWidget(dialog);
    body_->setGeometry(0, 0, pageWidth_, bodyHeight);
    header_ = new QWidget(body_);
    header_->setGeometry(0, 0, pageWidth_, headerHeight_);
    header_->setAutoFillBackground(true);
    QPalette white = header_->palette();
    white.setColor(QPalette::Window, Qt::white);
    header_->setPalette(white);
    QFont bold = font.Font();
    bold.setBold(true);
    headerTitle_ = new QLabel(header_);
    headerTitle_->setTextFormat(Qt::PlainText);
    headerTitle_->setFont(bold);
    headerTitle_->setGeometry(font.X(15), font.Y(8), pageWidth_ - font.X(80), font.Y(10));
    headerSubTitle_ = new QLabel(header_);
    headerSubTitle_->setTextFormat(Qt::PlainText);
    headerSubTitle_->setGeometry(font.X(30), font.Y(20), pageWidth_ - font.X(95), font.Y(16));
    headerSubTitle_->setWordWrap(true);
    headerBitmap_ = new QLabel(header_);
    const QPixmap headerPicture = pixmapOf(m_psh.hbmHeader);
    headerBitmap_->setPixmap(headerPicture);
    headerBitmap_->setGeometry(pageWidth_ - headerPicture.width() - font.X(6),
                               (headerHeight_ - headerPicture.height()) / 2, headerPicture.width(),
                               headerPicture.height());
    auto* headerLine = new QFrame(header_);
    headerLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    headerLine->setGeometry(0, headerHeight_ - 2, pageWidth_, 2);

    auto* bottomLine = new QFrame(dialog);
    bottomLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bottomLine->setGeometry(0, bodyHeight, pageWidth_, 2);
    const int rowTop = bodyHeight + font.Y(7);
    // Buttons 50 x 14 units from the right: Cancel, then Next and Finish at one place, then Back.
    const int width = 50, gap = 7;
    const int right = pageWidth_ * 4 / font.BaseX() - gap;
    const int positions[] = {right - 3 * width - gap, right - 2 * width - gap, right - 2 * width - gap, right - width};
    for (std::size_t i = 0; i < 4; ++i) {
        DialogControl control;
        control.className = "Button";
        control.text = sheetButtons[i].text;
        control.id = sheetButtons[i].id;
        control.x = positions[i];
        control.y = 0;
        control.cx = width;
        control.cy = 14;
        control.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        buttonWindows_.push_back(CreateQtControl(control, this, dialog, font));
        if (QWidget* widget = UiThread::Widget(buttonWindows_.back()->m_hWnd)) widget->move(widget->x(), rowTop);
    }
    if (!finishText_.IsEmpty()) buttonWindows_[2]->SetWindowText(finishText_);
    dialog->setFixedSize(pageWidth_, rowTop + font.Y(14) + font.Y(7));
    applyButtons();
}

std::intptr_t CPropertySheet::DoModal() {
    if (m_hWnd || pages_.empty()) return -1;
    UiThread::Init();
    const FocusReturn focusReturn;
    RegisterHandle(parent_, 0);
    build();
    UiThread::SetWidget(m_hWnd, dialog_);
    ending_ = false;
    result_ = IDCANCEL;
    OnInitDialog();
    if (!activate(static_cast<int>(std::min<std::size_t>(m_psh.nStartPage, pages_.size() - 1)), +1)) {
        DestroyWindow();
        return -1;
    }
    static_cast<QDialog*>(dialog_.data())->setModal(true);
    CDialog::NotifyShown(this);
    if (!ending_) {
        inModalLoop_ = true;
        static_cast<QDialog*>(dialog_.data())->exec();
        inModalLoop_ = false;
    }
    const int result = result_;
    DestroyWindow();
    return result;
}

void CPropertySheet::EndDialog(int result) {
    result_ = result;
    ending_ = true;
    if (auto* dialog = dynamic_cast<SheetWidget*>(dialog_.data())) {
        dialog->allowClose();
        if (inModalLoop_) dialog->done(result);
    }
}

// Shows page index (created at its first showing); a page whose OnSetActive refuses
// is passed over in the direction of the move.
bool CPropertySheet::activate(int index, int direction) {
    while (index >= 0 && index < GetPageCount()) {
        CPropertyPage* page = pages_[static_cast<std::size_t>(index)];
        QWidget*& container = containers_[static_cast<std::size_t>(index)];
        if (!page->m_hWnd) {
            container = new QWidget(body_);
            if (!page->CreatePage(this, container)) {
                delete container;
                container = nullptr;
                return false;
            }
            if (hidesHeader(page)) {
                container->setAutoFillBackground(true);
                QPalette white = container->palette();
                white.setColor(QPalette::Window, Qt::white);
                container->setPalette(white);
                if ((m_psh.dwFlags & PSH_WATERMARK) && m_psh.hbmWatermark) {
                    auto* mark = new QLabel(container);
                    const QPixmap picture = pixmapOf(m_psh.hbmWatermark);
                    mark->setPixmap(picture);
                    mark->setGeometry(0, 0, picture.width(), picture.height());
                    mark->lower();
                    watermark_ = mark;
                }
            }
            container->move(0, hidesHeader(page) ? 0 : interiorTop_);
        }
        const int previous = active_;
        if (previous >= 0 && previous != index && containers_[static_cast<std::size_t>(previous)])
            containers_[static_cast<std::size_t>(previous)]->hide();
        active_ = index;
        container->show();
        showChrome();
        if (page->OnSetActive()) {
            focusFirstControl(container);
            return true;
        }
        if (direction == 0) return true;
        container->hide();
        index += direction;
    }
    return false;
}

// The keyboard goes to the page's first control that takes it by Tab, as the system's
// sheet does when it shows a page (Entrée still presses the default button); a page
// without one gives it to Next, else to Finish.
void CPropertySheet::focusFirstControl(QWidget* container) {
    for (QWidget* child : container->findChildren<QWidget*>()) {
        if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    for (const int id : {ID_WIZNEXT, ID_WIZFINISH}) {
        for (const auto& button : buttonWindows_) {
            QWidget* push = UiThread::Widget(button->m_hWnd);
            if (push && push->property("zavControlId").toInt() == id && push->isVisible() && push->isEnabled()) {
                push->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }
}

void CPropertySheet::showChrome() {
    CPropertyPage* page = GetActivePage();
    if (!page || !header_) return;
    const bool wizard97 = (m_psh.dwFlags & PSH_WIZARD97) != 0;
    header_->setVisible(wizard97 && !hidesHeader(page));
    headerTitle_->setText(QtFromCp1252(page->HeaderTitle()));
    headerSubTitle_->setText(QtFromCp1252(page->HeaderSubTitle()));
}

void CPropertySheet::applyButtons() {
    if (buttonWindows_.size() < 4) return;
    const bool finish = (buttons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    buttonWindows_[0]->EnableWindow((buttons_ & PSWIZB_BACK) != 0);
    buttonWindows_[1]->ShowWindow(finish ? SW_HIDE : SW_SHOW);
    buttonWindows_[1]->EnableWindow((buttons_ & PSWIZB_NEXT) != 0);
    buttonWindows_[2]->ShowWindow(finish ? SW_SHOW : SW_HIDE);
    buttonWindows_[2]->EnableWindow((buttons_ & PSWIZB_FINISH) != 0);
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
    const int target = answer == 0 ? active_ + 1 : indexOfTemplate(answer);
    if (target < 0 || target >= GetPageCount()) return;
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
    if (!page->OnKillActive()) return;
    activate(target, -1);
}

void CPropertySheet::finish() {
    CPropertyPage* page = GetActivePage();
    if (!page || ending_) return;
    if (!page->OnWizardFinish()) return;
    EndDialog(IsWizard() ? ID_WIZFINISH : IDOK);
}

void CPropertySheet::cancel() {
    CPropertyPage* page = GetActivePage();
    if (ending_) return;
    if (page && !page->OnQueryCancel()) return;
    if (page) page->OnReset();
    EndDialog(IDCANCEL);
}

LRESULT CPropertySheet::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PSM_SETWIZBUTTONS:
        buttons_ = static_cast<DWORD>(lParam);
        applyButtons();
        return 0;
    case PSM_PRESSBUTTON: press(static_cast<int>(wParam)); return 0;
    case PSM_SETCURSEL: {
        int index = static_cast<int>(static_cast<long>(wParam));
        if (lParam) index = GetPageIndex(reinterpret_cast<CPropertyPage*>(lParam));
        return activate(index, 0) ? TRUE : FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ID_WIZBACK: back(); return 0;
        case ID_WIZNEXT: next(); return 0;
        case ID_WIZFINISH: finish(); return 0;
        case IDCANCEL: cancel(); return 0;
        default: return 0;
        }
    case WM_SETTEXT: SetTitle(reinterpret_cast<LPCTSTR>(lParam)); return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return AnswerTextRequest(caption_.Str(), message, wParam, lParam);
    default: {
        LRESULT result = 0;
        if (HandleWidgetMessage(dialog_, WS_POPUP | WS_CAPTION, message, wParam, lParam, result)) return result;
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
    }
}

void CPropertySheet::DestroyNative() {
    for (CPropertyPage* page : pages_)
        if (page->m_hWnd) page->DestroyWindow();
    std::fill(containers_.begin(), containers_.end(), nullptr);
    buttonWindows_.clear();
    UiThread::SetWidget(m_hWnd, nullptr);
    active_ = -1;
    header_ = nullptr;
    body_ = nullptr;
    watermark_ = nullptr;
    if (QWidget* dialog = dialog_.data()) {
        dialog_ = nullptr;
        dialog->hide();
        if (inModalLoop_)
            dialog->deleteLater();
        else
            delete dialog;
    }
}
