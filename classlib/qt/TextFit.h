// Texts that fit their controls. A dialog template sizes its controls for the system's
// dialog font; this desktop's font is wider, so a label, check box or button label can
// be cut short. FitAll widens such controls into the free room beside them (and lets a
// wrapping label grow down when no room is left), and Clipped lists the controls whose
// text is still not whole (the check of the tests and of the desktop's test mode).
#pragma once

#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace TextFit {

struct ClippedControl {
    const QWidget* widget = nullptr;
    int id = 0;    // the control's id in its template, 0 when it has none
    QString text;  // the text as shown
    QSize needed;  // what the text needs
    QSize given;   // what the control has
};

// The size the text of a label, check box, radio button, push button or group box
// needs within its current width; an invalid size for other widgets and empty texts.
QSize Needed(const QWidget* control);
// Every visible or hidden text control under root (root included) whose text is cut.
std::vector<ClippedControl> Clipped(const QWidget* root);
// Widens (or for a wrapping label, heightens) the direct children of container whose
// text is cut, without covering a sibling or leaving the container.
void FitAll(QWidget* container);

}  // namespace TextFit
