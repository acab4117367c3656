// What a test sees of the system's windows, as a person would: a top-level window by its
// caption, a window's class, a key press, and a picture of the screen where a window is.
// Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>

namespace probe {

std::uint32_t FindTopWindow(const std::string& caption);
std::string ClassName(std::uint32_t window);
std::string Text(std::uint32_t window);
// A key pressed and released on the focused control of window's thread (VK_ codes).
void PressKey(std::uint32_t window, unsigned virtualKey);
std::uint32_t FocusedWindow();
// Brings the window to the front and paints it and its children now.
void Repaint(std::uint32_t window);
// The window's place on the screen, as a BMP file; false when it cannot be read or shows
// one colour only (nothing of the window on the screen yet).
bool SavePicture(std::uint32_t window, const std::string& path);
// The font a control draws with: its face name and height in pixels.
std::string FontName(std::uint32_t window, int* height);

}  // namespace probe
