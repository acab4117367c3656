// The font of a dialog template and its dialog units. "MS Sans Serif" 8 (and the other
// Windows dialog fonts) map to DejaVu Sans at 11 pixels, the pixel size of 8 points at
// 96 dpi; dialog units are then converted with that font's own metrics, as the system
// does: x * average character width / 4, y * character height / 8.
#pragma once

#include "classlib/core/DialogTemplate.h"

#include <QFont>
#include <QRect>

class DialogFont {
public:
    explicit DialogFont(const DialogTemplate& dialog);
    DialogFont(const std::string& name, int points);

    const QFont& Font() const { return font_; }
    int BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }
    int X(int units) const { return (units * baseX_ + 2) / 4; }
    int Y(int units) const { return (units * baseY_ + 4) / 8; }
    QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

private:
    void measure();
    QFont font_;
    int baseX_ = 6;
    int baseY_ = 13;
};
