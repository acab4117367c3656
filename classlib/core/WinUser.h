// Window-system types and message numbers of the class library, as the dialogs use them.
// Handles are plain 32-bit numbers so that they fit the online-backup records.
#pragma once

#include "platform/Win32.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// A window handle: a 32-bit number (0 is no window). It converts to and from integers
// and accepts nullptr, as the system's handles do in the usual calls.
struct HWND {
    // Zero-initialised, so a default-built handle is already "no window" and tests false.
    std::uint32_t value = 0;
    constexpr HWND() = default;
    constexpr HWND(std::nullptr_t) {}
    // Takes integral types only, so a pointer or a floating-point number does not turn into a
    // handle by accident. A wider number keeps its low 32 bits, and -1 becomes 0xFFFFFFFF.
    template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
    constexpr HWND(T number) : value(static_cast<std::uint32_t>(number)) {}
    // This implicit conversion is what lets a handle be tested in a condition, compared with a
    // number or cast to LPARAM for a message.
    constexpr operator std::uint32_t() const { return value; }
};
// Stops the build if a virtual method, a wider field or a non-trivial copy would change the 4-byte
// form that is stored and copied as raw memory.
static_assert(sizeof(HWND) == 4 && std::is_trivially_copyable_v<HWND>);
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using COLORREF = DWORD;
using LPCTSTR = const char*;
using LPTSTR = char*;
using TCHAR = char;
using LPVOID = void*;

// An opaque tag of its own for each handle kind, so the compiler refuses an icon where a bitmap is
// wanted. Code that looks inside a bitmap needs the full definition of this struct.
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HICON__;
using HICON = HICON__*;
using HPALETTE = void*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};

// Red lies in the low byte and blue in the third: RGB(1, 2, 3) is 0x00030201. Each part is cut to
// a byte first, so 256 counts as 0 and cannot spill into its neighbour.
#define RGB(r, g, b)                                                                                  \
    (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))
