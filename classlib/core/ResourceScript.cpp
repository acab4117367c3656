/*
 * Reads resource script text by recursive descent and adds what it finds to a ResourceModule. Read
 * makes a Lexer with one token of lookahead and calls statement until the text ends; statement
 * hands over to the parser for each kind of resource. Names are looked up in symbols_, filled from
 * the built-in table, from ReadHeader and from #define lines met on the way, so a name must be
 * defined before it is used. language_ holds the last LANGUAGE statement. The first error stops
 * the reading, but resources added before it stay in the module.
 */
#include "classlib/core/ResourceScript.h"

#include <cctype>
#include <cstdlib>

// Splits the text into tokens and holds one ahead, so a parser can look with Peek and the Is tests
// before it takes anything. The text is held by reference and must outlive the lexer. A #define
// takes effect when the token before it is taken, because advance runs over the directive while it
// looks for the next token.
class ResourceScript::Lexer {
public:
    Lexer(const std::string& text, ResourceScript& owner) : text_(text), owner_(owner) { advance(); }

    const Token& Peek() const { return current_; }
    Token Next() {
        Token token = current_;
        advance();
        return token;
    }
    bool IsWord(const char* word) const { return current_.kind == Token::Word && current_.text == word; }
    bool IsPunct(char c) const { return current_.kind == Token::Punct && current_.text[0] == c; }
    bool IsBegin() const { return IsWord("BEGIN") || IsPunct('{'); }
    bool IsEnd() const { return IsWord("END") || IsPunct('}'); }
    // On a mismatch nothing is taken, so callers can try another form or name the waiting token in
    // their error.
    bool Accept(char c) {
        if (!IsPunct(c)) return false;
        advance();
        return true;
    }

private:
    void advance();
    void skipSpaceAndComments();
    void preprocessorLine();

    const std::string& text_;
    ResourceScript& owner_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // True until the first token of a line is read; only then does '#' open a directive.
    bool lineStart_ = true;
    Token current_;
};

void ResourceScript::Lexer::skipSpaceAndComments() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
            lineStart_ = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++pos_;
        } else if (text_.compare(pos_, 2, "//") == 0) {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        } else if (text_.compare(pos_, 2, "/*") == 0) {
            const std::size_t end = text_.find("*/", pos_ + 2);
            // An unclosed comment runs to the end of the text. Newlines inside it are counted to
            // keep the line numbers in messages right.
            const std::size_t stop = end == std::string::npos ? text_.size() : end + 2;
            for (; pos_ < stop; ++pos_)
                if (text_[pos_] == '\n') ++line_;
        } else if (c == '#' && lineStart_) {
            preprocessorLine();
        } else {
            return;
        }
    }
}

// #define lines give symbols; the other directives are ignored.
void ResourceScript::Lexer::preprocessorLine() {
    const std::size_t end = text_.find('\n', pos_);
    const std::string line = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
    // Stops on the newline rather than after it, so skipSpaceAndComments counts the line and sets
    // lineStart_ for a directive on the next one.
    pos_ = end == std::string::npos ? text_.size() : end;
    owner_.readDefines(line);
}

