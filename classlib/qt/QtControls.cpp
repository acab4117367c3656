/*
 * Turns a control of a dialog template into a Qt widget and a window object that answers
 * Win32-style messages for it. CreateQtControl picks both by class name, then sets font, place and
 * state. A message that reaches DefWindowProc is tried as a text request, then by the control's
 * own handle(), then as a request common to all widgets. In the other direction, Qt signals become
 * WM_COMMAND or WM_NOTIFY messages to the owner. Texts change between CP1252 and QString at this
 * border, and widgets are held through QPointer because Qt may delete them first.
 */
#include "classlib/qt/QtControls.h"

#include "classlib/core/CButton.h"
#include "classlib/core/CCheckListBox.h"
#include "classlib/core/CComboBox.h"
#include "classlib/core/CEdit.h"
#include "classlib/core/CListCtrl.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/core/CStatic.h"
#include "classlib/core/ResourceChain.h"
#include "classlib/qt/ImageListImages.h"
#include "classlib/qt/PathText.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/QtTreeView.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/qt/WrappingItemDelegate.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/UiThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

// Returns false for a message it does not know and leaves result alone, so the caller can go on.
// With a null widget, changes are accepted without effect and the state queries answer 0.
bool HandleWidgetMessage(QWidget* widget, DWORD style, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
    // For QtControl this is the style from the template; a later WM_ENABLE or WM_SHOWWINDOW does
    // not alter its WS_DISABLED or WS_VISIBLE bits.
    case WM_ZAV_GETSTYLE: result = static_cast<LRESULT>(style); return true;
    case WM_ENABLE:
        if (widget) widget->setEnabled(wParam != 0);
        result = 0;
        return true;
    case WM_ZAV_ISENABLED: result = widget && widget->isEnabled(); return true;
    case WM_SHOWWINDOW:
        if (widget) widget->setVisible(wParam != 0);
        result = 0;
        return true;
    // Asks whether the control itself was hidden, not whether it is on screen: isVisible() would
    // answer false for every control of a dialog that is not open yet.
    case WM_ZAV_ISVISIBLE: result = widget && !widget->isHidden(); return true;
    case WM_ZAV_SETFOCUS:
        if (widget) widget->setFocus(Qt::OtherFocusReason);
        result = 0;
        return true;
    case WM_ZAV_HASFOCUS: result = widget && widget->hasFocus(); return true;
    default: return false;
    }
}

// Lengths are in bytes without the closing zero, while wParam is the buffer size with it. For
// "Durand", WM_GETTEXTLENGTH answers 6; WM_GETTEXT with wParam 4 writes "Dur" and a zero and
// answers 3.
LRESULT AnswerTextRequest(const std::string& text, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
    char* buffer = reinterpret_cast<char*>(lParam);
    // The zero size must be caught here, because wParam - 1 is unsigned and would wrap to a huge
    // number, so the whole text would be copied.
    if (!buffer || wParam == 0) return 0;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(wParam) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<LRESULT>(length);
}

namespace {

const char* textOf(LPARAM lParam) { return lParam ? reinterpret_cast<const char*>(lParam) : ""; }

// The part every control shares: its widget, its owner and id, the common requests.
template <class Base>
class QtControl : public Base {
public:
    // The owner is not owned and must outlive this object, since notify() calls it. The id and
    // style are copied, so the template need not stay.
    QtControl(QWidget* widget, CWnd* owner, const DialogControl& control)
        : widget_(widget), owner_(owner), id_(control.id), style_(control.style) {}
    // Cuts the link from handle to widget. The widget is not deleted here: it belongs to its Qt
    // parent.
    ~QtControl() override { QtSetWidget(this->m_hWnd, nullptr); }

    // Kept out of the constructor so that the object is complete before its handle can receive
    // messages. RegisterHandle comes first because QtSetWidget needs m_hWnd.
    void Register() {
        this->RegisterHandle(owner_, id_);
        QtSetWidget(this->m_hWnd, widget_);
    }

protected:
    // handle() is asked before the common requests, so a control can answer one of those in its
    // own way. Text messages do not get that far: a control changes them through text() and
    // setText(). A message nobody takes answers 0.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        if (message == WM_SETTEXT) {
            setText(QtFromCp1252(textOf(lParam)));
            return TRUE;
        }
        if (message == WM_GETTEXT || message == WM_GETTEXTLENGTH)
            return AnswerTextRequest(QtToCp1252(text()), message, wParam, lParam);
        if (handle(message, wParam, lParam, result)) return result;
        if (HandleWidgetMessage(widget_, style_, message, wParam, lParam, result)) return result;
        return 0;
    }
    virtual bool handle(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    virtual QString text() const { return QString(); }
    virtual void setText(const QString&) {}
    // SendMessage returns after the owner has handled the notification, so the owner's code runs
    // inside the Qt signal. The id is the low word and the code the high one: id 1001 with
    // EN_CHANGE gives wParam 0x030003E9.
    void notify(UINT code) {
        if (owner_ && owner_->m_hWnd)
            ::SendMessage(owner_->m_hWnd, WM_COMMAND, MAKEWPARAM(id_, code), static_cast<LPARAM>(this->m_hWnd));
    }

    QPointer<QWidget> widget_;
    CWnd* owner_;
    int id_;
    DWORD style_;
};

