#include "classlib/winsys/CheckLists.h"

#include "classlib/winsys/SystemWindow.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr UINT kLeftButtonDown = 0x0201;  // WM_LBUTTONDOWN
constexpr UINT kChar = 0x0102;            // WM_CHAR

std::mutex& checksMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<std::uint32_t, std::vector<int>>& checks() {
    static auto* lists = new std::map<std::uint32_t, std::vector<int>>;
    return *lists;
}

int checkOf(HWND list, int index) {
    std::lock_guard<std::mutex> lock(checksMutex());
    const std::vector<int>& items = checks()[list];
    return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : 0;
}

bool setCheck(HWND list, int index, int check) {
    std::lock_guard<std::mutex> lock(checksMutex());
    std::vector<int>& items = checks()[list];
    const int count = static_cast<int>(sysui::Send(list, LB_GETCOUNT, 0, 0));
    if (index < 0 || index >= count) return false;
    items.resize(static_cast<std::size_t>(count), 0);
    items[static_cast<std::size_t>(index)] = check;
    return true;
}

void toggle(HWND list, int index) {
    if (!setCheck(list, index, checkOf(list, index) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED)) return;
    sysui::Invalidate(list);
    sysui::Send(sysui::Parent(list), WM_COMMAND, MAKEWPARAM(sysui::ControlId(list), CLBN_CHKCHANGE),
                static_cast<LPARAM>(list));
}

}  // namespace

bool CheckLists::IsCheckList(HWND list) {
    const DWORD style = sysui::Style(list);
    return sysui::IsListBox(list) && (style & LBS_OWNERDRAWFIXED) && (style & LBS_HASSTRINGS);
}

bool CheckLists::Request(HWND list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == CLB_GETCHECK) {
        result = checkOf(list, static_cast<int>(wParam));
        return true;
    }
    if (message == CLB_SETCHECK) {
        result = setCheck(list, static_cast<int>(wParam), static_cast<int>(lParam)) ? 0 : LB_ERR;
        sysui::Invalidate(list);
        return true;
    }
    return false;
}

void CheckLists::ItemsChanged(HWND list, UINT message, WPARAM wParam, LRESULT result) {
    std::lock_guard<std::mutex> lock(checksMutex());
    std::vector<int>& items = checks()[list];
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        if (result >= 0 && static_cast<std::size_t>(result) <= items.size()) items.insert(items.begin() + result, 0);
        break;
    case LB_DELETESTRING:
        if (result >= 0 && wParam < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(wParam));
        break;
    case LB_RESETCONTENT: items.clear(); break;
    default: break;
    }
}

bool CheckLists::Draw(LPARAM drawItem) {
    sysui::Handle list = 0;
    int index = -1;
    if (!sysui::DrawnListItem(drawItem, list, index) || !IsCheckList(list)) return false;
    sysui::DrawCheckListItem(drawItem, checkOf(list, index) == BST_CHECKED);
    return true;
}

bool CheckLists::Input(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message != kLeftButtonDown && message != kChar) || !IsCheckList(list)) return false;
    if (message == kLeftButtonDown) {
        int index = -1;
        if (!sysui::CheckBoxAt(list, LOWORD(lParam), HIWORD(lParam), index)) return false;
        toggle(list, index);
        return false;  // the click still selects the item
    }
    if (message == kChar && wParam == ' ') {
        const int index = static_cast<int>(sysui::Send(list, LB_GETCURSEL, 0, 0));
        if (index < 0) return false;
        toggle(list, index);
        return true;
    }
    return false;
}

void CheckLists::Forget(HWND list) {
    std::lock_guard<std::mutex> lock(checksMutex());
    checks().erase(list);
}