// The result is unsigned. A signed value packed in a word, such as -5, comes back as 65531 until
// it is cast to a 16-bit signed type.
#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFF))
// The first argument is the low word: MAKELONG(2, 1) is 0x00010002. Both are cut to 16 bits, and a
// high word of 0x8000 or more makes the LONG negative.
#define MAKELONG(a, b) \
    (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// The step through DWORD stops sign extension where LPARAM has 64 bits: MAKELPARAM(0, 0x8000) is
// 0x80000000, with the upper half zero.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// Carries a 16-bit number in a pointer's place. The result points to nothing and must not be read
// as a string; IS_INTRESOURCE tells the two apart by the bits above the low 16 being zero.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)

// Resource types
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// Dialog answers
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

// Message box styles
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
// The button set is a number in the low four bits, not a group of flags, so it must be masked and
// compared whole. MB_OKCANCEL | MB_YESNO would read as 5, which is MB_RETRYCANCEL.
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// The icon is a number too: MB_ICONHAND | MB_ICONQUESTION gives 0x30, which is MB_ICONEXCLAMATION.
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;

// Window messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
// Numbers from here up belong to the window that receives them, so the same value may mean
// different things to different controls. A request counted from WM_USER must go only to the kind
// of control it was defined for.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Notification codes of WM_COMMAND
constexpr UINT BN_CLICKED = 0;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_KILLFOCUS = 0x0200;
// Codes are distinct only within one kind of control: this one equals LBN_SELCHANGE. A handler has
// to look at the control id in WM_COMMAND before it reads the code.
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT CLBN_CHKCHANGE = 0x40;

// Buttons
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// Edits
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;

// Statics
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_SETIMAGE = 0x0172;

// Combo boxes
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
// Works as an error because item indexes start at 0. The same -1 stands for "no selection", and as
// the start of an exact search it means from the first item.
constexpr int CB_ERR = -1;

// List boxes (and check-list boxes)
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr int LB_ERR = -1;
// The check-list box's own requests (private to this library).
constexpr UINT CLB_SETCHECK = WM_USER + 0x701;
constexpr UINT CLB_GETCHECK = WM_USER + 0x702;

// Progress bars
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
// Filled through the lParam of PBM_GETRANGE when the caller passes one.
struct PBRANGE {
    int iLow;
    int iHigh;
};

// Property sheets
constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
// The PSBTN_ values are plain numbers for pressing one button, while the PSWIZB_ values below are
// flags to be combined. They do not mix: PSWIZB_NEXT is 2, which as a PSBTN_ number means Finish.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr DWORD PSWIZB_BACK = 1;
constexpr DWORD PSWIZB_NEXT = 2;
constexpr DWORD PSWIZB_FINISH = 4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 8;

// Window styles (the subset of the dialog templates)
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
// Two bits, one of which is WS_BORDER. A test for a caption must compare both bits, since a window
// with just a border has one of them.
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
// The low style bits are reused by each window class: 0x80 is DS_MODALFRAME, ES_AUTOHSCROLL or
// SS_NOPREFIX depending on the class. Read them only once the class is known.
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_3DLOOK = 0x4;
constexpr DWORD DS_FIXEDSYS = 0x8;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
// The button kind is a number under this mask. BS_AUTOCHECKBOX (3) contains the bits of
// BS_DEFPUSHBUTTON and BS_CHECKBOX, so testing single bits would confuse them.
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
// Masks the static's kind, again a number: SS_ICON (3) has the bits of both SS_CENTER and
// SS_RIGHT.
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD CBS_DROPDOWN = 0x2;
// Contains the CBS_DROPDOWN bit, so the two low bits must be compared together to tell the list
// from the editable box.
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x10;
constexpr DWORD LBS_HASSTRINGS = 0x40;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x100;
constexpr DWORD LVS_REPORT = 0x1;
constexpr DWORD LVS_SINGLESEL = 0x4;
constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
constexpr DWORD PBS_SMOOTH = 0x1;
constexpr DWORD WS_EX_CLIENTEDGE = 0x200;
constexpr DWORD WS_EX_STATICEDGE = 0x20000;
constexpr DWORD WS_EX_TRANSPARENT = 0x20;

// ShowWindow commands
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;

// Requests of this library's windows that the system answers with functions.
constexpr UINT WM_ZAV_ISENABLED = WM_USER + 0x7F0;
constexpr UINT WM_ZAV_ISVISIBLE = WM_USER + 0x7F1;
constexpr UINT WM_ZAV_SETFOCUS = WM_USER + 0x7F2;
constexpr UINT WM_ZAV_HASFOCUS = WM_USER + 0x7F3;

// The lParam of WM_NOTIFY points to this. The sender may keep it on its stack, so the receiver
// must copy what it needs before it returns.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// List views
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_INSERTITEM = LVM_FIRST + 77;
constexpr UINT LVM_SETITEM = LVM_FIRST + 76;
constexpr UINT LVM_GETITEM = LVM_FIRST + 75;
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 97;
constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 116;
constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr DWORD LVS_EX_GRIDLINES = 0x1;
constexpr DWORD LVS_EX_CHECKBOXES = 0x4;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
// The LVIF_ bits in LVITEM::mask say which fields count; the others are neither read nor written.
constexpr UINT LVIF_TEXT = 0x1;
constexpr UINT LVIF_IMAGE = 0x2;
constexpr UINT LVIF_PARAM = 0x4;
constexpr UINT LVIF_STATE = 0x8;
constexpr UINT LVIS_SELECTED = 0x2;
constexpr UINT LVNI_ALL = 0x0;
constexpr UINT LVNI_SELECTED = 0x2;
constexpr int LVCFMT_LEFT = 0;
constexpr UINT LVCF_FMT = 0x1;
constexpr UINT LVCF_WIDTH = 0x2;
constexpr UINT LVCF_TEXT = 0x4;
struct LVCOLUMN {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
};
// For a setting request pszText is the text to show. For a reading request it is the caller's
// buffer, and cchTextMax is its size with the closing zero. stateMask names the state bits that a
// change may touch.
struct LVITEM {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;
// Notification codes of the common controls are negative numbers held unsigned, this one
// 0xFFFFFFFE, so compare them with these constants and not with a signed value.
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
// Continues the WM_ZAV_ run that stops at 0x7F3 above; a further request needs a number past this
// one.
constexpr UINT WM_ZAV_GETSTYLE = WM_USER + 0x7F4;
