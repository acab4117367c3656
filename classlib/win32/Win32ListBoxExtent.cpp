#include "classlib/ui/ListBoxExtent.h"

#include "classlib/winsys/SystemWindow.h"

namespace {
constexpr UINT kGetHorizontalExtent = 0x0193;  // LB_GETHORIZONTALEXTENT
constexpr UINT kSetHorizontalExtent = 0x0194;  // LB_SETHORIZONTALEXTENT
}  // namespace

int ListBoxTextExtent(const CWnd& listBox, const Chaine& text) {
    return listBox.m_hWnd ? sysui::TextWidth(listBox.m_hWnd, text.Str()) : 0;
}

void SetListBoxHorizontalExtent(CWnd& listBox, int width) {
    if (listBox.m_hWnd) sysui::Send(listBox.m_hWnd, kSetHorizontalExtent, static_cast<WPARAM>(width), 0);
}

int GetListBoxHorizontalExtent(const CWnd& listBox) {
    return listBox.m_hWnd ? static_cast<int>(sysui::Send(listBox.m_hWnd, kGetHorizontalExtent, 0, 0)) : 0;
}
