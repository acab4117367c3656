#include "classlib/qt/DialogFont.h"

#include <QFontMetrics>

DialogFont::DialogFont(const DialogTemplate& dialog) : DialogFont(dialog.fontName, dialog.fontSize) {
    if (dialog.fontWeight >= 600) font_.setBold(true);
    font_.setItalic(dialog.italic);
}

DialogFont::DialogFont(const std::string& name, int points) {
    (void)name;  // every template font maps to the one installed sans-serif face
    font_ = QFont(QStringLiteral("DejaVu Sans"));
    font_.setStyleHint(QFont::SansSerif);
    font_.setPixelSize(points > 0 ? (points * 96 + 36) / 72 : 11);
    measure();
}

// The system's rule: the average width of the 52 Latin letters, rounded, and the height.
void DialogFont::measure() {
    const QFontMetrics metrics(font_);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (width / 26 + 1) / 2;
    baseY_ = metrics.height();
    if (baseX_ <= 0) baseX_ = 6;
    if (baseY_ <= 0) baseY_ = 13;
}
