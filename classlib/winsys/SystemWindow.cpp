// The system's side of the Win32 back end: the only source of classlib/ that sees the
// system's header (through the platform layer's, for its Windows-1252 conversions).
#include "platform/windows/Layer.h"

#include "classlib/winsys/SystemWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <map>
#include <mutex>

namespace sysui {
namespace {

HWND hwndOf(Handle window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
Handle handleOf(HWND window) { return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(window)); }

std::wstring wide(const std::string& text) { return win32api::WideFrom1252(text.c_str()); }
std::string narrow(const wchar_t* text) { return win32api::Cp1252FromWideLossy(text); }

// The system calls its window and dialog procedures by its own convention; each window
// keeps the library's procedure in a property, which these forward to.
const wchar_t* const kProcedureProperty = L"ZavProcedure";

Procedure procedureOf(HWND window) { return reinterpret_cast<Procedure>(::GetPropW(window, kProcedureProperty)); }

LRESULT CALLBACK windowTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const Procedure procedure = procedureOf(window);
    if (message == WM_NCDESTROY) ::RemovePropW(window, kProcedureProperty);
    return procedure ? procedure(handleOf(window), message, wParam, lParam)
                     : ::DefWindowProcW(window, message, wParam, lParam);
}

struct DialogStart {
    DialogProcedure procedure;
    std::intptr_t parameter;
};

INT_PTR CALLBACK dialogTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* start = reinterpret_cast<const DialogStart*>(lParam);
        ::SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(start->procedure));
        return start->procedure(handleOf(window), message, wParam, start->parameter);
    }
    const Procedure procedure = procedureOf(window);
    if (!procedure) return FALSE;
    const INT_PTR result = procedure(handleOf(window), message, wParam, lParam);
    if (message == WM_NCDESTROY) ::RemovePropW(window, kProcedureProperty);
    return result;
}

// A property sheet's page: WM_INITDIALOG carries the system's copy of the page, whose
// parameter is the start.
INT_PTR CALLBACK pageTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* start =
            reinterpret_cast<const DialogStart*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        ::SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(start->procedure));
        return start->procedure(handleOf(window), message, wParam, start->parameter);
    }
    return dialogTrampoline(window, message, wParam, lParam);
}

}  // namespace

void InitControls() {
    static std::once_flag once;
    std::call_once(once, [] {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
    });
}

std::intptr_t Send(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return ::SendMessageW(hwndOf(window), message, wParam, lParam);
}

bool Post(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return ::PostMessageW(hwndOf(window), message, wParam, lParam) != FALSE;
}

bool PostToThread(unsigned long thread, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return ::PostThreadMessageW(thread, message, wParam, lParam) != FALSE;
}

void PostQuit(int code) { ::PostQuitMessage(code); }

std::uintptr_t SetTimer(Handle window, std::uintptr_t id, unsigned milliseconds) {
    return ::SetTimer(hwndOf(window), id, milliseconds, nullptr);
}

bool KillTimer(Handle window, std::uintptr_t id) { return ::KillTimer(hwndOf(window), id) != FALSE; }

unsigned long CurrentThread() { return ::GetCurrentThreadId(); }

unsigned long WindowThread(Handle window) { return ::GetWindowThreadProcessId(hwndOf(window), nullptr); }

namespace {
Message fromSystem(const MSG& msg) { return Message{handleOf(msg.hwnd), msg.message, msg.wParam, msg.lParam}; }
}  // namespace

bool NextMessage(Message& message) {
    MSG msg;
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    message = fromSystem(msg);
    return got > 0;
}

