/*
 * Runs a wizard-style property sheet in a single Qt window. DoModal registers the handle, builds
 * the window, activates the start page, runs the loop and destroys everything. A page's widgets
 * are made the first time activate reaches it, then hidden and shown again as the user moves. The
 * buttons come back as WM_COMMAND messages that DefWindowProc sends to back, next, finish or
 * cancel. Two shared values drive the display: buttons_ through applyButtons, and the active page
 * through showChrome.
 */
#include "classlib/ui/CPropertySheet.h"

#include "classlib/core/CBitmap.h"
#include "classlib/core/ResourceChain.h"
#include "classlib/qt/DialogFont.h"
#include "classlib/qt/DialogWindow.h"
#include "classlib/qt/FocusReturn.h"
#include "classlib/qt/QtControls.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/ui/UiThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <map>

// The sheet's window: Escape and the close box are the Cancel button, Enter is Next
// (or Finish when it shows).
class SheetWindow : public QDialog {
public:
    explicit SheetWindow(CPropertySheet* owner) : owner_(owner) {}
    // EndDialog sets this before done(); until then a close event is refused and handled as
    // Cancel.
    void allowClose() { closing_ = true; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            owner_->cancel();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A disabled Finish counts too, because it also takes the place of Next, which is
            // hidden then.
            owner_->press((owner_->buttons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) ? PSBTN_FINISH : PSBTN_NEXT);
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // Replaces QDialog's version, which would end exec() without asking cancel().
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

// No bitmap, or bytes that do not decode, gives a null pixmap of size 0 x 0, so the labels sized
// from it take no room.
QPixmap pixmapOf(HBITMAP bitmap) {
    QPixmap pixmap;
    if (bitmap) pixmap.loadFromData(bitmap->bytes.data(), static_cast<uint>(bitmap->bytes.size()), "BMP");
    return pixmap;
}

bool hidesHeader(const CPropertyPage* page) { return (page->m_psp.dwFlags & PSP_HIDEHEADER) != 0; }

// The keyboard goes to the page's first control that takes it by Tab, as the system's
// sheet does when it shows a page (Entrée still presses the default button); a page
// without one gives it to Next, else to Finish.
void focusFirstControl(QWidget* container, const std::vector<std::unique_ptr<CWnd>>& buttons) {
    for (QWidget* child : container->findChildren<QWidget*>()) {
        if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    for (const int id : {ID_WIZNEXT, ID_WIZFINISH}) {
        for (const auto& button : buttons) {
            QWidget* push = QtWidget(button->m_hWnd);
            // The widget's own property tells which button it is. Next and Finish share one place,
            // and the visibility test picks the one that is showing.
            if (push && push->property("zavControlId").toInt() == id && push->isVisible() && push->isEnabled()) {
                push->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }
}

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

struct CPropertySheet::Native {
    QPointer<QWidget> dialog;
    // This and the other raw pointers below are owned by Qt as descendants of the dialog; they
    // dangle once it is deleted, so DestroyNative resets those that are tested or reused.
    QWidget* body = nullptr;
    QWidget* header = nullptr;
    QLabel* headerTitle = nullptr;
    QLabel* headerSubTitle = nullptr;
    QLabel* headerBitmap = nullptr;
    QLabel* watermark = nullptr;
    // Kept in the order of sheetButtons: 0 Back, 1 Next, 2 Finish, 3 Cancel. build and
    // applyButtons use these positions directly.
    std::vector<std::unique_ptr<CWnd>> buttonWindows;
    // Each page's place in the body, made at its first showing (gone with its window).
    std::map<const CPropertyPage*, QPointer<QWidget>> containers;
    int headerHeight = 0;
    int pageWidth = 0;
    // Top of the interior pages inside the body, in pixels, just under the header; exterior pages
    // start at 0.
    int interiorTop = 0;
};

CPropertySheet::Native* CPropertySheet::NewNative() { return new Native; }

void CPropertySheet::NativeDelete::operator()(Native* native) const { delete native; }

void CPropertySheet::SetFinishText(LPCTSTR text) {
    // Stored as well as shown, because the sheet may not be built yet; build applies the stored
    // text to the Finish button later.
    finishText_ = text ? text : "";
    if (CWnd* finish = GetDlgItem(ID_WIZFINISH)) finish->SetWindowText(finishText_);
}

void CPropertySheet::SetTitle(LPCTSTR title) {
    caption_ = title ? title : "";
    if (native_->dialog) native_->dialog->setWindowTitle(QtFromCp1252(caption_));
}

// The window: the header band, the pages' place and the bottom line with the buttons,
// sized for the largest pages (exterior pages use the header's height too).
void CPropertySheet::build() {
    auto* dialog = new SheetWindow(this);
    native_->dialog = dialog;
    dialog->setWindowTitle(QtFromCp1252(caption_));
    const DialogTemplate* first = nullptr;
    int interior = 0, exterior = 0;
    // Each page is measured in its own template's font. A page whose template is not found adds
    // nothing to the size, and the first template found gives the font of the header and buttons.
    for (CPropertyPage* page : pages_) {
        const DialogTemplate* t = AfxFindDialogTemplate(page->TemplateId());
        if (!t) continue;
        if (!first) first = t;
        const DialogFont font(*t);
        native_->pageWidth = std::max(native_->pageWidth, font.X(t->cx));
        (hidesHeader(page) ? exterior : interior) = std::max(hidesHeader(page) ? exterior : interior, font.Y(t->cy));
    }
    const DialogFont font = first ? DialogFont(*first) : DialogFont("MS Sans Serif", 8);
    dialog->setFont(font.Font());
    const bool wizard97 = (m_psh.dwFlags & PSH_WIZARD97) != 0;
    // The header takes the height by which exterior pages exceed interior ones, or 40 units when
    // they do not. With interior 200 and exterior 260 pixels the header is 60 and the body 260;
    // with exterior 180 and a 65 pixel header the body is 265. Other sheets have no header.
    native_->headerHeight = wizard97 ? (exterior > interior ? exterior - interior : font.Y(40)) : 0;
    const int bodyHeight = std::max(exterior, interior + native_->headerHeight);
    native_->interiorTop = native_->headerHeight;

    native_->body = new QWidget(dialog);
    native_->body->setGeometry(0, 0, native_->pageWidth, bodyHeight);
    native_->header = new QWidget(native_->body);
    native_->header->setGeometry(0, 0, native_->pageWidth, native_->headerHeight);
    // A child widget does not paint its own background by default, so the white palette would not
    // show without this.
    native_->header->setAutoFillBackground(true);
    QPalette white = native_->header->palette();
    white.setColor(QPalette::Window, Qt::white);
    native_->header->setPalette(white);
    QFont bold = font.Font();
    bold.setBold(true);
    native_->headerTitle = new QLabel(native_->header);
    native_->headerTitle->setTextFormat(Qt::PlainText);
    native_->headerTitle->setFont(bold);
    native_->headerTitle->setGeometry(font.X(15), font.Y(8), native_->pageWidth - font.X(80), font.Y(10));
    native_->headerSubTitle = new QLabel(native_->header);
    native_->headerSubTitle->setTextFormat(Qt::PlainText);
    native_->headerSubTitle->setGeometry(font.X(30), font.Y(20), native_->pageWidth - font.X(95), font.Y(16));
    native_->headerSubTitle->setWordWrap(true);
    native_->headerBitmap = new QLabel(native_->header);
    const QPixmap headerPicture = pixmapOf(m_psh.hbmHeader);
    native_->headerBitmap->setPixmap(headerPicture);
    // Set against the right edge with a margin of 6 units, and centred in the header's height.
    native_->headerBitmap->setGeometry(native_->pageWidth - headerPicture.width() - font.X(6),
                                       (native_->headerHeight - headerPicture.height()) / 2, headerPicture.width(),
                                       headerPicture.height());
    auto* headerLine = new QFrame(native_->header);
    headerLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    headerLine->setGeometry(0, native_->headerHeight - 2, native_->pageWidth, 2);

    auto* bottomLine = new QFrame(dialog);
    bottomLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bottomLine->setGeometry(0, bodyHeight, native_->pageWidth, 2);
    const int rowTop = bodyHeight + font.Y(7);
    // Buttons 50 x 14 units from the right: Cancel, then Next and Finish at one place, then Back.
    const int width = 50, gap = 7;
    // Back to dialog units, a horizontal unit being a quarter of BaseX. With 480 pixels and a
    // BaseX of 6 the page is 320 units wide and right is 313: Cancel starts at 263, Next and
    // Finish at 206, and Back at 156, touching Next.
    const int right = native_->pageWidth * 4 / font.BaseX() - gap;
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
        native_->buttonWindows.push_back(CreateQtControl(control, this, dialog, font));
        // rowTop is in pixels while the control's y is in dialog units, so the button is created
        // at 0 and then moved down.
        if (QWidget* widget = QtWidget(native_->buttonWindows.back()->m_hWnd)) widget->move(widget->x(), rowTop);
    }
    if (!finishText_.IsEmpty()) native_->buttonWindows[2]->SetWindowText(finishText_);
    dialog->setFixedSize(native_->pageWidth, rowTop + font.Y(14) + font.Y(7));
    // buttons_ may have been set before the buttons existed, so its state is applied now.
    applyButtons();
}

std::intptr_t CPropertySheet::DoModal() {
    // Refuses a sheet that already has a window, and one without pages, for which the start index
    // below could not be computed.
    if (m_hWnd || pages_.empty()) return -1;
    UiThread::Init();
    const FocusReturn focusReturn;
    // The handle comes before build, which creates the buttons as children of this window; the
    // widget can be attached only afterwards, once build has made it.
    RegisterHandle(parent_, 0);
    build();
    QtSetWidget(m_hWnd, native_->dialog);
    ending_ = false;
    result_ = IDCANCEL;
    OnInitDialog();
    // The start page is limited to the last one: 9 with 3 pages becomes 2. With +1, a start page
    // that refuses to be shown passes the turn to the next.
    if (!activate(static_cast<int>(std::min<std::size_t>(m_psh.nStartPage, pages_.size() - 1)), +1)) {
        DestroyWindow();
        return -1;
    }
    static_cast<QDialog*>(native_->dialog.data())->setModal(true);
    CDialog::NotifyShown(this);
    // OnInitDialog, a page's OnSetActive or the notification may already have ended the sheet;
    // done() was not called then, so the loop must not start.
    if (!ending_) {
        inModalLoop_ = true;
        static_cast<QDialog*>(native_->dialog.data())->exec();
        inModalLoop_ = false;
    }
    const int result = result_;
    DestroyWindow();
    return result;
}

// Outside the loop the flag is enough, since DoModal tests it before exec(). The window itself is
// destroyed by DoModal after the loop.
void CPropertySheet::EndDialog(int result) {
    result_ = result;
    ending_ = true;
    if (auto* dialog = dynamic_cast<SheetWindow*>(native_->dialog.data())) {
        dialog->allowClose();
        if (inModalLoop_) dialog->done(result);
    }
}

// Shows the page at index. When its OnSetActive refuses, the search goes on by direction: from 1
// with +1, a refusal by page 1 tries page 2. It returns false when the index leaves the range or a
// page cannot be built.
bool CPropertySheet::activate(int index, int direction) {
    while (index >= 0 && index < GetPageCount()) {
        CPropertyPage* page = pages_[static_cast<std::size_t>(index)];
        // The first access adds an empty entry that is filled below. The reference stays valid
        // while other pages are added, because std::map does not move its elements.
        QPointer<QWidget>& container = native_->containers[page];
        if (!page->m_hWnd) {
            container = new QWidget(native_->body);
            if (!DialogWindow::Build(*page, container, this)) {
                delete container.data();
                return false;
            }
            // Runs once per page window, at its first showing, so going back and forth keeps what
            // the user entered.
            page->OnInitDialog();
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
                    // The picture is made after the page's controls and would otherwise lie over
                    // them.
                    mark->lower();
                    native_->watermark = mark;
                }
            }
            container->move(0, hidesHeader(page) ? 0 : native_->interiorTop);
        }
        const int previous = active_;
        if (previous >= 0 && previous != index)
            if (QWidget* shown = native_->containers[GetPage(previous)]) shown->hide();
        // Set before showChrome, which reads the titles of the active page, and before
        // OnSetActive, where the page may change the buttons.
        active_ = index;
        // Shown before the search for focus, which passes over hidden controls.
        container->show();
        showChrome();
        if (page->OnSetActive()) {
            focusFirstControl(container, native_->buttonWindows);
            return true;
        }
        // A direct jump has no direction to search in, so the page stays shown even though it
        // refused.
        if (direction == 0) return true;
        container->hide();
        index += direction;
    }
    return false;
}

// Does nothing before build or after DestroyNative, when there is no header. Exterior pages hide
// the band because they cover its place from the top of the body.
void CPropertySheet::showChrome() {
    CPropertyPage* page = GetActivePage();
    if (!page || !native_->header) return;
    const bool wizard97 = (m_psh.dwFlags & PSH_WIZARD97) != 0;
    native_->header->setVisible(wizard97 && !hidesHeader(page));
    native_->headerTitle->setText(QtFromCp1252(page->HeaderTitle()));
    native_->headerSubTitle->setText(QtFromCp1252(page->HeaderSubTitle()));
}

void CPropertySheet::applyButtons() {
    // Before build there is nothing to update; the state waits in buttons_ and build applies it at
    // its end.
    if (native_->buttonWindows.size() < 4) return;
    // Finish and Next occupy the same place, so one is shown exactly when the other is hidden.
    // PSWIZB_DISABLEDFINISH alone shows Finish greyed, as only PSWIZB_FINISH enables it.
    const bool finish = (buttons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    native_->buttonWindows[0]->EnableWindow((buttons_ & PSWIZB_BACK) != 0);
    native_->buttonWindows[1]->ShowWindow(finish ? SW_HIDE : SW_SHOW);
    native_->buttonWindows[1]->EnableWindow((buttons_ & PSWIZB_NEXT) != 0);
    native_->buttonWindows[2]->ShowWindow(finish ? SW_SHOW : SW_HIDE);
    native_->buttonWindows[2]->EnableWindow((buttons_ & PSWIZB_FINISH) != 0);
}

LRESULT CPropertySheet::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PSM_SETWIZBUTTONS:
        buttons_ = static_cast<DWORD>(lParam);
        applyButtons();
        return 0;
    case PSM_PRESSBUTTON: press(static_cast<int>(wParam)); return 0;
    case PSM_SETCURSEL: {
        // Narrowed to a signed value so that -1 stays negative and activate refuses it. A page
        // pointer in lParam takes precedence over the index.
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
        // Commands with other ids end here and do not reach the base class.
        default: return 0;
        }
    case WM_SETTEXT: SetTitle(reinterpret_cast<LPCTSTR>(lParam)); return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return AnswerTextRequest(caption_.Str(), message, wParam, lParam);
    default: {
        LRESULT result = 0;
        // A sheet has no template of its own to give a style, so a fixed one is passed.
        if (HandleWidgetMessage(native_->dialog, WS_POPUP | WS_CAPTION, message, wParam, lParam, result)) return result;
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
    }
}

// Pages are destroyed first and the button windows next, while the dialog that holds their widgets
// still exists. Clearing containers deletes no widget, since it holds only weak pointers.
void CPropertySheet::DestroyNative() {
    for (CPropertyPage* page : pages_)
        if (page->m_hWnd) page->DestroyWindow();
    native_->containers.clear();
    native_->buttonWindows.clear();
    QtSetWidget(m_hWnd, nullptr);
    // With no active page, a later activate has no previous page to hide.
    active_ = -1;
    native_->header = nullptr;
    native_->body = nullptr;
    native_->watermark = nullptr;
    if (QWidget* dialog = native_->dialog.data()) {
        native_->dialog = nullptr;
        dialog->hide();
        // Inside the loop exec() still uses the dialog, so its deletion is left to the event loop.
        if (inModalLoop_)
            dialog->deleteLater();
        else
            delete dialog;
    }
}
