// FocusReturn: gives the keyboard back to the window (and the control) that had it
// when a modal window opened, once that window closes. A desktop's window manager
// usually does so; without one (a bare X server) the keyboard would go nowhere.
#pragma once

#include <QPointer>
#include <QWidget>

class FocusReturn {
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};