bool PeekNextMessage(Message& message, bool remove) {
    MSG msg;
    if (!::PeekMessageW(&msg, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
    message = fromSystem(msg);
    return true;
}

std::intptr_t Dispatch(const Message& message) {
    MSG msg{hwndOf(message.window), message.message, message.wParam, message.lParam, 0, {0, 0}};
    if (msg.hwnd) {
        HWND top = ::GetAncestor(msg.hwnd, GA_ROOT);
        if (top && ::IsDialogMessageW(top, &msg)) return 0;
    }
    ::TranslateMessage(&msg);
    return ::DispatchMessageW(&msg);
}

void ServeSentMessages() {
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

void WaitForMessage(unsigned ms) { ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE); }

void SetText(Handle window, const std::string& text) { ::SetWindowTextW(hwndOf(window), wide(text).c_str()); }

std::string Text(Handle window) {
    const int length = ::GetWindowTextLengthW(hwndOf(window));
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(hwndOf(window), buffer.data(), length + 1);
    return narrow(buffer.c_str());
}

std::string ItemText(Handle window, int index, bool combo) {
    const LRESULT length =
        ::SendMessageW(hwndOf(window), combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return std::string();
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(hwndOf(window), combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(buffer.data()));
    return narrow(buffer.c_str());
}

std::intptr_t SendWithText(Handle window, unsigned message, std::uintptr_t wParam, const std::string& text) {
    const std::wstring converted = wide(text);
    return ::SendMessageW(hwndOf(window), message, wParam, reinterpret_cast<LPARAM>(converted.c_str()));
}

std::intptr_t SendListItem(Handle window, unsigned message, std::uintptr_t wParam, const ListItem& item) {
    std::wstring text = item.text ? wide(item.text) : std::wstring();
    LVITEMW system{};
    system.mask = item.mask;
    system.iItem = item.item;
    system.iSubItem = item.subItem;
    system.state = item.state;
    system.stateMask = item.stateMask;
    system.pszText = item.text ? text.data() : nullptr;
    system.iImage = item.image;
    system.lParam = item.param;
    return ::SendMessageW(hwndOf(window), message, wParam, reinterpret_cast<LPARAM>(&system));
}

std::string ListItemText(Handle window, int item, int subItem) {
    std::wstring buffer(1024, L'\0');
    LVITEMW system{};
    system.iSubItem = subItem;
    system.pszText = buffer.data();
    system.cchTextMax = static_cast<int>(buffer.size());
    ::SendMessageW(hwndOf(window), LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&system));
    return narrow(buffer.c_str());
}

std::intptr_t InsertListColumn(Handle window, int index, unsigned mask, int format, int width, const char* text) {
    std::wstring converted = text ? wide(text) : std::wstring();
    LVCOLUMNW column{};
    column.mask = mask;
    column.fmt = format;
    column.cx = width;
    column.pszText = text ? converted.data() : nullptr;
    return ::SendMessageW(hwndOf(window), LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&column));
}

namespace {
TVITEMW treeItemOf(const TreeItem& item, std::wstring& text) {
    TVITEMW system{};
    system.mask = item.mask;
    system.hItem = static_cast<HTREEITEM>(item.item);
    system.state = item.state;
    system.stateMask = item.stateMask;
    if (item.text) {
        text = wide(item.text);
        system.pszText = text.data();
    }
    system.iImage = item.image;
    system.iSelectedImage = item.selectedImage;
    system.cChildren = item.children;
    system.lParam = item.param;
    return system;
}
}  // namespace

void* InsertTreeItem(Handle window, void* parent, void* after, const TreeItem& item) {
    std::wstring text;
    TVINSERTSTRUCTW insert{};
    insert.hParent = static_cast<HTREEITEM>(parent);
    insert.hInsertAfter = static_cast<HTREEITEM>(after);
    insert.item = treeItemOf(item, text);
    return reinterpret_cast<void*>(
        ::SendMessageW(hwndOf(window), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

bool SetTreeItem(Handle window, const TreeItem& item) {
    std::wstring text;
    TVITEMW system = treeItemOf(item, text);
    return ::SendMessageW(hwndOf(window), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&system)) != FALSE;
}

bool TreeItemText(Handle window, void* item, std::string& text) {
    std::wstring buffer(1024, L'\0');
    TVITEMW system{};
    system.mask = TVIF_TEXT | TVIF_HANDLE;
    system.hItem = static_cast<HTREEITEM>(item);
    system.pszText = buffer.data();
    system.cchTextMax = static_cast<int>(buffer.size());
    if (!::SendMessageW(hwndOf(window), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&system))) return false;
    text = narrow(system.pszText);
    return true;
}

bool IsWindow(Handle window) { return window && ::IsWindow(hwndOf(window)); }
bool IsEnabled(Handle window) { return ::IsWindowEnabled(hwndOf(window)) != FALSE; }
bool IsVisible(Handle window) { return ::IsWindowVisible(hwndOf(window)) != FALSE; }
void Enable(Handle window, bool enable) { ::EnableWindow(hwndOf(window), enable ? TRUE : FALSE); }
void Show(Handle window, int command) { ::ShowWindow(hwndOf(window), command); }
void Focus(Handle window) { ::SetFocus(hwndOf(window)); }
Handle FocusedWindow() { return handleOf(::GetFocus()); }

// The owner of a dialog counts as its parent, as for the system's GetParent.
Handle Parent(Handle window) { return handleOf(::GetParent(hwndOf(window))); }
int ControlId(Handle window) { return ::GetDlgCtrlID(hwndOf(window)); }
Handle DialogItem(Handle dialog, int id) { return handleOf(::GetDlgItem(hwndOf(dialog), id)); }

// A dialog's controls are made in the template's order, each after the others in Z order.
std::vector<Handle> Children(Handle parent) {
    std::vector<Handle> children;
    for (HWND child = ::GetWindow(hwndOf(parent), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(handleOf(child));
    return children;
}

std::uint32_t Style(Handle window) { return static_cast<std::uint32_t>(::GetWindowLongW(hwndOf(window), GWL_STYLE)); }

void Destroy(Handle window) { ::DestroyWindow(hwndOf(window)); }

bool WindowRectangle(Handle window, Rectangle& rectangle) {
    RECT rect;
    if (!::GetWindowRect(hwndOf(window), &rect)) return false;
    if (::GetWindowLongW(hwndOf(window), GWL_STYLE) & WS_CHILD)
        ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwndOf(window)), reinterpret_cast<POINT*>(&rect), 2);
    rectangle = Rectangle{rect.left, rect.top, rect.right, rect.bottom};
    return true;
}

bool Place(Handle window, int x, int y, int cx, int cy, unsigned flags) {
    return ::SetWindowPos(hwndOf(window), nullptr, x, y, cx, cy, flags | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool DialogUnitsToPixels(Handle dialog, Rectangle& rectangle) {
    RECT rect{rectangle.left, rectangle.top, rectangle.right, rectangle.bottom};
    if (!::MapDialogRect(hwndOf(dialog), &rect)) return false;
    rectangle = Rectangle{rect.left, rect.top, rect.right, rect.bottom};
    return true;
}

Handle CreateInnerButton(Handle parent, const std::string& text, int width) {
    RECT client;
    ::GetClientRect(hwndOf(parent), &client);
    HWND button = ::CreateWindowExW(0, L"BUTTON", wide(text).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                    client.right - width, 0, width, client.bottom, hwndOf(parent), nullptr,
                                    static_cast<HINSTANCE>(OwnModule()), nullptr);
    if (!button) return 0;
    // The edit paints around its button, not over it.
    ::SetWindowLongW(hwndOf(parent), GWL_STYLE, ::GetWindowLongW(hwndOf(parent), GWL_STYLE) | WS_CLIPCHILDREN);
    ::SendMessageW(button, WM_SETFONT, ::SendMessageW(hwndOf(parent), WM_GETFONT, 0, 0), FALSE);
    ::SendMessageW(hwndOf(parent), EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width + 2));
    return handleOf(button);
}

bool DrawLinkButton(std::intptr_t drawItem) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(drawItem);
    if (!item || item->CtlType != ODT_BUTTON) return false;
    RECT area = item->rcItem;
    ::FillRect(item->hDC, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    const int length = ::GetWindowTextLengthW(item->hwndItem);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(item->hwndItem, text.data(), length + 1);
    LOGFONTW description{};
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(item->hwndItem, WM_GETFONT, 0, 0));
    ::GetObjectW(font ? font : ::GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description);
    description.lfUnderline = TRUE;
    HFONT underlined = ::CreateFontIndirectW(&description);
    HGDIOBJ previous = ::SelectObject(item->hDC, underlined);
    ::SetBkMode(item->hDC, TRANSPARENT);
    ::SetTextColor(item->hDC, (item->itemState & ODS_DISABLED) ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0x06, 0x45, 0xAD));
    ::DrawTextW(item->hDC, text.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS) ::DrawFocusRect(item->hDC, &area);
    ::SelectObject(item->hDC, previous);
    ::DeleteObject(underlined);
    return true;
}

bool IsListBox(Handle window) {
    wchar_t name[16] = {};
    ::GetClassNameW(hwndOf(window), name, 16);
    return ::lstrcmpiW(name, L"ListBox") == 0;
}

bool DrawnListItem(std::intptr_t drawItem, Handle& list, int& index) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(drawItem);
    if (!item || item->CtlType != ODT_LISTBOX) return false;
    list = handleOf(item->hwndItem);
    index = static_cast<int>(item->itemID);
    return true;
}