// A picture control's text is its resource number in decimal. Gives a null pixmap when no module
// has the resource or its bytes cannot be read as ICO or BMP.
QPixmap resourcePixmap(const std::string& idText, bool icon, QSize size) {
    const UINT id = static_cast<UINT>(std::strtoul(idText.c_str(), nullptr, 10));
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), icon ? RT_GROUP_ICON : RT_BITMAP);
    if (!module) return QPixmap();
    ResourceModule* resources = ResourceModule::FromInstance(module);
    const std::vector<unsigned char>* bytes = icon ? resources->FindIcon(id) : resources->FindBitmap(id);
    QPixmap pixmap;
    if (!bytes || !pixmap.loadFromData(bytes->data(), static_cast<uint>(bytes->size()), icon ? "ICO" : "BMP"))
        return QPixmap();
    // Icons are fitted to the control with their proportions kept; bitmaps stay at their own pixel
    // size.
    return icon && !size.isEmpty() ? pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation) : pixmap;
}

class StaticWnd : public QtControl<CStatic> {
public:
    StaticWnd(QLabel* label, CWnd* owner, const DialogControl& control)
        : QtControl(label, owner, control), label_(label), text_(QtFromUtf8(control.text)) {
        const DWORD type = control.style & SS_TYPEMASK;
        if (type == SS_ICON || type == SS_BITMAP) {
            label->setPixmap(resourcePixmap(control.text, type == SS_ICON, label->size()));
            // The text was the resource number, not a caption, so WM_GETTEXT must not give it
            // back. Returning here also avoids show(), whose setText() would replace the pixmap.
            text_.clear();
            return;
        }
        if (type == SS_ETCHEDHORZ) {
            label->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            text_.clear();
        }
        Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
        if (type == SS_CENTER) align = Qt::AlignTop | Qt::AlignHCenter;
        if (type == SS_RIGHT) align = Qt::AlignTop | Qt::AlignRight;
        label->setAlignment(align);
        label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
        if (control.style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        show();
    }

protected:
    // Gives back the text as the program set it, with its '&' and its Windows paths. The label's
    // own text has been changed for display and cannot serve for this.
    QString text() const override { return text_; }
    void setText(const QString& text) override {
        text_ = text;
        show();
    }
    // A null bitmap clears the picture. The BMP bytes are decoded into a pixmap at once, so the
    // label does not depend on the bitmap afterwards. The answer is 0 and not the former image.
    bool handle(UINT message, WPARAM, LPARAM lParam, LRESULT& result) override {
        if (message != STM_SETIMAGE || !label_) return false;
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(lParam);
        QPixmap pixmap;
        if (bitmap) pixmap.loadFromData(bitmap->bytes.data(), static_cast<uint>(bitmap->bytes.size()), "BMP");
        label_->setPixmap(pixmap);
        result = 0;
        return true;
    }

private:
    void show() {
        if (!label_) return;
        // A plain QLabel would draw the '&' of a shortcut, so it is taken out unless SS_NOPREFIX
        // says that '&' is an ordinary character. text_ itself stays untouched.
        label_->setText(PathText::ShownText((style_ & SS_NOPREFIX) ? text_ : QtWithoutMnemonics(text_)));
    }
    QPointer<QLabel> label_;
    QString text_;
};

class ButtonWnd : public QtControl<CButton> {
public:
    // Exactly one of button and group is given. A group box has a title but sends no click and
    // answers no BM_ request. The cast gives both branches of the choice one type.
    ButtonWnd(QAbstractButton* button, QGroupBox* group, CWnd* owner, const DialogControl& control)
        : QtControl(button ? static_cast<QWidget*>(button) : group, owner, control), button_(button), group_(group) {
        // clicked, unlike toggled, is not raised by setChecked(), so BM_SETCHECK sends no
        // notification while BM_CLICK and the user's click do.
        if (button_) QObject::connect(button_, &QAbstractButton::clicked, [this] { notify(BN_CLICKED); });
    }

protected:
    QString text() const override {
        if (button_) return button_->text();
        return group_ ? group_->title() : QString();
    }
    void setText(const QString& text) override {
        if (button_) button_->setText(text);
        if (group_) group_->setTitle(text);
    }
    bool handle(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (!button_) return false;
        switch (message) {
        case BM_GETCHECK: result = button_->isChecked() ? BST_CHECKED : BST_UNCHECKED; return true;
        case BM_SETCHECK:
            // Any value but BST_CHECKED clears the mark. A push button is not checkable, so Qt
            // ignores the request there.
            button_->setChecked(wParam == BST_CHECKED);
            result = 0;
            return true;
        case BM_CLICK:
            button_->click();
            result = 0;
            return true;
        default: return false;
        }
    }

private:
    QPointer<QAbstractButton> button_;
    QPointer<QGroupBox> group_;
};

// A multi-line edit of a dialog keeps the dialog's keys as the system's edit control does:
// Tab moves the focus (Ctrl+Tab types a tab), and Enter goes to the dialog, which presses
// its default button, unless the template asks for returns (ES_WANTRETURN); Ctrl+Enter
// always starts a new line.
class DialogTextEdit : public QPlainTextEdit {
public:
    DialogTextEdit(QWidget* parent, bool wantReturn) : QPlainTextEdit(parent), wantReturn_(wantReturn) {
        setTabChangesFocus(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !wantReturn_ && !control) {
            event->ignore();  // the dialog's window takes it
            return;
        }
        if ((enter && control) || (event->key() == Qt::Key_Tab && control)) {
            // In a read-only edit the keys are still consumed, so Ctrl+Enter changes nothing and
            // does not press the dialog's default button either.
            if (!isReadOnly()) insertPlainText(enter ? QStringLiteral("\n") : QStringLiteral("\t"));
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    bool wantReturn_;
};

// Calls back when the watched widget loses the keyboard.
class FocusOutWatch : public QObject {
public:
    // Being a child of the watched widget, the filter is deleted with it unless its user deletes
    // it sooner.
    FocusOutWatch(QObject* parent, std::function<void()> lost) : QObject(parent), lost_(std::move(lost)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt sends FocusOut also when the whole window loses activation, so the callback may run
        // without the focus moving to another control. The false below lets the widget handle the
        // event as usual.
        if (event->type() == QEvent::FocusOut) lost_();
        return false;
    }

private:
    std::function<void()> lost_;
};

class EditWnd : public QtControl<CEdit> {
public:
    EditWnd(QLineEdit* line, QPlainTextEdit* multi, CWnd* owner, const DialogControl& control)
        : QtControl(line ? static_cast<QWidget*>(line) : multi, owner, control), line_(line), multi_(multi) {
        // textChanged also follows a change made by the program, so a WM_SETTEXT with a different
        // text raises EN_CHANGE too. An owner that sets the text inside its EN_CHANGE handler must
        // allow for being called again.
        if (line_) QObject::connect(line_, &QLineEdit::textChanged, [this] { notify(EN_CHANGE); });
        if (multi_) QObject::connect(multi_, &QPlainTextEdit::textChanged, [this] { notify(EN_CHANGE); });
        watch_ = new FocusOutWatch(widget_, [this] { notify(EN_KILLFOCUS); });
        widget_->installEventFilter(watch_);
    }
    ~EditWnd() override { delete watch_.data(); }  // no call back into a window that is gone

protected:
    // A multi-line edit's text has CR LF line ends, as the system's edit control gives it.
    QString text() const override {
        // A path box shows a POSIX path but its window text is the Windows form, so the conversion
        // is made at each read from what stands in the box now.
        if (line_ && PathText::IsPathBox(line_)) return QtFromCp1252(PathText::TypedPath(line_->text()).c_str());
        if (line_) return line_->text();
        // The added CR counts in the length: two one-letter lines give 4 bytes.
        return multi_ ? multi_->toPlainText().replace(u'\n', QStringLiteral("\r\n")) : QString();
    }
    void setText(const QString& text) override {
        if (line_ && PathText::IsPathBox(line_))
            line_->setText(PathText::ShownPath(Chaine(QtToCp1252(text).c_str())));
        else if (line_)
            line_->setText(text);
        // Drops the CR that text() adds again. A text set as "a\r\nb" is thus held as "a\nb" and
        // read back as it was given; keeping the CR would double it on reading.
        if (multi_) multi_->setPlainText(QString(text).remove(u'\r'));
    }
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        result = 0;
        switch (message) {
        case EM_LIMITTEXT:
            // 0 asks for the widest limit, here QLineEdit's usual 32767. Qt cuts a text that is
            // already longer than the new limit.
            if (line_) line_->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(wParam));
            return true;
        case EM_SETSEL:
            if (line_) {
                // The message gives start and end, while setSelection wants start and length: 2
                // and 5 select 3 characters. A negative end means the end of the text, so 0 and -1
                // select everything; a negative start removes the selection.
                const int start = static_cast<int>(static_cast<long>(wParam));
                const int end = static_cast<int>(lParam);
                if (start < 0)
                    line_->deselect();
                else
                    line_->setSelection(start, (end < 0 ? line_->text().size() : end) - start);
            }
            return true;
        case EM_SETREADONLY:
            if (line_) line_->setReadOnly(wParam != 0);
            if (multi_) multi_->setReadOnly(wParam != 0);
            result = TRUE;
            return true;
        case EM_SETPASSWORDCHAR:
            // Only whether wParam is zero matters; Qt chooses the masking character.
            if (line_) line_->setEchoMode(wParam ? QLineEdit::Password : QLineEdit::Normal);
            return true;
        default: return false;
        }
    }

private:
    QPointer<FocusOutWatch> watch_;
    QPointer<QLineEdit> line_;
    QPointer<QPlainTextEdit> multi_;
};

// The order of the system's sorted lists: letters first without their accents and case.
int compareForSort(const QString& a, const QString& b) {
    // Form D splits an accented letter into the letter and a combining mark, and the marks are
    // then dropped. "Élan" is compared as "Elan" and so falls between "Eden" and "Emile", not
    // after "Z".
    auto key = [](const QString& text) {
        QString plain;
        for (QChar c : text.normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing) plain += c;
        return plain;
    };
    // Texts that differ by accents alone, such as "cote" and "côte", tie here, and the second
    // comparison gives them a fixed order. Texts that differ only in case compare as equal.
    const int primary = QString::compare(key(a), key(b), Qt::CaseInsensitive);
    return primary != 0 ? primary : QString::compare(a, b, Qt::CaseInsensitive);
}

// Where a sorted list inserts a text: before the first item that sorts after it.
int sortedPosition(const QStringList& items, const QString& text) {
    // Relies on the list being sorted already. An equal text goes after those present: "achat" put
    // into "Achat", "Vente" gets position 1. When nothing sorts after it, the result is the end of
    // the list.
    int index = 0;
    for (; index < items.size(); ++index)
        if (compareForSort(items[index], text) > 0) break;
    return index;
}

// Looks for the whole text without regard to case, beginning after start and wrapping round, so
// start itself is tried last. With 3 items and start 1 the order is 2, 0, 1; start -1 begins at
// item 0. Start must not be below -1. An empty list never enters the loop, so there is no division
// by zero.
int findExact(const QStringList& items, int start, const QString& text) {
    const int count = static_cast<int>(items.size());
    for (int n = 0; n < count; ++n) {
        const int i = (start + 1 + n) % count;
        if (QString::compare(items[i], text, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

class ComboWnd : public QtControl<CComboBox> {
public:
    ComboWnd(QComboBox* combo, CWnd* owner, const DialogControl& control)
        : QtControl(combo, owner, control), combo_(combo), sorted_((control.style & CBS_SORT) != 0) {
        // activated is raised by the user's choice alone, so CB_SETCURSEL and changes to the items
        // send no notification. Choosing the current item again does send one.
        QObject::connect(combo_, QOverload<int>::of(&QComboBox::activated), [this] { notify(CBN_SELCHANGE); });
    }

protected:
    QString text() const override { return combo_ ? combo_->currentText() : QString(); }
    void setText(const QString& text) override {
        // A drop-down list has no free text, so WM_SETTEXT leaves its selection as it is.
        if (combo_ && combo_->isEditable()) combo_->setEditText(text);
    }
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (!combo_) return false;
        // wParam is unsigned; the casts bring an index passed as -1 back to -1.
        const int index = static_cast<int>(static_cast<long>(wParam));
        switch (message) {
        case CB_ADDSTRING:
        case CB_INSERTSTRING: {
            const QString text = QtFromCp1252(textOf(lParam));
            // Only CB_ADDSTRING follows the sort order; CB_INSERTSTRING goes where it is told even
            // in a sorted box. An index out of range, -1 included, becomes the end on the next
            // line.
            int at = message == CB_ADDSTRING ? (sorted_ ? sortedPosition(items(), text) : combo_->count()) : index;
            if (at < 0 || at > combo_->count()) at = combo_->count();
            combo_->insertItem(at, text);
            // QComboBox selects the first item put into an empty box by itself. That is undone so
            // that CB_GETCURSEL stays at -1 until something is chosen.
            if (combo_->currentIndex() >= 0 && !selected_) combo_->setCurrentIndex(-1);
            result = at;
            return true;
        }
        case CB_DELETESTRING:
            if (index < 0 || index >= combo_->count()) {
                result = CB_ERR;
                return true;
            }
            combo_->removeItem(index);
            result = combo_->count();
            return true;
        case CB_RESETCONTENT:
            combo_->clear();
            selected_ = false;
            result = 0;
            return true;
        case CB_GETCOUNT: result = combo_->count(); return true;
        case CB_GETCURSEL: result = combo_->currentIndex(); return true;
        case CB_SETCURSEL:
            if (index < 0 || index >= combo_->count()) {
                // -1 is the usual way to clear the selection, and it too is answered with CB_ERR;
                // a caller that clears should not take that as a failure.
                combo_->setCurrentIndex(-1);
                selected_ = false;
                result = CB_ERR;
            } else {
                combo_->setCurrentIndex(index);
                selected_ = true;
                result = index;
            }
            return true;
        case CB_GETLBTEXTLEN:
        case CB_GETLBTEXT: {
            if (index < 0 || index >= combo_->count()) {
                result = CB_ERR;
                return true;
            }
            const std::string text = QtToCp1252(combo_->itemText(index));
            if (message == CB_GETLBTEXTLEN) {
                result = static_cast<LRESULT>(text.size());
                return true;
            }
            // The message carries no buffer size: the caller must provide CB_GETLBTEXTLEN plus one
            // byte for the closing zero.
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            result = static_cast<LRESULT>(text.size());
            return true;
        }
        case CB_FINDSTRINGEXACT: result = findExact(items(), index, QtFromCp1252(textOf(lParam))); return true;
        case CB_SETITEMDATA:
            if (index < 0 || index >= combo_->count()) {
                result = CB_ERR;
                return true;
            }
            // Stored as a 64-bit number so that a pointer passed in lParam survives. An item that
            // was never given a value reads back as 0.
            combo_->setItemData(index, QVariant::fromValue<qlonglong>(lParam));
            result = 0;
            return true;
        case CB_GETITEMDATA:
            result = (index < 0 || index >= combo_->count())
                         ? CB_ERR
                         : static_cast<LRESULT>(combo_->itemData(index).toLongLong());
            return true;
        default: return false;
        }
    }

private:
    QStringList items() const {
        QStringList list;
        for (int i = 0; i < combo_->count(); ++i) list << combo_->itemText(i);
        return list;
    }
    QPointer<QComboBox> combo_;
    bool sorted_;
    // Records that CB_SETCURSEL chose an item, in which case an insertion leaves the selection
    // alone.
    bool selected_ = false;
};

class ListBoxWnd : public QtControl<CCheckListBox> {
public:
    ListBoxWnd(QListWidget* list, CWnd* owner, const DialogControl& control)
        : QtControl(list, owner, control),
          list_(list),
          sorted_((control.style & LBS_SORT) != 0),
          checkable_((control.style & LBS_OWNERDRAWFIXED) != 0) {
        // currentRowChanged fires for the program's changes as well as the user's, hence the test
        // of quiet_.
        QObject::connect(list_, &QListWidget::currentRowChanged, [this] {
            if (!quiet_) notify(LBN_SELCHANGE);
        });
        QObject::connect(list_, &QListWidget::itemDoubleClicked, [this] { notify(LBN_DBLCLK); });
        // itemChanged follows a change of any of an item's data, not just its tick. The changes
        // handle() makes are held back by quiet_, which leaves the user's ticks to be reported.
        QObject::connect(list_, &QListWidget::itemChanged, [this](QListWidgetItem*) {
            if (!quiet_) notify(CLBN_CHKCHANGE);
        });
    }

protected:
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (!list_) return false;
        const int index = static_cast<int>(static_cast<long>(wParam));
        const bool valid = index >= 0 && index < list_->count();
        // Lasts until handle() returns, on whichever path, so an early return cannot leave the
        // notifications off.
        Quiet quiet(quiet_);
        switch (message) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            const QString text = QtFromCp1252(textOf(lParam));
            int at = message == LB_ADDSTRING ? (sorted_ ? sortedPosition(items(), text) : list_->count()) : index;
            if (at < 0 || at > list_->count()) at = list_->count();
            // The item shows its text as a person here reads it; the program reads back
            // the text it gave (a folder's key).
            auto* item = new QListWidgetItem(PathText::ShownText(text));
            item->setData(kGivenText, text);
            if (checkable_) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            list_->insertItem(at, item);
            result = at;
            return true;
        }
        case LB_DELETESTRING:
            if (!valid) {
                result = LB_ERR;
                return true;
            }
            // takeItem takes the item out of the list without freeing it, so it is deleted here.
            delete list_->takeItem(index);
            result = list_->count();
            return true;
        case LB_RESETCONTENT:
            list_->clear();
            result = 0;
            return true;
        case LB_GETCOUNT: result = list_->count(); return true;
        case LB_GETCURSEL: result = list_->currentRow(); return true;
        case LB_SETCURSEL:
            // An index out of range clears the current row. The answer is then LB_ERR, also when
            // -1 was passed on purpose.
            list_->setCurrentRow(valid ? index : -1);
            result = valid ? index : LB_ERR;
            return true;
        case LB_GETTEXTLEN:
        case LB_GETTEXT: {
            if (!valid) {
                result = LB_ERR;
                return true;
            }
            const std::string text = QtToCp1252(givenText(list_->item(index)));
            if (message == LB_GETTEXT) std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            result = static_cast<LRESULT>(text.size());
            return true;
        }
        case LB_FINDSTRINGEXACT: result = findExact(items(), index, QtFromCp1252(textOf(lParam))); return true;
        case LB_SETITEMDATA:
            if (!valid) {
                result = LB_ERR;
                return true;
            }
            list_->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(lParam));
            result = 0;
            return true;
        case LB_GETITEMDATA:
            result = valid ? static_cast<LRESULT>(list_->item(index)->data(Qt::UserRole).toLongLong()) : LB_ERR;
            return true;
        case CLB_SETCHECK:
            if (valid) {
                QListWidgetItem* item = list_->item(index);
                // Makes the item checkable even in a list whose style did not ask for boxes; a
                // tick set by the program then shows.
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(lParam ? Qt::Checked : Qt::Unchecked);
            }
            result = 0;
            return true;
        // An index out of range answers 0, the same as an unticked item, and not LB_ERR.
        case CLB_GETCHECK: result = valid && list_->item(index)->checkState() == Qt::Checked ? 1 : 0; return true;
        default: return false;
        }
    }

private:
    // Requests of the program raise no notification, as on the system.
    struct Quiet {
        // Keeps the former value instead of assuming false, so that a request made within another
        // does not turn notifications back on too early.
        explicit Quiet(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
        ~Quiet() { flag_ = old_; }
        bool& flag_;
        bool old_;
    };
    // Qt::UserRole itself holds the LB_SETITEMDATA value, so the given text needs the next role.
    static constexpr int kGivenText = Qt::UserRole + 1;
    static QString givenText(const QListWidgetItem* item) {
        const QVariant given = item->data(kGivenText);
        return given.isValid() ? given.toString() : item->text();
    }
    // Collects the texts the program gave, not those on screen, so sorting and LB_FINDSTRINGEXACT
    // still work when a path is shown in another form.
    QStringList items() const {
        QStringList list;
        for (int i = 0; i < list_->count(); ++i) list << givenText(list_->item(i));
        return list;
    }
    QPointer<QListWidget> list_;
    bool sorted_;
    bool checkable_;
    bool quiet_ = false;
};

// The progress bar keeps the range and position as the system does (bounds of any
// order, the position held inside them) and shows them on the widget.
class ProgressWnd : public QtControl<CProgressCtrl> {
public:
    ProgressWnd(QProgressBar* bar, CWnd* owner, const DialogControl& control)
        : QtControl(bar, owner, control), bar_(bar) {
        bar_->setTextVisible(false);
        show();
    }

protected:
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
        case PBM_SETRANGE:
            // The old range is packed into 16 bits a bound, so a bound set through PBM_SETRANGE32
            // beyond 65535 comes back cut. PBM_GETRANGE with a PBRANGE gives it whole.
            result = MAKELONG(static_cast<WORD>(low_), static_cast<WORD>(high_));
            low_ = LOWORD(lParam);
            high_ = HIWORD(lParam);
            break;
        case PBM_SETRANGE32:
            result = MAKELONG(static_cast<WORD>(low_), static_cast<WORD>(high_));
            low_ = static_cast<int>(static_cast<long>(wParam));
            high_ = static_cast<int>(lParam);
            break;
        case PBM_GETRANGE:
            // The structure is optional. The answer alone is the low bound when wParam is not zero
            // and the high one when it is.
            if (PBRANGE* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{low_, high_};
            result = wParam ? low_ : high_;
            return true;
        case PBM_SETPOS:
            // The former position is the answer. The new one may lie outside the range for a
            // moment: show() brings it back before the request ends.
            result = pos_;
            pos_ = static_cast<int>(static_cast<long>(wParam));
            break;
        case PBM_DELTAPOS:
            result = pos_;
            pos_ += static_cast<int>(static_cast<long>(wParam));
            break;
        case PBM_GETPOS: result = pos_; return true;
        case PBM_SETSTEP:
            result = step_;
            step_ = static_cast<int>(static_cast<long>(wParam));
            return true;
        case PBM_STEPIT:
            result = pos_;
            pos_ += step_;
            // A step past the top starts again from the bottom with what is left over: in 0 to
            // 100, 95 plus 10 gives 5. Landing exactly on 100 stays there. PBM_DELTAPOS does not
            // wrap and would stop at 100.
            if (pos_ > std::max(low_, high_)) pos_ = std::min(low_, high_) + (pos_ - std::max(low_, high_));
            break;
        default: return false;
        }
        show();
        return true;
    }

public:
    int Position() const { return pos_; }

private:
    void show() {
        // low_ and high_ keep the order they were given in, so PBM_GETRANGE returns them
        // unchanged; only the display and the clamping sort them.
        const int lo = std::min(low_, high_), hi = std::max(low_, high_);
        pos_ = std::clamp(pos_, lo, hi);
        if (!bar_) return;
        // Qt takes a range of 0 to 0 as a request for its moving "busy" bar, so an empty range is
        // widened by one.
        bar_->setRange(lo, hi == lo ? lo + 1 : hi);
        bar_->setValue(pos_);
    }
    QPointer<QProgressBar> bar_;
    int low_ = 0, high_ = 100, pos_ = 0, step_ = 10;
};