void ResourceScript::Lexer::advance() {
    skipSpaceAndComments();
    lineStart_ = false;
    // At the end of the text this blank token is what remains, and the parsers test for it as
    // Token::End. The line is noted before the token is read, so a string over several lines
    // reports where it starts.
    current_ = Token{};
    current_.line = line_;
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    if (c == 'L' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') ++pos_;  // L"..." strings
    const char d = text_[pos_];
    if (d == '"') {
        current_.kind = Token::String;
        ++pos_;
        std::string value;
        while (pos_ < text_.size()) {
            char ch = text_[pos_++];
            if (ch == '"') {
                // Two quotes in a row stand for one: "say ""hi""" gives say "hi". A quote on its
                // own ends the string, as does the end of the text.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    value += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (ch == '\\' && pos_ < text_.size()) {
                const char e = text_[pos_++];
                switch (e) {
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                case 'r': value += '\r'; break;
                case '0': value += '\0'; break;
                case 'a': value += '\a'; break;
                default: value += e; break;  // \\ and \"
                }
                continue;
            }
            if (ch == '\n') ++line_;
            value += ch;
        }
        current_.text = value;
    } else if (std::isdigit(static_cast<unsigned char>(d))) {
        current_.kind = Token::Number;
        char* end = nullptr;
        // Base 0 reads 0x10 as 16 and 010 as 8. strtoul accepts values such as 0x80000000, which
        // strtol would clamp where long has 32 bits; there the result turns negative but keeps its
        // bits. Suffixes such as L are then passed over.
        current_.number = static_cast<long>(std::strtoul(text_.c_str() + pos_, &end, 0));
        pos_ = static_cast<std::size_t>(end - text_.c_str());
        while (pos_ < text_.size() &&
               (text_[pos_] == 'L' || text_[pos_] == 'l' || text_[pos_] == 'U' || text_[pos_] == 'u'))
            ++pos_;
    } else if (std::isalpha(static_cast<unsigned char>(d)) || d == '_') {
        current_.kind = Token::Word;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            ++pos_;
        current_.text = text_.substr(start, pos_ - start);
    } else {
        current_.kind = Token::Punct;
        current_.text = std::string(1, d);
        ++pos_;
    }
}

namespace {

struct NamedValue {
    const char* name;
    long value;
};

// Names a script may use without any header. The constructor loads them first, so a #define of the
// same name replaces the built-in value. Values above 0x7FFFFFFF are negative where long has 32
// bits, and casting to DWORD brings the bits back.
const NamedValue builtinSymbols[] = {
    {"WS_CHILD", 0x40000000L},
    {"WS_VISIBLE", 0x10000000L},
    {"WS_TABSTOP", 0x00010000L},
    {"WS_GROUP", 0x00020000L},
    {"WS_BORDER", 0x00800000L},
    {"WS_DISABLED", 0x08000000L},
    {"WS_VSCROLL", 0x00200000L},
    {"WS_HSCROLL", 0x00100000L},
    {"WS_CAPTION", 0x00C00000L},
    {"WS_SYSMENU", 0x00080000L},
    {"WS_POPUP", static_cast<long>(0x80000000UL)},
    {"WS_EX_CLIENTEDGE", 0x200},
    {"WS_EX_STATICEDGE", 0x20000},
    {"WS_EX_TRANSPARENT", 0x20},
    {"WS_EX_CONTROLPARENT", 0x10000},
    {"DS_MODALFRAME", 0x80},
    {"DS_SETFONT", 0x40},
    {"DS_FIXEDSYS", 0x8},
    {"DS_CENTER", 0x800},
    {"DS_3DLOOK", 0x4},
    {"DS_CONTROL", 0x400},
    {"DS_SHELLFONT", 0x48},
    {"ES_PASSWORD", 0x20},
    {"ES_AUTOHSCROLL", 0x80},
    {"ES_AUTOVSCROLL", 0x40},
    {"ES_MULTILINE", 0x4},
    {"ES_READONLY", 0x800},
    {"ES_WANTRETURN", 0x1000},
    {"ES_LEFT", 0},
    {"ES_NUMBER", 0x2000},
    {"BS_AUTOCHECKBOX", 0x3},
    {"BS_AUTORADIOBUTTON", 0x9},
    {"BS_PUSHBUTTON", 0},
    {"BS_CHECKBOX", 0x2},
    {"BS_DEFPUSHBUTTON", 0x1},
    {"BS_GROUPBOX", 0x7},
    {"BS_OWNERDRAW", 0xB},
    {"BS_RADIOBUTTON", 0x4},
    {"BS_MULTILINE", 0x2000},
    {"BS_LEFT", 0x100},
    {"BS_FLAT", 0x8000},
    {"SS_LEFT", 0},
    {"SS_CENTER", 1},
    {"SS_RIGHT", 2},
    {"SS_ICON", 3},
    {"SS_BITMAP", 0xE},
    {"SS_SUNKEN", 0x1000},
    {"SS_ETCHEDHORZ", 0x10},
    {"SS_NOPREFIX", 0x80},
    {"SS_NOTIFY", 0x100},
    {"SS_CENTERIMAGE", 0x200},
    {"SS_LEFTNOWORDWRAP", 0xC},
    {"SS_REALSIZEIMAGE", 0x800},
    {"CBS_DROPDOWNLIST", 3},
    {"CBS_DROPDOWN", 2},
    {"CBS_SIMPLE", 1},
    {"CBS_SORT", 0x100},
    {"CBS_AUTOHSCROLL", 0x40},
    {"LBS_NOTIFY", 1},
    {"LBS_SORT", 2},
    {"LBS_OWNERDRAWFIXED", 0x10},
    {"LBS_HASSTRINGS", 0x40},
    {"LBS_NOINTEGRALHEIGHT", 0x100},
    {"LBS_NOSEL", 0x4000},
    {"LVS_REPORT", 1},
    {"LVS_SINGLESEL", 4},
    {"LVS_SHOWSELALWAYS", 8},
    {"LVS_NOSORTHEADER", 0x8000},
    {"LVS_NOCOLUMNHEADER", 0x4000},
    {"LVS_ALIGNLEFT", 0x800},
    {"PBS_SMOOTH", 1},
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDC_STATIC", -1},
    {"VS_VERSION_INFO", 1},
    {"LANG_NEUTRAL", 0},
    {"SUBLANG_NEUTRAL", 0},
    {"SUBLANG_DEFAULT", 1},
    {"SUBLANG_SYS_DEFAULT", 2},
    {"LANG_FRENCH", 0x0C},
    {"SUBLANG_FRENCH", 1},
    {"LANG_GERMAN", 0x07},
    {"SUBLANG_GERMAN", 1},
    {"SUBLANG_GERMAN_SWISS", 2},
    {"LANG_ENGLISH", 0x09},
    {"SUBLANG_ENGLISH_US", 1},
    {"VS_FF_DEBUG", 1},
    {"VS_FFI_FILEFLAGSMASK", 0x3F},
    {"VOS_NT_WINDOWS32", 0x40004},
    {"VOS__WINDOWS32", 4},
    {"VOS_NT", 0x40000},
    {"VFT_DLL", 2},
    {"VFT_APP", 1},
    {"VFT2_UNKNOWN", 0},
};

// What a control keyword stands for: the window class, the style bits it starts with, and whether
// a text comes before the id.
struct ControlKind {
    const char* keyword;
    const char* className;
    long style;
    bool textFirst;
};

// 0x00020000 is WS_GROUP, 0x00010000 WS_TABSTOP and 0x00800000 WS_BORDER, as in builtinSymbols.
// DEFPUSHBUTTON thus starts with 0x00010001. CONTROL has no class or style here because its
// statement gives both.
const ControlKind controlKinds[] = {
    {"LTEXT", "Static", 0x0 | 0x00020000L, true},
    {"RTEXT", "Static", 0x2 | 0x00020000L, true},
    {"CTEXT", "Static", 0x1 | 0x00020000L, true},
    {"PUSHBUTTON", "Button", 0x0 | 0x00010000L, true},
    {"DEFPUSHBUTTON", "Button", 0x1 | 0x00010000L, true},
    {"GROUPBOX", "Button", 0x7, true},
    {"CHECKBOX", "Button", 0x2 | 0x00010000L, true},
    {"AUTOCHECKBOX", "Button", 0x3 | 0x00010000L, true},
    {"RADIOBUTTON", "Button", 0x4, true},
    {"AUTORADIOBUTTON", "Button", 0x9, true},
    {"EDITTEXT", "Edit", 0x00800000L | 0x00010000L, false},
    {"COMBOBOX", "ComboBox", 0x1 | 0x00010000L, false},
    {"LISTBOX", "ListBox", 0x1 | 0x00800000L, false},
    {"ICON", "Static", 0x3, true},
    {"CONTROL", "", 0, true},
};

const ControlKind* findControlKind(const std::string& word) {
    for (const ControlKind& kind : controlKinds)
        if (word == kind.keyword) return &kind;
    return nullptr;
}

// The class names of the templates, in the spelling used by the ui layer.
std::string canonicalClass(const std::string& name) {
    static const char* known[] = {"Button",        "Static",       "Edit", "ComboBox", "ListBox", "msctls_progress32",
                                  "SysListView32", "SysTreeView32"};
    // Compares in lower case and returns the listed spelling, so BUTTON becomes Button. A name not
    // in the list comes back unchanged.
    for (const char* k : known) {
        std::string a = name, b = k;
        for (auto& ch : a) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (auto& ch : b) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (a == b) return k;
    }
    return name;
}

// WS_CHILD | WS_VISIBLE, given to each control unless the script takes a bit away with NOT.
const DWORD childVisible = 0x40000000u | 0x10000000u;

}  // namespace

ResourceScript::ResourceScript() {
    for (const NamedValue& symbol : builtinSymbols) symbols_[symbol.name] = symbol.value;
}

bool ResourceScript::Symbol(const std::string& name, long& value) const {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) return false;
    value = it->second;
    return true;
}