namespace {
// The box's square: the item's height less a margin, at its left.
int boxSide(int itemHeight) { return itemHeight > 4 ? itemHeight - 2 : itemHeight; }
}  // namespace

void DrawCheckListItem(std::intptr_t drawItem, bool checked) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(drawItem);
    RECT area = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    ::FillRect(item->hDC, &area, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (static_cast<int>(item->itemID) < 0) return;
    const int side = boxSide(area.bottom - area.top);
    RECT box{area.left + 1, area.top + 1, area.left + 1 + side, area.top + 1 + side};
    ::DrawFrameControl(item->hDC, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? DFCS_CHECKED : 0));
    const LRESULT length = ::SendMessageW(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    ::SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text.data()));
    RECT label{box.right + 3, area.top, area.right, area.bottom};
    ::SetBkMode(item->hDC, TRANSPARENT);
    ::SetTextColor(item->hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::DrawTextW(item->hDC, text.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS) ::DrawFocusRect(item->hDC, &area);
}

bool CheckBoxAt(Handle list, int x, int y, int& index) {
    const LRESULT hit = ::SendMessageW(hwndOf(list), LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
    if (HIWORD(hit)) return false;  // outside every item
    index = LOWORD(hit);
    RECT area;
    if (::SendMessageW(hwndOf(list), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&area)) ==
        LB_ERR)
        return false;
    return x >= area.left && x <= area.left + 1 + boxSide(area.bottom - area.top);
}

