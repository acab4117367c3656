#include "classlib/win32/TemplateBytes.h"

#include <cstdlib>

namespace {

// The predefined classes' atoms; 0 for a class named by its text.
std::uint16_t atomOf(const std::string& className) {
    static const struct {
        const char* name;
        std::uint16_t atom;
    } atoms[] = {{"Button", 0x80},  {"Edit", 0x81},      {"Static", 0x82},
                 {"ListBox", 0x83}, {"ScrollBar", 0x84}, {"ComboBox", 0x85}};
    for (const auto& entry : atoms)
        if (className == entry.name) return entry.atom;
    return 0;
}

// UTF-8 to UTF-16 code units (a malformed byte stands for itself).
std::vector<std::uint16_t> utf16(const std::string& utf8) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        std::uint32_t point = extra == 0 ? byte : byte & (0x3F >> extra);
        std::size_t used = 1;
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k, ++used)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        if (point >= 0x10000) {
            point -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(point));
        }
        i += used;
    }
    return units;
}

bool isImage(const DialogControl& control) {
    const std::uint32_t type = control.style & 0x1F;                       // SS_TYPEMASK
    return control.className == "Static" && (type == 0x3 || type == 0xE);  // SS_ICON, SS_BITMAP
}

bool isNumber(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT
constexpr std::uint32_t kChild = 0x40000000u;

}  // namespace

TemplateBytes::TemplateBytes(const DialogTemplate& dialog) {
    word(1);       // dlgVer
    word(0xFFFF);  // signature
    dword(0);      // helpID
    dword(dialog.exStyle);
    dword(dialog.style | kSetFont);
    word(static_cast<std::uint16_t>(dialog.controls.size()));
    for (const int value : {dialog.x, dialog.y, dialog.cx, dialog.cy}) word(static_cast<std::uint16_t>(value));
    word(0);  // no menu
    word(0);  // the dialog class
    text(dialog.caption);
    word(static_cast<std::uint16_t>(dialog.fontSize));
    word(static_cast<std::uint16_t>(dialog.fontWeight));
    word(static_cast<std::uint16_t>((dialog.italic ? 1 : 0) | (1 << 8)));  // italic, DEFAULT_CHARSET
    text(dialog.fontName);
    for (const DialogControl& item : dialog.controls) control(item);
}

void TemplateBytes::dword(std::uint32_t value) {
    word(static_cast<std::uint16_t>(value & 0xFFFF));
    word(static_cast<std::uint16_t>(value >> 16));
}

void TemplateBytes::text(const std::string& utf8) {
    for (const std::uint16_t unit : utf16(utf8)) word(unit);
    word(0);
}

void TemplateBytes::alignToDword() {
    if (words_.size() % 2) word(0);
}

void TemplateBytes::control(const DialogControl& item) {
    alignToDword();
    dword(0);  // helpID
    dword(item.exStyle);
    dword(item.style | kChild);
    for (const int value : {item.x, item.y, item.cx, item.cy}) word(static_cast<std::uint16_t>(value));
    dword(static_cast<std::uint32_t>(item.id));
    if (const std::uint16_t atom = atomOf(item.className)) {
        word(0xFFFF);
        word(atom);
    } else {
        text(item.className);
    }
    if (isImage(item) && isNumber(item.text)) {  // an icon's or bitmap's resource by its number
        word(0xFFFF);
        word(static_cast<std::uint16_t>(std::atoi(item.text.c_str())));
    } else {
        text(item.text);
    }
    word(0);  // no creation data
}