class ListViewWnd : public QtControl<CListCtrl> {
public:
    ListViewWnd(QTreeWidget* tree, CWnd* owner, const DialogControl& control)
        : QtControl(tree, owner, control), tree_(tree) {
        tree_->setRootIsDecorated(false);
        // A new QTreeWidget has one column already. LVM_INSERTCOLUMN counts from the existing
        // columns, so it must start from none.
        tree_->setColumnCount(0);
        tree_->setHeaderHidden((control.style & LVS_NOCOLUMNHEADER) != 0);
        tree_->header()->setSectionsClickable((control.style & LVS_NOSORTHEADER) == 0);
        // Every text shows whole: it wraps in its column (the last one fills the list),
        // rows grow, and nothing hides past a horizontal scroll.
        tree_->setUniformRowHeights(false);
        tree_->setWordWrap(true);
        tree_->setItemDelegate(new WrappingItemDelegate(tree_));
        tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The last column's width is worked out by fit_, and Qt's own stretching would compete
        // with it. The filter goes on the viewport because its width is the room the columns
        // really have.
        tree_->header()->setStretchLastSection(false);
        tree_->viewport()->installEventFilter(&fit_);
        QObject::connect(
            tree_->header(), &QHeaderView::sectionResized, tree_,
            [this](int column, int, int size) {
                // Setting widths in LastColumn raises this signal again. It ends there, because
                // Resized answers false for a width already recorded and the last column is left
                // out. The queued connection lets the header finish its own change first.
                if (column < tree_->columnCount() - 1 && fit_.Resized(column, size)) fit_.LastColumn(tree_);
                tree_->doItemsLayout();  // the rows take their new heights
            },
            Qt::QueuedConnection);
        tree_->setSelectionMode((control.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                                : QAbstractItemView::ExtendedSelection);
        QObject::connect(tree_, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* item) {
            // Lives on the stack, which is enough because SendMessage returns after the owner is
            // done with it. The owner must not keep the pointer.
            NMHDR header{this->m_hWnd, static_cast<UINT_PTR>(id_), NM_CLICK};
            (void)item;
            if (owner_ && owner_->m_hWnd)
                ::SendMessage(owner_->m_hWnd, WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&header));
        });
    }