void Invalidate(Handle window) { ::InvalidateRect(hwndOf(window), nullptr, TRUE); }

Handle CreateMessageWindow(Procedure procedure) {
    static const wchar_t* const className = L"ZavMessageWindow";
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = static_cast<HINSTANCE>(OwnModule());
        windowClass.lpszClassName = className;
        ::RegisterClassW(&windowClass);
    });
    HWND window = ::CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    static_cast<HINSTANCE>(OwnModule()), nullptr);
    if (window) {
        ::SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(procedure));
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowTrampoline));
    }
    return handleOf(window);
}

std::intptr_t DefaultProcedure(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return ::DefWindowProcW(hwndOf(window), message, wParam, lParam);
}

int TextWidth(Handle window, const std::string& text) {
    HDC context = ::GetDC(hwndOf(window));
    if (!context) return 0;
    HGDIOBJ previous =
        ::SelectObject(context, reinterpret_cast<HGDIOBJ>(::SendMessageW(hwndOf(window), WM_GETFONT, 0, 0)));
    const std::wstring converted = wide(text);
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(context, converted.c_str(), static_cast<int>(converted.size()), &size);
    ::SelectObject(context, previous);
    ::ReleaseDC(hwndOf(window), context);
    return size.cx;
}

void* Subclass(Handle window, Procedure procedure) {
    ::SetPropW(hwndOf(window), kProcedureProperty, reinterpret_cast<HANDLE>(procedure));
    return reinterpret_cast<void*>(
        ::SetWindowLongPtrW(hwndOf(window), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowTrampoline)));
}

void Unsubclass(Handle window, void* previous) {
    ::SetWindowLongPtrW(hwndOf(window), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    ::RemovePropW(hwndOf(window), kProcedureProperty);
}

std::intptr_t CallPrevious(void* previous, Handle window, unsigned message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    return ::CallWindowProcW(reinterpret_cast<WNDPROC>(previous), hwndOf(window), message, wParam, lParam);
}

std::intptr_t RunModal(void* module, const void* dialogTemplate, Handle owner, DialogProcedure procedure,
                       std::intptr_t parameter) {
    InitControls();
    DialogStart start{procedure, parameter};
    return ::DialogBoxIndirectParamW(static_cast<HINSTANCE>(module), static_cast<LPCDLGTEMPLATEW>(dialogTemplate),
                                     hwndOf(owner), &dialogTrampoline, reinterpret_cast<LPARAM>(&start));
}

Handle CreateModeless(void* module, const void* dialogTemplate, Handle owner, DialogProcedure procedure,
                      std::intptr_t parameter) {
    InitControls();
    DialogStart start{procedure, parameter};
    return handleOf(::CreateDialogIndirectParamW(static_cast<HINSTANCE>(module),
                                                 static_cast<LPCDLGTEMPLATEW>(dialogTemplate), hwndOf(owner),
                                                 &dialogTrampoline, reinterpret_cast<LPARAM>(&start)));
}

void EndModal(Handle dialog, std::intptr_t result) { ::EndDialog(hwndOf(dialog), result); }

void SetDialogResult(Handle dialog, std::intptr_t result) {
    ::SetWindowLongPtrW(hwndOf(dialog), DWLP_MSGRESULT, result);
}

void NextControl(Handle dialog) { ::SendMessageW(hwndOf(dialog), WM_NEXTDLGCTL, 0, FALSE); }

namespace {

// A bitmap of the system's from a whole BMP file.
HBITMAP bitmapFromFile(const std::vector<unsigned char>& file) {
    if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M')
        return nullptr;
    const auto* fileHeader = reinterpret_cast<const BITMAPFILEHEADER*>(file.data());
    const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + sizeof(BITMAPFILEHEADER));
    if (fileHeader->bfOffBits >= file.size()) return nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap =
        ::CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, file.data() + fileHeader->bfOffBits, info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return bitmap;
}

// The sheet being started on this thread, for the system's call once its window exists.
thread_local const Sheet* startingSheet = nullptr;

int CALLBACK sheetCreated(HWND window, UINT message, LPARAM) {
    if (message == PSCB_INITIALIZED && startingSheet && startingSheet->created)
        startingSheet->created(handleOf(window), startingSheet->context);
    return 0;
}

}  // namespace