// The names stay in symbols_ for later Read calls, so headers have to be read before the scripts
// that use them. Lines other than #define are passed over, and the result is true whatever the
// text holds.
bool ResourceScript::ReadHeader(const std::string& text) { return readDefines(text); }

// Reads "#define NAME value" lines; values are numbers, symbols or parenthesised numbers.
bool ResourceScript::readDefines(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] != '#') continue;
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || line.compare(i, 6, "define") != 0) continue;
        i = line.find_first_not_of(" \t", i + 6);
        if (i == std::string::npos) continue;
        std::size_t nameEnd = i;
        while (nameEnd < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[nameEnd])) || line[nameEnd] == '_'))
            ++nameEnd;
        const std::string name = line.substr(i, nameEnd - i);
        std::string value = line.substr(nameEnd);
        const std::size_t comment = value.find("//");
        if (comment != std::string::npos) value.erase(comment);
        std::string digits;
        // Dropping brackets and blanks turns (-1) into -1, which the test below can recognise as a
        // number by its first character.
        for (char c : value)
            if (c != '(' && c != ')' && c != ' ' && c != '\t' && c != '\r') digits += c;
        if (digits.empty()) continue;
        if (std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '-') {
            symbols_[name] = std::strtol(digits.c_str(), nullptr, 0);
        } else {
            long other = 0;
            // Copies the value as it is now: the other name must come first, and redefining it
            // later does not change this one. With an unknown name the line is ignored.
            if (Symbol(digits, other)) symbols_[name] = other;
        }
    }
    return true;
}

