/*
 * Finds windows, presses keys in them and takes pictures of them through the Win32 calls, with
 * handles passed as 32-bit numbers so that callers need no Windows type. Captions, class names and
 * texts are converted between Windows-1252 and UTF-16 on the way. A picture is taken from the
 * screen itself, so Repaint comes first and SavePicture is tried until it answers true.
 */
#include "platform/windows/Layer.h"

#include "WindowProbe.h"

#include <fstream>
#include <vector>

namespace probe {
namespace {
// Win32 window handles have 32 significant bits, so the number holds the whole handle; uintptr_t
// widens it to pointer size before the cast.
HWND hwndOf(std::uint32_t window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
}  // namespace

std::uint32_t FindTopWindow(const std::string& caption) {
    const std::wstring wide = win32api::WideFrom1252(caption.c_str());
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(::FindWindowW(nullptr, wide.c_str())));
}

std::string ClassName(std::uint32_t window) {
    wchar_t name[256] = {};
    ::GetClassNameW(hwndOf(window), name, 256);
    return win32api::Cp1252FromWideLossy(name);
}

// A text of 1024 characters or more is cut to 1023, as the buffer also holds the closing zero.
std::string Text(std::uint32_t window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(hwndOf(window), text, 1024);
    return win32api::Cp1252FromWideLossy(text);
}

// Posted rather than sent, so the keys pass through the message loop of the window's thread, where
// a dialog looks for its navigation keys. Bits 30 and 31 of the release say that the key was down
// and is now going up.
void PressKey(std::uint32_t window, unsigned virtualKey) {
    ::PostMessageW(hwndOf(window), WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(hwndOf(window), WM_KEYUP, virtualKey, 1 | (3u << 30));
}

std::uint32_t FocusedWindow() { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(::GetFocus())); }

void Repaint(std::uint32_t window) {
    // Above every other program's windows while it is photographed (tests of other
    // programs may show theirs on the same screen).
    ::SetWindowPos(hwndOf(window), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(hwndOf(window));
    ::RedrawWindow(hwndOf(window), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool SavePicture(std::uint32_t window, const std::string& path) {
    RECT rect;
    if (!::GetWindowRect(hwndOf(window), &rect)) return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The bitmap has to leave the memory DC again before GetDIBits reads it and DeleteObject frees
    // it, so the DC's own object is kept to be put back.
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, previous);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A positive height asks for the bottom row first, the order a BMP file stores.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, then 18 & ~3 = 16.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
    ::GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    // One colour all over: the X server shows nothing of the window yet.
    bool shown = false;
    for (std::size_t i = 3; i + 2 < pixels.size() && !shown; i += 3)
        shown = pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2];
    // Leaving here keeps the window topmost for the next attempt; only a picture that shows
    // something takes it down again.
    if (!shown) return false;
    ::SetWindowPos(hwndOf(window), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // A 24-bit picture has no colour table, so the pixels follow the two headers directly: 14 + 40
    // = 54.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

// A control that was given no font answers WM_GETFONT with null, which gives an empty name and
// leaves height untouched. A negative lfHeight measures the characters without internal leading;
// only its size is reported, so -13 gives 13.
std::string FontName(std::uint32_t window, int* height) {
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwndOf(window), WM_GETFONT, 0, 0));
    LOGFONTW description{};
    if (!font || !::GetObjectW(font, sizeof(description), &description)) return std::string();
    if (height) *height = description.lfHeight < 0 ? -description.lfHeight : description.lfHeight;
    return win32api::Cp1252FromWideLossy(description.lfFaceName);
}

}  // namespace probe
