// The system's window functions as the Win32 back end calls them. This header carries no
// type of the system's (its source alone includes the system's header, whose macros would
// clash with the class library's names): handles are the system's handle values, texts at
// this edge are Windows-1252 and become UTF-16 inside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sysui {

using Handle = std::uint32_t;  // the system's window handle (32-bit Windows)
using Procedure = std::intptr_t (*)(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

// Common controls version 6 (the manifest's), once per process.
void InitControls();

// Messages, raw: the parameters go to the system as they are.
std::intptr_t Send(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
bool Post(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
bool PostToThread(unsigned long thread, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
void PostQuit(int code);
std::uintptr_t SetTimer(Handle window, std::uintptr_t id, unsigned milliseconds);
bool KillTimer(Handle window, std::uintptr_t id);
unsigned long CurrentThread();
unsigned long WindowThread(Handle window);

struct Message {
    Handle window;
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};
// The thread's loop: false on WM_QUIT (Get) or when nothing waits (Peek).
bool NextMessage(Message& message);
bool PeekNextMessage(Message& message, bool remove);
// Translates and dispatches, giving a dialog of the message's top window its keys first.
std::intptr_t Dispatch(const Message& message);
// Serves only the messages other threads sent to this one.
void ServeSentMessages();
// Waits until a message arrives or ms elapse.
void WaitForMessage(unsigned ms);

// Texts (Windows-1252 at this edge).
void SetText(Handle window, const std::string& text);
std::string Text(Handle window);
// A list box's or combo box's item text (combo when combo is true).
std::string ItemText(Handle window, int index, bool combo);
std::intptr_t SendWithText(Handle window, unsigned message, std::uintptr_t wParam, const std::string& text);

// List views: an item or column with a Windows-1252 text (mask as the system's LVIF_/LVCF_).
struct ListItem {
    unsigned mask = 0;
    int item = 0;
    int subItem = 0;
    unsigned state = 0;
    unsigned stateMask = 0;
    const char* text = nullptr;
    int image = 0;
    std::intptr_t param = 0;
};
std::intptr_t SendListItem(Handle window, unsigned message, std::uintptr_t wParam, const ListItem& item);
std::string ListItemText(Handle window, int item, int subItem);
std::intptr_t InsertListColumn(Handle window, int index, unsigned mask, int format, int width, const char* text);

// Tree views: an item with a Windows-1252 text (mask as the system's TVIF_), inserted,
// set, or its text read.
struct TreeItem {
    unsigned mask = 0;
    void* item = nullptr;
    unsigned state = 0;
    unsigned stateMask = 0;
    const char* text = nullptr;
    int image = 0;
    int selectedImage = 0;
    int children = 0;
    std::intptr_t param = 0;
};
void* InsertTreeItem(Handle window, void* parent, void* after, const TreeItem& item);
bool SetTreeItem(Handle window, const TreeItem& item);
bool TreeItemText(Handle window, void* item, std::string& text);

// Window state.
bool IsWindow(Handle window);
bool IsEnabled(Handle window);
bool IsVisible(Handle window);
void Enable(Handle window, bool enable);
void Show(Handle window, int command);
void Focus(Handle window);
Handle FocusedWindow();
Handle Parent(Handle window);
int ControlId(Handle window);
Handle DialogItem(Handle dialog, int id);
std::vector<Handle> Children(Handle parent);
std::uint32_t Style(Handle window);
void Destroy(Handle window);
struct Rectangle {
    long left, top, right, bottom;
};
bool WindowRectangle(Handle window, Rectangle& rectangle);  // a child's in its parent's client coordinates
bool Place(Handle window, int x, int y, int cx, int cy, unsigned flags);
bool DialogUnitsToPixels(Handle dialog, Rectangle& rectangle);

// Owner-drawn list boxes (the check-list box): which list and item a WM_DRAWITEM draws,
// the item drawn with its check box, and whether a point of the list is on an item's box.
bool IsListBox(Handle window);
bool DrawnListItem(std::intptr_t drawItem, Handle& list, int& index);
void DrawCheckListItem(std::intptr_t drawItem, bool checked);
bool CheckBoxAt(Handle list, int x, int y, int& index);
void Invalidate(Handle window);

// A push button made inside parent (an edit's own button), at the parent's right edge
// over its full height, width pixels wide; the edit's text keeps clear of it.
Handle CreateInnerButton(Handle parent, const std::string& text, int width);
// The owner-drawn button of a WM_DRAWITEM drawn as a web link (its text underlined in
// the link colour); false when the item is no button.
bool DrawLinkButton(std::intptr_t drawItem);

// A hidden message-only window of the calling thread whose messages go to procedure.
Handle CreateMessageWindow(Procedure procedure);
std::intptr_t DefaultProcedure(Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
// The width in pixels of text in a window's font.
int TextWidth(Handle window, const std::string& text);

// Subclassing: the window's procedure becomes procedure; answers the previous one.
void* Subclass(Handle window, Procedure procedure);
void Unsubclass(Handle window, void* previous);
std::intptr_t CallPrevious(void* previous, Handle window, unsigned message, std::uintptr_t wParam,
                           std::intptr_t lParam);

// Dialogs. The template is the system's binary form (DLGTEMPLATEEX), module the one its
// icons and bitmaps are loaded from. The procedure answers as a dialog procedure:
// nonzero when it handled the message (its result set with SetDialogResult).
using DialogProcedure = std::intptr_t (*)(Handle dialog, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
std::intptr_t RunModal(void* module, const void* dialogTemplate, Handle owner, DialogProcedure procedure,
                       std::intptr_t parameter);
Handle CreateModeless(void* module, const void* dialogTemplate, Handle owner, DialogProcedure procedure,
                      std::intptr_t parameter);
void EndModal(Handle dialog, std::intptr_t result);
void SetDialogResult(Handle dialog, std::intptr_t result);
void NextControl(Handle dialog);

// Property sheets in the wizard-97 style: the pages' templates (the system's binary
// form), each page served by procedure with its parameter as WM_INITDIALOG's lParam.
// Texts are Windows-1252.
struct SheetPage {
    const void* dialogTemplate = nullptr;
    void* module = nullptr;
    std::intptr_t parameter = 0;
    bool hideHeader = false;
    std::string headerTitle, headerSubTitle;  // empty: none
};
struct Sheet {
    Handle owner = 0;
    std::string caption;
    std::vector<SheetPage> pages;
    unsigned startPage = 0;
    bool wizard97 = false;
    std::vector<unsigned char> header, watermark;  // BMP files; empty: none
    // Called with the sheet's window once the system has made it.
    void (*created)(Handle sheet, std::intptr_t context) = nullptr;
    std::intptr_t context = 0;
};
// Runs the sheet modally; answers the system's result (positive once finished).
std::intptr_t RunSheet(const Sheet& sheet, DialogProcedure pageProcedure);
// A page's notification: which one (below) from WM_NOTIFY's lParam, 0 for any other.
enum PageNotice { eNoNotice, eSetActive, eKillActive, eWizardBack, eWizardNext, eWizardFinish, eQueryCancel, eReset };
PageNotice PageNoticeOf(std::intptr_t notifyLParam);
void SetFinishText(Handle sheet, const std::string& text);

// Image lists from a BMP file cut into cx-wide images, mask the transparent colour
// (0x00BBGGRR); null when the file is no bitmap. A library's handle stands for the
// system's in the list views' messages.
void* ImageListFromBitmap(const std::vector<unsigned char>& bitmap, int cx, std::uint32_t mask, int* count);
void DestroyImageList(void* list);
void SetImageListHandle(const void* library, void* system);
void* ImageListHandle(const void* library);

// A module's dialog template in language (else the one the system picks): its bytes, or
// null when the module has none of that id.
const void* FindDialogResource(void* module, unsigned id, unsigned short language);
// The program's module and the one that holds this code.
void* ProgramModule();
void* OwnModule();

// Common dialogs.
int ShowMessageBox(Handle owner, const std::string& text, const std::string& caption, unsigned style);
bool ChooseFile(bool open, Handle owner, const std::string& title, const std::string& initial,
                const std::vector<std::pair<std::string, std::string>>& filters, std::uint32_t flags,
                std::string& chosen);
bool ChooseFolder(Handle owner, const std::string& title, std::string& path);
// The wait cursor on or back to the arrow.
void WaitCursor(bool on);
// Opens a document or address with the shell.
bool OpenWithShell(const std::string& target);

}  // namespace sysui