bool ResourceScript::fail(const Token& at, const std::string& message) {
    // Only the first message is kept, because callers may add a vaguer one as the failure passes
    // up. Returning false lets them write return fail(...).
    if (error_.empty()) error_ = "line " + std::to_string(at.line) + ": " + message;
    return false;
}

// Unlike primary, this gives no warning for an unknown name, since statement decides whether a
// missing number matters.
bool ResourceScript::idValue(const Token& token, long& value) {
    if (token.kind == Token::Number) {
        value = token.number;
        return true;
    }
    if (token.kind == Token::Word && Symbol(token.text, value)) return true;
    return false;
}

// Reads one operand and takes its token even when it fails. A minus or ~ applies to the next
// operand only, so -1 | 2 is (-1) | 2.
bool ResourceScript::primary(Lexer& lex, long& value) {
    const Token token = lex.Next();
    if (token.kind == Token::Punct && token.text == "(") {
        // NOT terms inside brackets clear bits within the brackets only, as no removed pointer is
        // passed on.
        if (!expression(lex, value)) return false;
        if (!lex.Accept(')')) return fail(lex.Peek(), "')' expected");
        return true;
    }
    if (token.kind == Token::Punct && token.text == "-") {
        if (!primary(lex, value)) return false;
        value = -value;
        return true;
    }
    if (token.kind == Token::Punct && token.text == "~") {
        if (!primary(lex, value)) return false;
        value = ~value;
        return true;
    }
    if (token.kind == Token::Number) {
        value = token.number;
        return true;
    }
    if (token.kind == Token::Word) {
        if (!Symbol(token.text, value)) {
            // An unknown name counts as 0 and the reading goes on, so a missing header shows up in
            // warnings_ and not as an error.
            warnings_.push_back("line " + std::to_string(token.line) + ": unknown symbol " + token.text);
            value = 0;
        }
        return true;
    }
    return fail(token, "value expected");
}