std::intptr_t RunSheet(const Sheet& sheet, DialogProcedure pageProcedure) {
    InitControls();
    const std::wstring caption = wide(sheet.caption);
    std::vector<std::wstring> titles;  // kept alive while the sheet runs
    titles.reserve(sheet.pages.size() * 2);
    std::vector<PROPSHEETPAGEW> pages;
    std::vector<DialogStart> starts;
    starts.reserve(sheet.pages.size());
    for (const SheetPage& page : sheet.pages) {
        starts.push_back(DialogStart{pageProcedure, page.parameter});
        PROPSHEETPAGEW system{};
        system.dwSize = sizeof(system);
        // Every page shows the sheet's caption, whatever its template says.
        system.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        system.pszTitle = caption.c_str();
        system.hInstance = static_cast<HINSTANCE>(page.module);
        system.pResource = static_cast<LPCDLGTEMPLATEW>(page.dialogTemplate);
        system.pfnDlgProc = &pageTrampoline;
        system.lParam = reinterpret_cast<LPARAM>(&starts.back());
        if (page.hideHeader) system.dwFlags |= PSP_HIDEHEADER;
        if (!page.headerTitle.empty()) {
            titles.push_back(wide(page.headerTitle));
            system.pszHeaderTitle = titles.back().c_str();
            system.dwFlags |= PSP_USEHEADERTITLE;
        }
        if (!page.headerSubTitle.empty()) {
            titles.push_back(wide(page.headerSubTitle));
            system.pszHeaderSubTitle = titles.back().c_str();
            system.dwFlags |= PSP_USEHEADERSUBTITLE;
        }
        pages.push_back(system);
    }
    HBITMAP header = bitmapFromFile(sheet.header), watermark = bitmapFromFile(sheet.watermark);
    PROPSHEETHEADERW system{};
    system.dwSize = sizeof(system);
    system.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | (sheet.wizard97 ? PSH_WIZARD97 : PSH_WIZARD);
    if (header) system.dwFlags |= PSH_HEADER | PSH_USEHBMHEADER;
    if (watermark) system.dwFlags |= PSH_WATERMARK | PSH_USEHBMWATERMARK;
    system.hbmHeader = header;
    system.hbmWatermark = watermark;
    system.hwndParent = hwndOf(sheet.owner);
    system.pszCaption = caption.c_str();
    system.nPages = static_cast<UINT>(pages.size());
    system.nStartPage = sheet.startPage;
    system.ppsp = pages.data();
    startingSheet = &sheet;
    system.dwFlags |= PSH_USECALLBACK;
    system.pfnCallback = &sheetCreated;
    const INT_PTR result = ::PropertySheetW(&system);
    startingSheet = nullptr;
    if (header) ::DeleteObject(header);
    if (watermark) ::DeleteObject(watermark);
    return result;
}

PageNotice PageNoticeOf(std::intptr_t notifyLParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(notifyLParam);
    switch (header ? header->code : 0) {
    case PSN_SETACTIVE: return eSetActive;
    case PSN_KILLACTIVE: return eKillActive;
    case PSN_WIZBACK: return eWizardBack;
    case PSN_WIZNEXT: return eWizardNext;
    case PSN_WIZFINISH: return eWizardFinish;
    case PSN_QUERYCANCEL: return eQueryCancel;
    case PSN_RESET: return eReset;
    default: return eNoNotice;
    }
}

