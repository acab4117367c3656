/*
 * Shows a message box in Qt and answers with the Windows id of the button pressed. The style's bit
 * fields choose the icon, the button set and the default button. SystemMessageBox runs the box on
 * the user interface thread and gets the answer through a captured variable.
 */
#include "classlib/ui/SystemDialogs.h"

#include "classlib/qt/FocusReturn.h"
#include "classlib/qt/PathText.h"
#include "classlib/qt/QtText.h"
#include "classlib/ui/UiThread.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

int showMessageBox(const Chaine& text, const Chaine& caption, UINT style) {
    const FocusReturn focusReturn;
    QMessageBox box;
    box.setWindowTitle(QtFromCp1252(caption));
    // Keeps a text that contains tags or "<" from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(PathText::ShownText(QtFromCp1252(text)));
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Button {
        int answer;
        const char* label;
        QMessageBox::ButtonRole role;
    };
    // Indexed by the MB_ type value, so the order must stay MB_OK, MB_OKCANCEL,
    // MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL.
    static const std::vector<Button> sets[] = {
        {{IDOK, "OK", QMessageBox::AcceptRole}},
        {{IDOK, "OK", QMessageBox::AcceptRole}, {IDCANCEL, "Annuler", QMessageBox::RejectRole}},
        {{IDABORT, "&Abandonner", QMessageBox::RejectRole},
         {IDRETRY,
          "&R\xC3\xA9"
          "essayer",
          QMessageBox::AcceptRole},
         {IDIGNORE, "&Ignorer", QMessageBox::AcceptRole}},
        {{IDYES, "&Oui", QMessageBox::YesRole},
         {IDNO, "&Non", QMessageBox::NoRole},
         {IDCANCEL, "Annuler", QMessageBox::RejectRole}},
        {{IDYES, "&Oui", QMessageBox::YesRole}, {IDNO, "&Non", QMessageBox::NoRole}},
        {{IDRETRY,
          "&R\xC3\xA9"
          "essayer",
          QMessageBox::AcceptRole},
         {IDCANCEL, "Annuler", QMessageBox::RejectRole}},
    };
    // A type past the last set falls back to the single OK button, which keeps the index in range.
    const UINT type = (style & MB_TYPEMASK) < 6 ? (style & MB_TYPEMASK) : 0;
    // MB_DEFBUTTON2 is 0x100, which shifted by 8 gives 1, the second button.
    const UINT defaultIndex = (style & MB_DEFMASK) >> 8;
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (std::size_t i = 0; i < sets[type].size(); ++i) {
        const Button& b = sets[type][i];
        QPushButton* button = box.addButton(QString::fromUtf8(b.label), b.role);
        if (i == defaultIndex) box.setDefaultButton(button);
        buttons.emplace_back(button, b.answer);
    }
    box.exec();
    for (const auto& [button, answer] : buttons)
        if (box.clickedButton() == button) return answer;
    // Reached when none of the added buttons was the one clicked; a box with only OK then still
    // answers IDOK.
    return type == 0 ? IDOK : IDCANCEL;
}

}  // namespace

int SystemMessageBox(HWND, const Chaine& text, const Chaine& caption, UINT style) {
    UiThread::Init();
    int answer = IDCANCEL;
    UiThread::RunOnUiThread([&] { answer = showMessageBox(text, caption, style); });
    return answer;
}