// a | b | NOT c + d ...: the NOT terms are gathered into *removed.
bool ResourceScript::expression(Lexer& lex, long& value, long* removed) {
    value = 0;
    long gone = 0;
    bool first = true;
    for (;;) {
        // A token that is no separator ends the expression and stays for the caller, such as the
        // comma between two values.
        if (!first && !(lex.Accept('|') || lex.Accept('+'))) break;
        first = false;
        if (lex.IsWord("NOT")) {
            lex.Next();
            long term = 0;
            if (!primary(lex, term)) return false;
            // A NOT term clears bits gathered so far, and gone remembers it for bits the caller
            // adds itself. WS_TABSTOP | NOT WS_VISIBLE returns 0x00010000 with 0x10000000 in
            // *removed.
            gone |= term;
            value &= ~term;
            continue;
        }
        long term = 0;
        if (!primary(lex, term)) return false;
        value |= term;
    }
    if (removed) *removed = gone;
    return true;
}

bool ResourceScript::Read(const std::string& text, const FileLoader& files, ResourceModule& module) {
    // Only the error is reset: warnings_, symbols_ and language_ carry over from an earlier call.
    error_.clear();
    Lexer lex(text, *this);
    while (lex.Peek().kind != Token::End)
        if (!statement(lex, files, module)) return false;
    return true;
}

// Skips a BEGIN...END block with the blocks inside it. For BEGIN BEGIN END END depth runs 1, 2, 1,
// 0. The loop tests at the end because depth is 0 until the opening BEGIN has been counted.
bool ResourceScript::skipBlock(Lexer& lex) {
    if (!lex.IsBegin()) return fail(lex.Peek(), "BEGIN expected");
    int depth = 0;
    do {
        if (lex.Peek().kind == Token::End) return fail(lex.Peek(), "END expected");
        if (lex.IsBegin())
            ++depth;
        else if (lex.IsEnd())
            --depth;
        lex.Next();
    } while (depth > 0);
    return true;
}

bool ResourceScript::statement(Lexer& lex, const FileLoader& files, ResourceModule& module) {
    const Token head = lex.Next();
    if (head.kind == Token::Word && head.text == "LANGUAGE") {
        long primaryLang = 0, subLang = 0;
        if (!expression(lex, primaryLang) || !lex.Accept(',') || !expression(lex, subLang))
            return fail(head, "LANGUAGE needs two values");
        // The sublanguage sits above the low ten bits: LANG_FRENCH 12 with SUBLANG_FRENCH 1 gives
        // 1024 + 12 = 1036. It holds for the statements that follow, until the next LANGUAGE.
        language_ = static_cast<WORD>((subLang << 10) | primaryLang);
        return true;
    }
    if (head.kind == Token::Word && head.text == "STRINGTABLE") return stringTable(lex, module);
    if (head.kind != Token::Word && head.kind != Token::Number) return fail(head, "resource statement expected");

    long id = 0;
    // Failure is not yet an error: VERSIONINFO and skipped blocks need no number, but a dialog
    // does.
    const bool numericId = idValue(head, id);
    const Token type = lex.Next();
    if (type.kind != Token::Word && type.kind != Token::Number) return fail(type, "resource type expected");
    // A numeric type is kept as decimal text, so a file of type 256 is stored by AddData under
    // "256".
    const std::string typeName = type.kind == Token::Word ? type.text : std::to_string(type.number);

    if (typeName == "DIALOG" || typeName == "DIALOGEX") {
        if (!numericId) return fail(head, "unknown dialog id " + head.text);
        return dialog(lex, id, typeName == "DIALOGEX", module);
    }
    if (typeName == "VERSIONINFO") return versionInfo(lex, module);
    if (lex.Peek().kind == Token::String) {
        if (!numericId) {
            warnings_.push_back("line " + std::to_string(head.line) + ": named resource " + head.text + " skipped");
            lex.Next();
            return true;
        }
        return fileResource(lex, id, typeName, files, module);
    }
    // MENU, ACCELERATORS, TEXTINCLUDE, DESIGNINFO and inline data: not used here.
    while (lex.Peek().kind != Token::End && !lex.IsBegin()) lex.Next();
    return skipBlock(lex);
}