void SetFinishText(Handle sheet, const std::string& text) {
    const std::wstring converted = wide(text);
    ::SendMessageW(hwndOf(sheet), PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(converted.c_str()));
}

void* ImageListFromBitmap(const std::vector<unsigned char>& bitmap, int cx, std::uint32_t mask, int* count) {
    HBITMAP picture = bitmapFromFile(bitmap);
    if (!picture || cx <= 0) return nullptr;
    BITMAP description{};
    ::GetObjectW(picture, sizeof(description), &description);
    const int images = description.bmWidth / cx;
    HIMAGELIST list = ::ImageList_Create(cx, description.bmHeight, ILC_COLOR24 | ILC_MASK, images, 4);
    if (list) ::ImageList_AddMasked(list, picture, mask);
    ::DeleteObject(picture);
    if (count) *count = list ? ::ImageList_GetImageCount(list) : 0;
    return list;
}

void DestroyImageList(void* list) {
    if (list) ::ImageList_Destroy(static_cast<HIMAGELIST>(list));
}

namespace {
std::mutex& imageListsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<const void*, void*>& imageLists() {
    static auto* lists = new std::map<const void*, void*>;
    return *lists;
}
}  // namespace

void SetImageListHandle(const void* library, void* system) {
    std::lock_guard<std::mutex> lock(imageListsMutex());
    if (system)
        imageLists()[library] = system;
    else
        imageLists().erase(library);
}

void* ImageListHandle(const void* library) {
    std::lock_guard<std::mutex> lock(imageListsMutex());
    auto it = imageLists().find(library);
    return it == imageLists().end() ? nullptr : it->second;
}

const void* FindDialogResource(void* module, unsigned id, unsigned short language) {
    HMODULE handle = static_cast<HMODULE>(module);
    HRSRC found = ::FindResourceExW(handle, reinterpret_cast<LPCWSTR>(RT_DIALOG), MAKEINTRESOURCEW(id), language);
    if (!found) found = ::FindResourceW(handle, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    if (!found) return nullptr;
    HGLOBAL loaded = ::LoadResource(handle, found);
    return loaded ? ::LockResource(loaded) : nullptr;
}

void* ProgramModule() { return ::GetModuleHandleW(nullptr); }

void* OwnModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

int ShowMessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned style) {
    InitControls();
    return ::MessageBoxW(hwndOf(owner), wide(text).c_str(), wide(caption).c_str(), style);
}

bool ChooseFile(bool open, Handle owner, const std::string& title, const std::string& initial,
                const std::vector<std::pair<std::string, std::string>>& filters, std::uint32_t flags,
                std::string& chosen) {
    std::wstring filter;
    for (const auto& [label, patterns] : filters) {
        filter += wide(label) + L'\0';
        filter += wide(patterns) + L'\0';
    }
    filter += L'\0';
    std::wstring file(32768, L'\0');
    const std::wstring start = wide(initial);
    start.copy(file.data(), std::min(start.size(), file.size() - 1));
    const std::wstring caption = wide(title);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = hwndOf(owner);
    dialog.lpstrFilter = filters.empty() ? nullptr : filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.empty() ? nullptr : caption.c_str();
    dialog.Flags = flags | OFN_EXPLORER | OFN_NOCHANGEDIR;
    const BOOL confirmed = open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
    if (!confirmed) return false;
    return win32api::Cp1252FromWide(file.c_str(), chosen);
}

bool ChooseFolder(Handle owner, const std::string& title, std::string& path) {
    const std::wstring caption = wide(title);
    BROWSEINFOW browse{};
    browse.hwndOwner = hwndOf(owner);
    browse.lpszTitle = caption.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST list = ::SHBrowseForFolderW(&browse);
    if (!list) return false;
    std::wstring folder(MAX_PATH + 1, L'\0');
    const bool found = ::SHGetPathFromIDListW(list, folder.data()) != FALSE;
    ::CoTaskMemFree(list);
    return found && win32api::Cp1252FromWide(folder.c_str(), path);
}

void WaitCursor(bool on) {
    ::SetCursor(::LoadCursorW(nullptr, on ? MAKEINTRESOURCEW(32514) : MAKEINTRESOURCEW(32512)));
}

bool OpenWithShell(const std::string& target) {
    const auto result = reinterpret_cast<std::intptr_t>(
        ::ShellExecuteW(nullptr, L"open", wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace sysui