protected:
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (!tree_) return false;
        const int index = static_cast<int>(static_cast<long>(wParam));
        switch (message) {
        case LVM_INSERTCOLUMN: {
            const LVCOLUMN* col = reinterpret_cast<const LVCOLUMN*>(lParam);
            const int count = tree_->columnCount();
            const int at = std::clamp(index, 0, count);
            QStringList headers;
            // Qt adds a column only at the end, so the headings are read out, the new one is put
            // in its place and the whole row is set again.
            for (int i = 0; i < count; ++i) headers << tree_->headerItem()->text(i);
            headers.insert(at, QtFromCp1252(col && (col->mask & LVCF_TEXT) ? col->pszText : ""));
            tree_->setColumnCount(count + 1);
            tree_->setHeaderLabels(headers);
            if (col && (col->mask & LVCF_WIDTH) && col->cx >= 0) tree_->setColumnWidth(at, col->cx);
            // Must come before LastColumn, which gives up when widths_ has no entry for the last
            // column.
            fit_.Inserted(at, tree_->columnWidth(at));
            fit_.LastColumn(tree_);
            result = at;
            return true;
        }
        // Columns cannot be removed, so widths_ has only insertions to follow.
        case LVM_DELETECOLUMN: result = FALSE; return true;
        case LVM_INSERTITEM: {
            const LVITEM* it = reinterpret_cast<const LVITEM*>(lParam);
            if (!it) {
                result = -1;
                return true;
            }
            // A number past the end appends the row and a negative one puts it first. The answer
            // is the row really used, so the caller should go on with that one.
            const int at = std::clamp(it->iItem, 0, tree_->topLevelItemCount());
            auto* item = new QTreeWidgetItem;
            // The item enters the tree before apply(), because Qt ignores setSelected() on an item
            // that is in no tree.
            tree_->insertTopLevelItem(at, item);
            apply(item, *it);
            result = at;
            return true;
        }
        case LVM_SETITEM:
        case LVM_SETITEMTEXT: {
            const LVITEM* it = reinterpret_cast<const LVITEM*>(lParam);
            // LVM_SETITEM carries its row in the structure, LVM_SETITEMTEXT in wParam. A missing
            // structure gives row -1, for which topLevelItem returns null.
            const int row = message == LVM_SETITEM ? (it ? it->iItem : -1) : index;
            QTreeWidgetItem* item = tree_->topLevelItem(row);
            if (!item || !it) {
                result = FALSE;
                return true;
            }
            // LVM_SETITEMTEXT sets the text whatever the caller left in mask, so the mask is
            // changed on a copy and the caller's structure stays as it was.
            LVITEM copy = *it;
            if (message == LVM_SETITEMTEXT) copy.mask = LVIF_TEXT;
            apply(item, copy);
            result = TRUE;
            return true;
        }
        case LVM_GETITEM:
        case LVM_GETITEMTEXT: {
            LVITEM* it = reinterpret_cast<LVITEM*>(lParam);
            QTreeWidgetItem* item = tree_->topLevelItem(message == LVM_GETITEM ? (it ? it->iItem : -1) : index);
            if (!item || !it) {
                result = message == LVM_GETITEM ? FALSE : 0;
                return true;
            }
            if (message == LVM_GETITEMTEXT || (it->mask & LVIF_TEXT)) {
                const std::string text = QtToCp1252(item->text(it->iSubItem));
                // The text is cut to cchTextMax - 1 bytes and closed with a zero; a negative size
                // counts as none. LVM_GETITEMTEXT answers this length, while LVM_GETITEM goes on
                // to its other fields and answers TRUE.
                result = AnswerTextRequest(text, WM_GETTEXT, static_cast<WPARAM>(std::max(it->cchTextMax, 0)),
                                           reinterpret_cast<LPARAM>(it->pszText));
                if (message == LVM_GETITEMTEXT) return true;
            }
            if (it->mask & LVIF_PARAM) it->lParam = static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong());
            if (it->mask & LVIF_IMAGE)
                it->iImage = item->data(0, Qt::UserRole + 1).isValid() ? item->data(0, Qt::UserRole + 1).toInt() : -1;
            if (it->mask & LVIF_STATE) it->state = item->isSelected() ? LVIS_SELECTED : 0;
            result = TRUE;
            return true;
        }
        case LVM_DELETEITEM: {
            // A row out of range gives null: deleting that does nothing, and the answer is FALSE.
            QTreeWidgetItem* item = tree_->takeTopLevelItem(index);
            delete item;
            result = item ? TRUE : FALSE;
            return true;
        }
        case LVM_DELETEALLITEMS:
            tree_->clear();
            result = TRUE;
            return true;
        case LVM_GETITEMCOUNT: result = tree_->topLevelItemCount(); return true;
        case LVM_GETNEXTITEM: {
            result = -1;
            // The search starts after the given row, so -1 begins at the first and a caller walks
            // the selection by passing back each answer until it gets -1. Without LVNI_SELECTED
            // the next row is taken as it is.
            for (int row = index + 1; row < tree_->topLevelItemCount(); ++row) {
                if ((lParam & LVNI_SELECTED) && !tree_->topLevelItem(row)->isSelected()) continue;
                result = row;
                break;
            }
            return true;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            result = extended_;
            // Only the bits in the mask change, and a mask of 0 means all of them. From 0x21, mask
            // 0x1 with value 0 leaves 0x20.
            const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
            extended_ = (extended_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
            tree_->setAllColumnsShowFocus((extended_ & LVS_EX_FULLROWSELECT) != 0);
            return true;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: result = extended_; return true;
        case LVM_SETIMAGELIST: {
            result = reinterpret_cast<LRESULT>(images_);
            // lParam is a CImageList pointer, not an HIMAGELIST. The list is not owned and must
            // live as long as rows are given images from it. Other kinds of list are not kept.
            if (wParam == static_cast<WPARAM>(LVSIL_SMALL)) images_ = reinterpret_cast<CImageList*>(lParam);
            return true;
        }
        default: return false;
        }
    }