bool ResourceScript::fileResource(Lexer& lex, long id, const std::string& type, const FileLoader& files,
                                  ResourceModule& module) {
    const Token file = lex.Next();
    std::vector<unsigned char> bytes;
    const bool loaded = files && files(file.text, bytes);
    const UINT uid = static_cast<UINT>(id);
    // A missing bitmap or icon stops the reading, while other file types only leave a warning
    // below.
    if (type == "BITMAP" || type == "ICON") {
        if (!loaded) return fail(file, "file not found: " + file.text);
        if (type == "BITMAP")
            module.AddBitmap(language_, uid, std::move(bytes));
        else
            module.AddIcon(language_, uid, std::move(bytes));
    } else if (loaded) {
        module.AddData(language_, type, uid, std::move(bytes));
    } else {
        warnings_.push_back("line " + std::to_string(file.line) + ": file not found: " + file.text);
    }
    return true;
}

bool ResourceScript::stringTable(Lexer& lex, ResourceModule& module) {
    // A LANGUAGE option inside the statement changes this copy, so it holds for this table alone.
    WORD language = language_;
    while (!lex.IsBegin()) {
        const Token option = lex.Next();
        if (option.kind == Token::End) return fail(option, "BEGIN expected");
        if (option.kind == Token::Word && option.text == "LANGUAGE") {
            long p = 0, s = 0;
            if (!expression(lex, p) || !lex.Accept(',') || !expression(lex, s)) return fail(option, "bad LANGUAGE");
            language = static_cast<WORD>((s << 10) | p);
        }
    }
    lex.Next();
    while (!lex.IsEnd()) {
        long id = 0;
        const Token idToken = lex.Peek();
        if (idToken.kind == Token::End) return fail(idToken, "END expected");
        if (!expression(lex, id)) return false;
        // The comma may be missing, so 101 "text" reads like 101, "text".
        lex.Accept(',');
        const Token text = lex.Next();
        if (text.kind != Token::String) return fail(text, "string expected");
        // An id given twice in one language keeps the later text. Strings are added one by one, so
        // those before an error remain.
        module.AddString(language, static_cast<UINT>(id), text.text);
    }
    lex.Next();
    return true;
}

