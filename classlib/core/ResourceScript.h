// Reader of the resource-script subset the module's resources are written in: #define
// lines (the ids' header), LANGUAGE, STRINGTABLE, DIALOG/DIALOGEX with their controls,
// BITMAP/ICON/custom-type file resources and VERSIONINFO. Other statements are skipped.
#pragma once

#include "classlib/core/ResourceModule.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class ResourceScript {
public:
    // Gives the bytes of a file named by the script (bitmaps, icons); false when absent.
    using FileLoader = std::function<bool(const std::string& name, std::vector<unsigned char>& bytes)>;

    ResourceScript();

    // Reads the #define lines of a header (the resource ids).
    bool ReadHeader(const std::string& text);
    // Reads a script into module. False with Error() set on a syntax error or a missing
    // file; unknown symbols in style expressions are kept as Warnings() (value 0).
    bool Read(const std::string& text, const FileLoader& files, ResourceModule& module);

    const std::string& Error() const { return error_; }
    const std::vector<std::string>& Warnings() const { return warnings_; }
    bool Symbol(const std::string& name, long& value) const;

private:
    struct Token {
        enum Kind { Word, Number, String, Punct, End } kind = End;
        std::string text;
        long number = 0;
        int line = 0;
    };
    class Lexer;

    bool readDefines(const std::string& text);
    bool statement(Lexer& lex, const FileLoader& files, ResourceModule& module);
    bool stringTable(Lexer& lex, ResourceModule& module);
    bool dialog(Lexer& lex, long id, bool extended, ResourceModule& module);
    bool control(Lexer& lex, const std::string& keyword, DialogTemplate& dialog);
    bool versionInfo(Lexer& lex, ResourceModule& module);
    bool fileResource(Lexer& lex, long id, const std::string& type, const FileLoader& files, ResourceModule& module);
    bool skipBlock(Lexer& lex);
    bool expression(Lexer& lex, long& value, long* removed = nullptr);
    bool primary(Lexer& lex, long& value);
    bool idValue(const Token& token, long& value);
    bool fail(const Token& at, const std::string& message);

    std::map<std::string, long> symbols_;
    WORD language_ = LANG_NEUTRAL_ID;
    std::string error_;
    std::vector<std::string> warnings_;
};