private:
    // Changes only what the mask names. Text goes to the given column, while the parameter and the
    // image belong to the row and are stored on column 0.
    void apply(QTreeWidgetItem* item, const LVITEM& it) {
        if (it.mask & LVIF_TEXT) {
            const QString text = PathText::ShownText(QtFromCp1252(it.pszText ? it.pszText : ""));
            item->setText(it.iSubItem, text);
            item->setToolTip(it.iSubItem, text);
        }
        if (it.mask & LVIF_PARAM) item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(it.lParam));
        if ((it.mask & LVIF_IMAGE) && it.iSubItem == 0) {
            item->setData(0, Qt::UserRole + 1, it.iImage);
            // The icon is made now, so the image list has to be set before the rows. The index is
            // kept in either case and LVM_GETITEM can return it.
            if (images_) item->setIcon(0, QIcon(ImageListImages::Pixmap(*images_, it.iImage)));
        }
        if ((it.mask & LVIF_STATE) && (it.stateMask & LVIS_SELECTED))
            item->setSelected((it.state & LVIS_SELECTED) != 0);
    }
    // The last column takes the room the others leave, never more: its texts wrap there.
    // The columns before it keep the widths they were given (or the user dragged).
    class LastColumnFit : public QObject {
    public:
        void Inserted(int column, int width) { widths_.insert(widths_.begin() + column, width); }
        // True only for a real change of a known column, which tells a user's drag from the echo
        // of a width set by LastColumn.
        bool Resized(int column, int width) {
            if (column < 0 || column >= static_cast<int>(widths_.size()) || widths_[column] == width) return false;
            widths_[column] = width;
            return true;
        }
        void LastColumn(QTreeWidget* tree) {
            const int last = tree ? tree->columnCount() - 1 : -1;
            if (last < 0 || last >= static_cast<int>(widths_.size())) return;
            int others = 0;
            for (int column = 0; column < last; ++column) {
                // Puts back the recorded width if Qt has changed the column in the meantime, so
                // the sum below agrees with the screen.
                if (tree->columnWidth(column) != widths_[column]) tree->setColumnWidth(column, widths_[column]);
                others += widths_[column];
            }
            // In a view 400 pixels wide with columns of 100 and 120, the last one gets 180. In a
            // view of 200 nothing would be left, and it keeps 40 so that it can still be seen.
            tree->setColumnWidth(last, std::max(tree->viewport()->width() - others, 40));
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize)
                if (auto* tree = qobject_cast<QTreeWidget*>(static_cast<QWidget*>(watched)->parentWidget()))
                    LastColumn(tree);
            return false;
        }

    private:
        std::vector<int> widths_;
    };
    LastColumnFit fit_;
    QPointer<QTreeWidget> tree_;
    CImageList* images_ = nullptr;
    DWORD extended_ = 0;
};