bool ResourceScript::dialog(Lexer& lex, long id, bool extended, ResourceModule& module) {
    // Filled locally and added to the module only after the closing END, so a dialog that fails
    // halfway is not added.
    DialogTemplate dialog;
    dialog.id = static_cast<int>(id);
    long v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !lex.Accept(',')) return fail(lex.Peek(), "',' expected in dialog size");
        if (!expression(lex, v[i])) return false;
    }
    dialog.x = static_cast<int>(v[0]);
    dialog.y = static_cast<int>(v[1]);
    dialog.cx = static_cast<int>(v[2]);
    dialog.cy = static_cast<int>(v[3]);
    if (lex.Accept(',')) {  // help id
        long help = 0;
        if (!expression(lex, help)) return false;
    }
    (void)extended;
    WORD language = language_;
    dialog.style = 0x80000000u | 0x00C00000u | 0x00080000u;  // WS_POPUP | WS_CAPTION | WS_SYSMENU by default
    while (!lex.IsBegin()) {
        const Token option = lex.Next();
        if (option.kind != Token::Word) return fail(option, "dialog option or BEGIN expected");
        long value = 0;
        if (option.text == "STYLE") {
            if (!expression(lex, value)) return false;
            // Replaces the default style entirely: STYLE WS_CHILD alone leaves no caption or popup
            // bit.
            dialog.style = static_cast<DWORD>(value);
        } else if (option.text == "EXSTYLE") {
            if (!expression(lex, value)) return false;
            dialog.exStyle = static_cast<DWORD>(value);
        } else if (option.text == "CAPTION") {
            const Token caption = lex.Next();
            if (caption.kind != Token::String) return fail(caption, "caption text expected");
            dialog.caption = caption.text;
        } else if (option.text == "FONT") {
            if (!expression(lex, value) || !lex.Accept(',')) return fail(option, "FONT size expected");
            dialog.fontSize = static_cast<int>(value);
            const Token name = lex.Next();
            if (name.kind != Token::String) return fail(name, "font name expected");
            dialog.fontName = name.text;
            // Weight, italic and one more value are optional, but each needs the one before it.
            // The last is read and dropped.
            if (lex.Accept(',')) {
                if (!expression(lex, value)) return false;
                dialog.fontWeight = static_cast<int>(value);
                if (lex.Accept(',')) {
                    if (!expression(lex, value)) return false;
                    dialog.italic = value != 0;
                    if (lex.Accept(',') && !expression(lex, value)) return false;
                }
            }
        } else if (option.text == "LANGUAGE") {
            long p = 0, s = 0;
            if (!expression(lex, p) || !lex.Accept(',') || !expression(lex, s)) return fail(option, "bad LANGUAGE");
            language = static_cast<WORD>((s << 10) | p);
        } else if (option.text == "MENU" || option.text == "CLASS" || option.text == "CHARACTERISTICS" ||
                   option.text == "VERSION") {
            // Takes exactly one token as the option's argument and drops it.
            lex.Next();
        } else {
            return fail(option, "unknown dialog option " + option.text);
        }
    }
    lex.Next();
    while (!lex.IsEnd()) {
        // At the end of the text this yields a token that is not a Word, so a missing END fails
        // instead of looping for ever.
        const Token keyword = lex.Next();
        if (keyword.kind != Token::Word) return fail(keyword, "control statement expected");
        if (!control(lex, keyword.text, dialog)) return false;
    }
    lex.Next();
    module.AddDialog(language, std::move(dialog));
    return true;
}

// Reads one control after its keyword. CONTROL is followed by text, id, class, style, position,
// size and an optional extended style. The other keywords take id, position and size, with a text
// first where textFirst says so, and may end with a style and an extended style.
bool ResourceScript::control(Lexer& lex, const std::string& keyword, DialogTemplate& dialog) {
    const ControlKind* kind = findControlKind(keyword);
    if (!kind) return fail(lex.Peek(), "unknown control " + keyword);
    DialogControl control;
    control.statement = keyword;
    control.className = kind->className;
    auto number = [&](long& out) -> bool { return expression(lex, out); };
    auto comma = [&]() -> bool { return lex.Accept(',') || fail(lex.Peek(), "',' expected after " + keyword); };

    if (kind->textFirst) {
        const Token text = lex.Next();
        if (text.kind == Token::String || text.kind == Token::Word) {
            long value = 0;
            // A known symbol becomes its number as text: with IDI_APP defined as 128, ICON IDI_APP
            // gives "128". An unknown word stays as written, without a warning.
            control.text = text.kind == Token::Word && Symbol(text.text, value) ? std::to_string(value) : text.text;
        } else if (text.kind == Token::Number) {
            control.text = std::to_string(text.number);
        } else {
            return fail(text, "control text expected");
        }
        if (!comma()) return false;
    }
    long id = 0;
    if (!number(id) || !comma()) return false;
    control.id = static_cast<int>(id);

    long style = 0, removed = 0;
    if (keyword == "CONTROL") {
        const Token cls = lex.Next();
        if (cls.kind != Token::String && cls.kind != Token::Word) return fail(cls, "class name expected");
        control.className = canonicalClass(cls.text);
        if (!comma() || !expression(lex, style, &removed) || !comma()) return false;
    }
    // The zeros stay as cx and cy when an ICON statement stops after x and y.
    long pos[4] = {0, 0, 0, 0};
    const int count = 4;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (keyword == "ICON" && i == 2 && !lex.IsPunct(',')) break;  // ICON may omit its size
            if (!comma()) return false;
        }
        if (!number(pos[i])) return false;
    }
    control.x = static_cast<int>(pos[0]);
    control.y = static_cast<int>(pos[1]);
    control.cx = static_cast<int>(pos[2]);
    control.cy = static_cast<int>(pos[3]);
    if (keyword == "CONTROL") {
        // The removed bits are cleared last so that NOT WS_VISIBLE wins over childVisible.
        // WS_TABSTOP | NOT WS_VISIBLE gives 0x50010000 & ~0x10000000 = 0x40010000.
        control.style = (static_cast<DWORD>(style) | childVisible) & ~static_cast<DWORD>(removed);
        if (lex.Accept(',')) {
            long ex = 0;
            if (!expression(lex, ex)) return false;
            control.exStyle = static_cast<DWORD>(ex);
        }
    } else {
        long given = 0;
        if (lex.Accept(',') && !expression(lex, given, &removed)) return false;
        // The given style adds to the keyword's own, and only NOT takes bits away. EDITTEXT with
        // NOT WS_BORDER goes from 0x50810000 to 0x50010000.
        control.style =
            (static_cast<DWORD>(kind->style) | static_cast<DWORD>(given) | childVisible) & ~static_cast<DWORD>(removed);
        if (lex.Accept(',')) {
            long ex = 0;
            if (!expression(lex, ex)) return false;
            control.exStyle = static_cast<DWORD>(ex);
        }
    }
    dialog.controls.push_back(std::move(control));
    return true;
}

