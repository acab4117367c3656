// A dialog template given in memory (DialogTemplate: a dialog the code builds, or one read
// from the script where no module has it compiled) in the system's binary form,
// DLGTEMPLATEEX, as windres writes it: the font the template names, the predefined
// control classes by their atoms, an icon's or bitmap's numeric name by its ordinal.
#pragma once

#include "classlib/core/DialogTemplate.h"

#include <cstdint>
#include <vector>

class TemplateBytes {
public:
    explicit TemplateBytes(const DialogTemplate& dialog);
    // DWORD-aligned, as the system reads it.
    const void* Data() const { return words_.data(); }

private:
    void word(std::uint16_t value) { words_.push_back(value); }
    void dword(std::uint32_t value);
    void text(const std::string& utf8);
    void alignToDword();
    void control(const DialogControl& control);
    std::vector<std::uint16_t> words_;
};