// Builds the window object, then registers it, in that order for all classes made here. The caller
// owns the result.
template <class Wnd, class... Args>
std::unique_ptr<CWnd> registered(Args&&... args) {
    auto wnd = std::make_unique<Wnd>(std::forward<Args>(args)...);
    wnd->Register();
    return wnd;
}

}  // namespace

// The returned window object belongs to the caller and the widget to container, so either may go
// first.
std::unique_ptr<CWnd> CreateQtControl(const DialogControl& control, CWnd* owner, QWidget* container,
                                      const DialogFont& font) {
    // Turns dialog units into pixels. With a base of 6 by 13, a width of 50 units is (50 * 6 + 2)
    // / 4 = 75 pixels and a height of 14 is (14 * 13 + 4) / 8 = 23.
    const QRect rect = font.Rect(control.x, control.y, control.cx, control.cy);
    const QString text = QtFromUtf8(control.text);
    const DWORD style = control.style;
    std::unique_ptr<CWnd> wnd;
    QWidget* widget = nullptr;

    if (control.className == "Button") {
        const DWORD type = style & BS_TYPEMASK;
        if (type == BS_GROUPBOX) {
            auto* group = new QGroupBox(text, container);
            widget = group;
            wnd = registered<ButtonWnd>(nullptr, group, owner, control);
        } else {
            QAbstractButton* button = nullptr;
            if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
                button = new QCheckBox(text, container);
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                button = new QRadioButton(text, container);
            } else {
                auto* push = new QPushButton(text, container);
                // In a QDialog each push button would otherwise become the default when focused.
                // The template alone decides which one Enter presses.
                push->setAutoDefault(false);
                push->setDefault(type == BS_DEFPUSHBUTTON);
                if (type == BS_OWNERDRAW) push->setFlat(true);
                button = push;
            }
            widget = button;
            wnd = registered<ButtonWnd>(button, nullptr, owner, control);
        }
    } else if (control.className == "Edit") {
        if (style & ES_MULTILINE) {
            auto* edit = new DialogTextEdit(container, (style & ES_WANTRETURN) != 0);
            edit->setReadOnly((style & ES_READONLY) != 0);
            // Set before EditWnd connects its signals, so the template's text sends no EN_CHANGE
            // to an owner that is still being built.
            edit->setPlainText(text);
            widget = edit;
            wnd = registered<EditWnd>(nullptr, edit, owner, control);
        } else {
            auto* edit = new QLineEdit(text, container);
            edit->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
            edit->setReadOnly((style & ES_READONLY) != 0);
            edit->setFrame((style & WS_BORDER) != 0 || (control.exStyle & WS_EX_CLIENTEDGE) != 0);
            widget = edit;
            // A control id is unique only within its template, so the mark is looked up by both
            // numbers. An owner that is not a CDialog has no template to ask for.
            if (const auto* dialog = dynamic_cast<const CDialog*>(owner);
                dialog && PathText::IsPathBox(static_cast<int>(dialog->TemplateId()), control.id))
                PathText::SetPathBox(edit);
            wnd = registered<EditWnd>(edit, nullptr, owner, control);
        }
    } else if (control.className == "ComboBox") {
        auto* combo = new QComboBox(container);
        // Both low bits are compared because CBS_DROPDOWNLIST (3) contains CBS_DROPDOWN (2);
        // testing the one bit would make the plain list editable.
        combo->setEditable((style & 0x3) == CBS_DROPDOWN);
        widget = combo;
        wnd = registered<ComboWnd>(combo, owner, control);
    } else if (control.className == "ListBox") {
        auto* list = new QListWidget(container);
        widget = list;
        wnd = registered<ListBoxWnd>(list, owner, control);
    } else if (control.className == "msctls_progress32") {
        auto* bar = new QProgressBar(container);
        widget = bar;
        wnd = registered<ProgressWnd>(bar, owner, control);
    } else if (control.className == "SysListView32") {
        auto* tree = new QTreeWidget(container);
        widget = tree;
        wnd = registered<ListViewWnd>(tree, owner, control);
    } else if (control.className == "SysTreeView32") {
        auto* tree = new QTreeWidget(container);
        widget = tree;
        wnd = CreateQtTreeView(tree, owner, control);
    } else {  // Static and anything else shows as a label
        auto* label = new QLabel(container);
        label->setTextFormat(Qt::PlainText);  // a company name may hold "<b>": never markup
        // Needed here although the geometry is set again below: StaticWnd scales an icon to the
        // label's size in its constructor.
        label->setGeometry(rect);
        widget = label;
        wnd = registered<StaticWnd>(label, owner, control);
    }

    widget->setFont(font.Font());
    QRect placed = rect;
    // The template's height covers the open list as well, while the widget is just the closed box.
    // With a base height of 13, 60 units would be 98 pixels; the box gets 20 + 2 = 22.
    if (control.className == "ComboBox")
        placed.setHeight(std::min(rect.height(), font.Y(12) + 2));  // the list drops down
    widget->setGeometry(placed);
    widget->setEnabled((style & WS_DISABLED) == 0);
    // Called for visible controls too, so that each has been shown or hidden explicitly.
    // WM_ZAV_ISVISIBLE reads that state even before the dialog opens.
    widget->setVisible((style & WS_VISIBLE) != 0);
    // Without WS_TABSTOP the Tab key passes the control by: a button can still take the focus by a
    // click, a label or progress bar not at all. Edits, lists and trees keep Qt's own policy
    // whatever the style says.
    if (!(style & WS_TABSTOP) && control.className != "Edit" && control.className != "ListBox" &&
        control.className != "ComboBox" && control.className != "SysListView32" && control.className != "SysTreeView32")
        widget->setFocusPolicy(control.className == "Button" ? Qt::ClickFocus : Qt::NoFocus);
    widget->setProperty("zavControlId", control.id);
    return wnd;
}