bool ResourceScript::versionInfo(Lexer& lex, ResourceModule& module) {
    // Built locally and set on the module after the last END, so a failed read leaves the module's
    // version as it was.
    VersionBlock version;
    while (!lex.IsBegin()) {
        const Token option = lex.Next();
        if (option.kind != Token::Word) return fail(option, "version statement expected");
        if (option.text == "FILEVERSION" || option.text == "PRODUCTVERSION") {
            std::array<WORD, 4>& target = option.text == "FILEVERSION" ? version.fileVersion : version.productVersion;
            for (int i = 0; i < 4; ++i) {
                long value = 0;
                if (i > 0 && !lex.Accept(',')) return fail(lex.Peek(), "',' expected in version");
                if (!expression(lex, value)) return false;
                target[static_cast<std::size_t>(i)] = static_cast<WORD>(value);
            }
        } else {
            long value = 0;
            if (!expression(lex, value)) return false;
        }
    }
    // BLOCK "StringFileInfo" BEGIN BLOCK "040c04b0" BEGIN VALUE "Name", "text" END END ...
    int depth = 0;
    // Only values inside StringFileInfo are kept. In the layout above its BLOCK is met at depth 1,
    // so stringsDepth is 2; the language block runs at depth 3, and the END met at depth 2 clears
    // inStrings.
    bool inStrings = false;
    int stringsDepth = 0;
    do {
        if (lex.Peek().kind == Token::End) return fail(lex.Peek(), "END expected");
        if (lex.IsBegin()) {
            ++depth;
            lex.Next();
        } else if (lex.IsEnd()) {
            if (inStrings && depth == stringsDepth) inStrings = false;
            --depth;
            lex.Next();
        } else if (lex.IsWord("BLOCK")) {
            lex.Next();
            const Token name = lex.Next();
            if (name.text == "StringFileInfo") {
                inStrings = true;
                stringsDepth = depth + 1;
            }
        } else if (lex.IsWord("VALUE")) {
            lex.Next();
            const Token name = lex.Next();
            bool firstItem = true;
            while (lex.Accept(',')) {
                const Token item = lex.Next();
                // Only the first item counts, and only if it is a string. The values of all
                // language blocks share one map, so a name given twice keeps the later text.
                if (firstItem && inStrings && item.kind == Token::String) version.values[name.text] = item.text;
                firstItem = false;
            }
        } else {
            lex.Next();
        }
    } while (depth > 0);
    module.SetVersion(std::move(version));
    return true;
}
