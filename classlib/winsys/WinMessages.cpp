// The message functions on the system's: a message that carries a Windows-1252 text (or a
// list view item holding one) goes to the control in its UTF-16 form, the library's own
// requests (enabled, visible, focus, style) are the system's functions, and WM_ENABLE and
// WM_SHOWWINDOW sent by CWnd enable and show as the system's functions do.
#include "classlib/core/WinMessages.h"

#include "classlib/core/CTreeCtrl.h"
#include "classlib/winsys/CheckLists.h"
#include "classlib/winsys/SystemWindow.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char* textOf(LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return text ? text : "";
}

// Copies a text into the caller's buffer of size characters; answers the length copied.
LRESULT copyOut(const std::string& text, WPARAM size, LPARAM lParam) {
    char* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer || size == 0) return 0;
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<LRESULT>(length);
}

sysui::ListItem listItemOf(const LVITEM& item) {
    sysui::ListItem converted;
    converted.mask = item.mask;
    converted.item = item.iItem;
    converted.subItem = item.iSubItem;
    converted.state = item.state;
    converted.stateMask = item.stateMask;
    converted.text = (item.mask & LVIF_TEXT) ? (item.pszText ? item.pszText : "") : nullptr;
    converted.image = item.iImage;
    converted.param = item.lParam;
    return converted;
}

bool sendText(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_SETTEXT:
        sysui::SetText(window, textOf(lParam));
        result = TRUE;
        return true;
    case WM_GETTEXT: result = copyOut(sysui::Text(window), wParam, lParam); return true;
    case WM_GETTEXTLENGTH: result = static_cast<LRESULT>(sysui::Text(window).size()); return true;
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_FINDSTRINGEXACT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRINGEXACT: result = sysui::SendWithText(window, message, wParam, textOf(lParam)); return true;
    case LB_GETTEXT:
    case CB_GETLBTEXT: {
        const std::string text = sysui::ItemText(window, static_cast<int>(wParam), message == CB_GETLBTEXT);
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        result = static_cast<LRESULT>(text.size());
        return true;
    }
    case LB_GETTEXTLEN:
    case CB_GETLBTEXTLEN:
        result =
            static_cast<LRESULT>(sysui::ItemText(window, static_cast<int>(wParam), message == CB_GETLBTEXTLEN).size());
        return true;
    default: return false;
    }
}

bool sendListView(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case LVM_INSERTITEM:
    case LVM_SETITEM:
    case LVM_SETITEMTEXT:
        result = sysui::SendListItem(window, message, wParam, listItemOf(*reinterpret_cast<const LVITEM*>(lParam)));
        return true;
    case LVM_GETITEMTEXT: {
        auto* item = reinterpret_cast<LVITEM*>(lParam);
        const std::string text = sysui::ListItemText(window, static_cast<int>(wParam), item->iSubItem);
        result = copyOut(text, static_cast<WPARAM>(item->cchTextMax), reinterpret_cast<LPARAM>(item->pszText));
        return true;
    }
    case LVM_SETIMAGELIST:
        // The library's image list stands for the system's it made.
        result = sysui::Send(window, message, wParam,
                             reinterpret_cast<LPARAM>(sysui::ImageListHandle(reinterpret_cast<const void*>(lParam))));
        return true;
    case LVM_INSERTCOLUMN: {
        const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
        result = sysui::InsertListColumn(window, static_cast<int>(wParam), column->mask, column->fmt, column->cx,
                                         column->pszText);
        return true;
    }
    default: return false;
    }
}

sysui::TreeItem treeItemOf(const TVITEM& item) {
    sysui::TreeItem converted;
    converted.mask = item.mask;
    converted.item = item.hItem;
    converted.state = item.state;
    converted.stateMask = item.stateMask;
    converted.text = (item.mask & TVIF_TEXT) ? (item.pszText ? item.pszText : "") : nullptr;
    converted.image = item.iImage;
    converted.selectedImage = item.iSelectedImage;
    converted.children = item.cChildren;
    converted.param = item.lParam;
    return converted;
}

// The tree's messages that carry a text go as their UTF-16 forms; the others as they are.
bool sendTreeView(HWND window, UINT message, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case TVM_INSERTITEM: {
        const auto* insert = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
        result = reinterpret_cast<LRESULT>(
            sysui::InsertTreeItem(window, insert->hParent, insert->hInsertAfter, treeItemOf(insert->item)));
        return true;
    }
    case TVM_SETITEM: {
        const auto* item = reinterpret_cast<const TVITEM*>(lParam);
        if (!(item->mask & TVIF_TEXT)) return false;
        result = sysui::SetTreeItem(window, treeItemOf(*item)) ? TRUE : FALSE;
        return true;
    }
    case TVM_GETITEM: {
        auto* item = reinterpret_cast<TVITEM*>(lParam);
        if (!(item->mask & TVIF_TEXT)) return false;
        std::string text;
        if (!sysui::TreeItemText(window, item->hItem, text)) {
            result = FALSE;
            return true;
        }
        copyOut(text, static_cast<WPARAM>(item->cchTextMax), reinterpret_cast<LPARAM>(item->pszText));
        const UINT others = item->mask & ~(TVIF_TEXT);
        if (others & ~TVIF_HANDLE) {  // the rest of the record, without its text
            TVITEM rest = *item;
            rest.mask = others;
            sysui::Send(window, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&rest));
            rest.mask = item->mask;
            rest.pszText = item->pszText;
            rest.cchTextMax = item->cchTextMax;
            *item = rest;
        }
        result = TRUE;
        return true;
    }
    default: return false;
    }
}

bool sendState(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_ENABLE: sysui::Enable(window, wParam != 0); return true;
    case WM_SHOWWINDOW:
        sysui::Show(window, wParam ? (lParam ? static_cast<int>(lParam) : SW_SHOW) : SW_HIDE);
        return true;
    case WM_ZAV_ISENABLED: result = sysui::IsEnabled(window) ? TRUE : FALSE; return true;
    case WM_ZAV_ISVISIBLE: result = sysui::IsVisible(window) ? TRUE : FALSE; return true;
    case WM_ZAV_SETFOCUS: sysui::Focus(window); return true;
    case WM_ZAV_HASFOCUS: result = sysui::FocusedWindow() == window ? TRUE : FALSE; return true;
    case WM_ZAV_GETSTYLE: result = static_cast<LRESULT>(sysui::Style(window)); return true;
    default: return false;
    }
}

// A check-list box's own requests, and the list's changes its checks follow.
bool sendCheckList(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const bool moves = message == LB_ADDSTRING || message == LB_INSERTSTRING || message == LB_DELETESTRING ||
                       message == LB_RESETCONTENT;
    if (message != CLB_SETCHECK && message != CLB_GETCHECK && !moves) return false;
    if (!CheckLists::IsCheckList(window)) return false;
    if (!moves) return CheckLists::Request(window, message, wParam, lParam, result);
    if (!sendText(window, message, wParam, lParam, result)) result = sysui::Send(window, message, wParam, lParam);
    CheckLists::ItemsChanged(window, message, wParam, result);
    return true;
}

}  // namespace

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return 0;
    LRESULT result = 0;
    if (sendCheckList(window, message, wParam, lParam, result) || sendText(window, message, wParam, lParam, result) ||
        sendListView(window, message, wParam, lParam, result) || sendTreeView(window, message, lParam, result) ||
        sendState(window, message, wParam, lParam, result))
        return result;
    return sysui::Send(window, message, wParam, lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window && sysui::Post(window, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessage(DWORD threadNumber, UINT message, WPARAM wParam, LPARAM lParam) {
    return sysui::PostToThread(threadNumber, message, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) { sysui::PostQuit(exitCode); }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, void*) {
    return window ? sysui::SetTimer(window, id, milliseconds) : 0;
}

BOOL KillTimer(HWND window, UINT_PTR id) { return window && sysui::KillTimer(window, id) ? TRUE : FALSE; }

namespace {
MSG fromSystem(const sysui::Message& message) {
    return MSG{message.window, message.message, message.wParam, message.lParam, 0};
}
}  // namespace

BOOL GetMessage(MSG* message, HWND, UINT, UINT) {
    sysui::Message system{};
    const bool got = sysui::NextMessage(system);
    *message = fromSystem(system);
    return got ? TRUE : FALSE;
}

BOOL PeekMessage(MSG* message, HWND, UINT, UINT, UINT remove) {
    sysui::Message system{};
    if (!sysui::PeekNextMessage(system, remove == PM_REMOVE)) return FALSE;
    *message = fromSystem(system);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* message) {
    return sysui::Dispatch(sysui::Message{message->hwnd, message->message, message->wParam, message->lParam});
}

int PumpWaitingMessages() {
    int served = 0;
    sysui::Message message{};
    while (sysui::PeekNextMessage(message, true)) {
        if (message.message == WM_QUIT) {
            sysui::PostQuit(static_cast<int>(message.wParam));
            break;
        }
        sysui::Dispatch(message);
        ++served;
    }
    return served;
}

BOOL IsWindow(HWND window) { return sysui::IsWindow(window) ? TRUE : FALSE; }

DWORD GetWindowThreadNumber(HWND window) { return static_cast<DWORD>(sysui::WindowThread(window)); }

HWND GetDlgItemHandle(HWND parent, int controlId) {
    return parent ? HWND(sysui::DialogItem(parent, controlId)) : HWND();
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> children;
    for (sysui::Handle child : sysui::Children(parent)) children.push_back(child);
    return children;
}
