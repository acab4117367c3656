// Checks of the embedded resource script with a small ad-hoc scan (the class library
// has the real parser): string table, dialog templates, bitmaps, icon and version block.
#include "resources/ModuleResources.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at '\n' and drops a '\r' before it, so CRLF and LF texts give the same lines:
// "a\r\nb\r\n" yields "a" and "b". A final line break adds no empty last line, but empty lines in
// between are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A string of blanks only has to return early: the length below is computed from b, which would be
// npos. For "  ab " b is 2 and the last non-blank is at 3, so two characters are taken.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// With a start position of 0, rfind can match at index 0 only, so the rest of the string is never
// searched.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Splits a statement's arguments at commas outside quoted texts ("" is a quote inside a text).
std::vector<std::string> Args(const std::string& s) {
    // Starting with one empty argument means the result is never empty: "" gives one empty
    // argument, and "a,,b" gives three with an empty one in the middle.
    std::vector<std::string> args(1);
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            // A doubled quote stays doubled in the result and does not end the quoted text. The
            // arguments are still raw script text, which Unquote decodes later: "a""b,c",5 splits
            // into "a""b,c" and 5.
            if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                args.back() += "\"\"";
                ++i;
                continue;
            }
            quoted = !quoted;
        }
        if (c == ',' && !quoted) {
            args.emplace_back();
            continue;
        }
        args.back() += c;
    }
    // Trimming comes after the split and touches only the ends of an argument. Blanks inside a
    // quoted text survive because the quote characters are kept and stand at the ends.
    for (auto& a : args) a = Trim(a);
    return args;
}

// The words outside quoted texts.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // The added blank ends a word that reaches the end of the string, so nothing has to be stored
    // after the loop.
    for (const char c : s + " ") {
        // A doubled quote toggles the flag twice and so needs no special case here, unlike in
        // Args.
        if (c == '"') quoted = !quoted;
        // The cast matters for accented characters, since isalnum is undefined for negative char
        // values. Everything except letters, digits and '_' separates words, signs included: -1
        // gives the word "1".
        const bool part = !quoted && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (part) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// One DIALOGEX template as Parse reads it. The members hold script text rather than decoded
// values.
struct Dialog {
    int w = 0, h = 0;
    // Whatever follows the keyword on its line, so a caption still has its quotes. Each stays
    // empty when the template has no such line.
    std::string style, caption, font;
    std::vector<std::string> controls;  // control lines, trimmed
    std::string text;                   // the whole template, to compare the two blocks
};

// Everything between one LANGUAGE line and the next. The maps hold a vector per id so that an id
// defined twice shows up as two elements instead of overwriting the first; names that do not
// resolve are collected under -2.
struct Block {
    std::string language;
    std::map<int, std::vector<std::string>> strings;  // id -> raw quoted texts
    std::map<int, std::vector<Dialog>> dialogs;
    std::vector<std::string> other;  // other resource statements (ICON, BITMAP, VERSIONINFO lines)
};

// The script in parsed form, built once from the two embedded texts and only read afterwards.
class Script {
public:
    Script() {
        // The header has to be read before the script, because Parse resolves symbolic names
        // through ids_.
        for (const auto& line : Lines(ModuleResourceHeader())) {
            std::istringstream in(line);
            std::string define, name, value;
            // Only lines with three tokens count, so an include guard, which has no value, is
            // skipped. Base 0 lets stoi take decimal and 0x numbers; a value that does not begin
            // with a number makes it throw.
            if (in >> define >> name >> value && define == "#define") ids_[name] = std::stoi(value, nullptr, 0);
        }
        Parse(Lines(ModuleResourceScript()));
    }

    const std::map<std::string, int>& Ids() const { return ids_; }
    const std::vector<Block>& Blocks() const { return blocks_; }
    // Trimmed lines, comments and preprocessor lines included, but only those that the outer loop
    // of Parse visits. The bodies of string tables and dialogs are consumed by the inner loops and
    // are not in here.
    const std::vector<std::string>& All() const { return all_; }

    // A numeric or symbolic id; -2 when the name is unknown.
    int Id(const std::string& token) const {
        // Tokens that start with a digit or a minus sign are numbers, again in base 0: "10700" and
        // "0x29CC" are the same id. The -2 for an unknown name stays distinct from IDC_STATIC,
        // which is -1.
        if (!token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-'))
            return std::stoi(token, nullptr, 0);
        const auto it = ids_.find(token);
        return it == ids_.end() ? -2 : it->second;
    }

private:
    // One index i is shared by the outer loop and the loops that consume a body: each inner loop
    // stops on the closing END, and the outer ++i steps over it. The function returns void because
    // ASSERT_NE needs that; when it fires, the remaining lines are not parsed.
    void Parse(const std::vector<std::string>& lines) {
        Block* block = nullptr;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string line = Trim(lines[i]);
            all_.push_back(line);
            // These lines are skipped before the check for a block, so comments and #include lines
            // may stand above the first LANGUAGE line.
            if (line.empty() || StartsWith(line, "//") || StartsWith(line, "#")) continue;
            if (StartsWith(line, "LANGUAGE ")) {
                blocks_.emplace_back();
                // The pointer is taken anew after each emplace_back, since growing the vector can
                // move the blocks and leave the old pointer dangling.
                block = &blocks_.back();
                block->language = Trim(line.substr(9));
                continue;
            }
            ASSERT_NE(block, nullptr) << "resource before any LANGUAGE line: " << line;
            if (line == "STRINGTABLE") {
                // Adding 2 steps over STRINGTABLE and the BEGIN that must be on the very next
                // line: with STRINGTABLE at index 40, the first entry is read at 42.
                for (i += 2; i < lines.size() && Trim(lines[i]) != "END"; ++i) {
                    const std::string entry = Trim(lines[i]);
                    const auto space = entry.find_first_of(" \t");
                    // An entry needs its id, a blank and its text on one line. Without a blank,
                    // space is npos and substr throws.
                    block->strings[Id(entry.substr(0, space))].push_back(Trim(entry.substr(space)));
                }
                continue;
            }
            const auto words = Words(line);
            if (words.size() >= 2 && words[1] == "DIALOGEX") {
                // The 8 is the length of "DIALOGEX". What follows is x, y, width, height, so "0,
                // 0, 347, 130" gives 347 at index 2 and 130 at index 3; at() throws if one is
                // absent.
                const auto args = Args(line.substr(line.find("DIALOGEX") + 8));
                Dialog d;
                d.w = std::stoi(args.at(2));
                d.h = std::stoi(args.at(3));
                d.text = line + "\n";
                // The lines before BEGIN may come in any order. One with another keyword is kept
                // in d.text only, so the comparison of the two blocks still sees it.
                for (++i; i < lines.size() && Trim(lines[i]) != "BEGIN"; ++i) {
                    const std::string head = Trim(lines[i]);
                    d.text += head + "\n";
                    if (StartsWith(head, "STYLE ")) d.style = head.substr(6);
                    if (StartsWith(head, "CAPTION ")) d.caption = head.substr(8);
                    if (StartsWith(head, "FONT ")) d.font = head.substr(5);
                }
                // The first ++i leaves the BEGIN line. Each line up to END counts as one control,
                // so a control has to be written on a single line.
                for (++i; i < lines.size() && Trim(lines[i]) != "END"; ++i) {
                    d.controls.push_back(Trim(lines[i]));
                    d.text += d.controls.back() + "\n";
                }
                block->dialogs[Id(words[0])].push_back(d);
                continue;
            }
            // Multi-line statements without a branch of their own, such as the version block,
            // arrive here line by line, with their BEGIN, VALUE and END lines.
            block->other.push_back(line);
        }
    }

    std::map<std::string, int> ids_;
    std::vector<Block> blocks_;
    std::vector<std::string> all_;
};

// The static local is built on the first call and shared by all tests, so a failed assertion in
// Parse is reported in whichever test asks first.
const Script& TheScript() {
    static const Script script;
    return script;
}

// The id a control line gives to its control.
int ControlId(const std::string& line) {
    const std::string keyword = Words(line).at(0);
    // Only the part after the keyword is split, which puts the id at a fixed index.
    const auto args = Args(line.substr(line.find(keyword) + keyword.size()));
    // These three have no text argument, so their id comes first: EDITTEXT 27324,... has it at 0,
    // while PUSHBUTTON "OK",1,... has it at 1.
    const bool idFirst = keyword == "EDITTEXT" || keyword == "COMBOBOX" || keyword == "LISTBOX";
    return TheScript().Id(args.at(idFirst ? 0 : 1));
}

TEST(ResourceScript, HasTheFrenchAnd2055Blocks) {
    const auto& blocks = TheScript().Blocks();
    // The count has to be asserted, not just expected, because the next lines index both blocks.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].language, "LANG_FRENCH, SUBLANG_FRENCH");
    EXPECT_EQ(blocks[1].language, "LANG_GERMAN, SUBLANG_GERMAN_SWISS");
}

TEST(ResourceScript, HeaderNamesResolveToTheirFixedNumbers) {
    const auto& ids = TheScript().Ids();
    const std::map<std::string, int> fixed = {{"IDB_WIZ_HEADER", 10700},
                                              {"IDB_RESULT_MARKS", 10701},
                                              {"IDB_WIZ_WATERMARK", 10702},
                                              {"IDI_PASSWORD", 10718},
                                              {"IDC_STATIC", -1},
                                              {"IDD_RESTORE_DEST", 10703},
                                              {"IDD_RESTORE_RAISON", 10725},
                                              {"IDS_RESTORE_CONFIRM_CANCEL", 10719},
                                              {"IDS_SUB_RAISON", 10804}};
    for (const auto& [name, value] : fixed) {
        // Checking with count first turns an absent name into a test failure; at() on the next
        // line would throw instead.
        ASSERT_TRUE(ids.count(name)) << name;
        EXPECT_EQ(ids.at(name), value) << name;
    }
    // Two names for one number are only allowed between different resource types.
    std::map<std::string, std::set<int>> byType;
    for (const auto& [name, value] : ids) {
        // The type is the part of the name before the first underscore. Dialog 10719 and string
        // 10719 can therefore coexist, as they land in the IDD and IDS sets, while two IDS names
        // for one number fail. IDC names are exempt and may share a number.
        const std::string type = name.substr(0, name.find('_'));
        EXPECT_TRUE(byType[type].insert(value).second || type == "IDC") << "duplicate " << type << " number " << value;
    }
}

TEST(ResourceStrings, EveryIdOnceInEachBlockWithTheSameTexts) {
    const auto& blocks = TheScript().Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& block : blocks) {
        std::set<int> expected;
        // The first range runs from 10719 to 10804 with a gap at 10802, which makes 85 ids.
        for (int id = 10719; id <= 10804; ++id)
            if (id != 10802) expected.insert(id);
        std::set<int> seen;
        for (const auto& [id, texts] : block.strings) {
            EXPECT_EQ(texts.size(), 1u) << "string " << id << " in " << block.language;
            // Texts added since the first ones take numbers of 10810-10999 only.
            if (id >= 10810 && id <= 10999) continue;
            // Ids outside the later range are collected here even when unexpected. A number such
            // as 10805, or the -2 of an unknown name, makes the set comparison fail.
            seen.insert(id);
        }
        EXPECT_EQ(seen, expected) << block.language;
    }
    // This compares the raw texts of all ids, including the later range that the loop above leaves
    // out.
    EXPECT_EQ(blocks[0].strings, blocks[1].strings);
}

// Raw script text -> the text a reader gets ("" is a quote; \n \t \\ are escapes).
std::string Unquote(const std::string& raw) {
    // The function returns a string, so it can only use EXPECT: malformed input is recorded as a
    // failure and still decoded as far as possible. The loop below leaves out the first and last
    // characters, the enclosing quotes.
    EXPECT_TRUE(raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') << raw;
    std::string out;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        if (raw[i] == '"' && raw[i + 1] == '"') {
            out += '"';
            ++i;
        } else if (raw[i] == '\\' && i + 2 < raw.size()) {
            const char e = raw[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            EXPECT_NE(raw[i], '"') << "unescaped quote in " << raw;
            out += raw[i];
        }
    }
    return out;
}

// Reads the first block only; the comparison of the two string tables covers the other one. The
// marker text stands in for an absent id, so a test can go on to the next id instead of throwing.
std::string French(int id) {
    const auto& strings = TheScript().Blocks().at(0).strings;
    const auto it = strings.find(id);
    return it == strings.end() ? std::string("<missing>") : Unquote(it->second.at(0));
}

// The printf conversions of a text, in order ("%%" is none).
std::string Conversions(const std::string& s) {
    std::string out;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '%') {
            // Only the one character after the percent sign is taken, so "%d sur %s" gives "ds",
            // but a width would appear in place of its letter: "%5d" gives "5".
            if (s[i + 1] != '%') out += s[i + 1];
            // Skipping the second character keeps "%%d" from being read as a conversion that
            // starts at the second percent sign.
            ++i;
        }
    return out;
}

TEST(ResourceStrings, FormatStringsCarryTheConversionsTheEnginesPass) {
    // printf takes its arguments by position, so the order of the letters matters as much as their
    // number. Ids of the first range that are not listed must have no conversion.
    const std::map<int, std::string> formats = {{10727, "dds"}, {10729, "ss"},  {10747, "ss"},
                                                {10748, "sss"}, {10772, "sds"}, {10792, "s"},
                                                {10794, "s"},   {10799, "ss"},  {10800, "ss"}};
    for (int id = 10719; id <= 10804; ++id) {
        if (id == 10802) continue;
        const auto it = formats.find(id);
        EXPECT_EQ(Conversions(French(id)), it == formats.end() ? "" : it->second) << "string " << id;
    }
}

// The engines' and pages' own texts: each one's conversions match what its caller passes.
TEST(ResourceStrings, LaterTextsCarryTheConversionsTheirCallersPass) {
    // Unlike the table above, this one covers only the ids it lists; an empty entry demands a text
    // without conversions.
    const std::map<int, std::string> formats = {{10875, "s"},   {10876, "d"}, {10877, "d"}, {10878, "d"}, {10879, ""},
                                                {10880, "dds"}, {10881, "s"}, {10882, ""},  {10883, ""},  {10884, ""},
                                                {10885, "s"},   {10886, "s"}, {10887, "s"}, {10888, "s"}, {10889, "s"},
                                                {10890, "s"},   {10891, "s"}, {10892, "s"}, {10893, "s"}, {10894, "s"}};
    for (const auto& [id, conversions] : formats) EXPECT_EQ(Conversions(French(id)), conversions) << "string " << id;
}

TEST(ResourceStrings, QuotesLineBreaksBlanksAndAccentsReadBack) {
    // Each text exercises another part of the decoding: doubled quotes, \n, a % that must stay as
    // it is, a trailing blank that trimming must leave alone, an accent at the start, and the bars
    // of a file filter.
    const std::map<int, std::string> texts = {
        {10722,
         "Des fichiers \".new\" se trouvant dans votre répertoire de destination n'ont pu être "
         "supprimés.\nLa restauration n'a donc pas été lancée."},
        {10792,
         "Attention ! Problème dans votre fichier de sauvegarde.\nPlusieurs fichiers \".%s\" ont le "
         "même chemin dans le zip.\nVoulez vous continuer ?"},
        {10779, "Restauration du fichier "},
        {10719, "Êtes-vous sûr d'abandonner la restauration ?"},
        {10771, "Fichiers compressés (*.zip)|*.zip|Tous les fichiers (*.*)|*.*||"},
    };
    for (const auto& [id, text] : texts) EXPECT_EQ(French(id), text) << "string " << id;
}

// The kind selects the styles that the inventory test requires: a bordered child without caption
// style, a child with a caption, or a popup with caption, system menu and modal frame.
enum Kind { kInterior, kExterior, kStandalone };

// Expected values for one template. The control list may be partial: the test looks for the ids
// given here and accepts others.
struct DialogCase {
    int id, w, h;
    Kind kind;
    const char* caption;        // "" for none
    std::vector<int> controls;  // ids the code binds or shows
};

// The number of rows is also the expected number of dialogs in each block, so a template added to
// the script needs a row here.
const std::vector<DialogCase>& Inventory() {
    static const std::vector<DialogCase> cases = {
        {10703, 347, 130, kInterior, "", {27324, 10782, 10784}},
        {10704, 347, 130, kInterior, "", {27325, 27326, 10772, 10773, 10774, 10775}},
        {10705, 347, 130, kInterior, "", {27324}},
        {10706, 348, 130, kInterior, "", {27323}},
        {10707, 347, 130, kInterior, "", {27327, 10782, 10784, 27320, 27321}},
        {10708, 347, 130, kInterior, "", {27331}},
        {10709, 347, 130, kInterior, "", {27344, 27345, 27346, 27349, 27330, 27322}},
        {10710, 338, 297, kStandalone, "Options avancées", {27331, 27341, 27335, 27337, 27338, 1, 2}},
        {10711, 347, 130, kInterior, "", {27347, 27348, 27342}},
        {10712, 270, 140, kStandalone, "Saisie d'un mot de passe", {27347, 27348, 27342, 1, 2}},
        {10713, 307, 57, kStandalone, "Progression sauvegarde", {27340, 27343, 27328}},
        {10714, 347, 130, kInterior, "", {27340, 27343, 10772, 10773}},
        {10715,
         272,
         97,
         kStandalone,
         "Sauvegarde des données",
         {27344, 27345, 27346, 27349, 27329, 27336, 27322, 27339, 2}},
        {10716, 316, 166, kStandalone, "Sauvegarde de données - Opération terminée", {27334, 1}},
        {10717, 347, 130, kInterior, "", {27341, 27335, 27337, 27338}},
        {10719, 347, 130, kInterior, "", {27332, 27333}},
        {10720, 347, 186, kExterior, "Sauvegarde des données", {}},
        {10721, 347, 186, kExterior, "Restauration d'une sauvegarde", {}},
        {10722, 348, 130, kInterior, "", {27334, 10779, 10781, 10778}},
        {10723, 347, 186, kExterior, "", {10774, 10785, 10780, 10779, 10781, 10778}},
        {10724, 347, 130, kInterior, "", {10775, 10776}},
        {10725, 347, 130, kInterior, "", {10786}},
    };
    return cases;
}

// Order, repetition and the '|' signs are lost. NOT is just another word here, so "NOT WS_VISIBLE"
// leaves both NOT and WS_VISIBLE in the set.
std::set<std::string> StyleWords(const std::string& style) {
    std::set<std::string> out;
    for (const auto& w : Words(style)) out.insert(w);
    return out;
}

TEST(ResourceDialogs, InventoryIdsSizesKindsCaptionsAndControls) {
    for (const auto& block : TheScript().Blocks()) {
        // The loop below only finds dialogs that are absent; comparing the counts also catches a
        // template that has no row.
        EXPECT_EQ(block.dialogs.size(), Inventory().size()) << block.language;
        for (const auto& c : Inventory()) {
            SCOPED_TRACE("dialog " + std::to_string(c.id) + " in " + block.language);
            const auto it = block.dialogs.find(c.id);
            // A failed ASSERT leaves the whole test, so the remaining dialogs and the other block
            // go unchecked in that run.
            ASSERT_NE(it, block.dialogs.end());
            ASSERT_EQ(it->second.size(), 1u);
            const Dialog& d = it->second[0];
            EXPECT_EQ(d.w, c.w);
            EXPECT_EQ(d.h, c.h);
            EXPECT_EQ(d.font, "8, \"MS Sans Serif\"");
            const auto style = StyleWords(d.style);
            // The required styles are a subset check: a template may have further styles without
            // failing.
            const std::set<std::string> required =
                c.kind == kInterior   ? std::set<std::string>{"WS_CHILD", "WS_BORDER"}
                : c.kind == kExterior ? std::set<std::string>{"WS_CHILD", "WS_CAPTION"}
                                      : std::set<std::string>{"WS_POPUP", "WS_CAPTION", "WS_SYSMENU", "DS_MODALFRAME"};
            for (const auto& s : required) EXPECT_TRUE(style.count(s)) << s;
            // Unquote records a failure for a text without quotes, so an absent caption must not
            // reach it.
            EXPECT_EQ(d.caption.empty() ? std::string() : Unquote(d.caption), c.caption);
            // A multiset keeps repeated ids. Static controls can share -1, while each id listed in
            // the inventory has to occur exactly once.
            std::multiset<int> ids;
            for (const auto& line : d.controls) ids.insert(ControlId(line));
            for (const int id : c.controls) EXPECT_EQ(ids.count(id), 1u) << "control " << id;
        }
    }
}

TEST(ResourceDialogs, TwoBlocksCarryTheSameTemplates) {
    const auto& blocks = TheScript().Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& [id, dialogs] : blocks[0].dialogs) {
        const auto it = blocks[1].dialogs.find(id);
        ASSERT_NE(it, blocks[1].dialogs.end()) << id;
        // The texts were assembled from trimmed lines, so a different indentation is no
        // difference. A dialog that only the second block has is not seen by this loop, but the
        // count in the inventory test shows it.
        EXPECT_EQ(dialogs.at(0).text, it->second.at(0).text) << id;
    }
}

// Every name in a template is an id of resource.h, a keyword of the controls, or a style
// of the subset the class library reads; an unknown name would make the reader fail.
TEST(ResourceDialogs, UseOnlyKnownIdsKeywordsAndStyles) {
    const std::set<std::string> known = {"LTEXT",
                                         "RTEXT",
                                         "CTEXT",
                                         "PUSHBUTTON",
                                         "DEFPUSHBUTTON",
                                         "EDITTEXT",
                                         "GROUPBOX",
                                         "ICON",
                                         "COMBOBOX",
                                         "LISTBOX",
                                         "CHECKBOX",
                                         "AUTOCHECKBOX",
                                         "RADIOBUTTON",
                                         "AUTORADIOBUTTON",
                                         "CONTROL",
                                         "NOT",
                                         "WS_CHILD",
                                         "WS_VISIBLE",
                                         "WS_TABSTOP",
                                         "WS_GROUP",
                                         "WS_BORDER",
                                         "WS_DISABLED",
                                         "WS_VSCROLL",
                                         "WS_HSCROLL",
                                         "WS_CAPTION",
                                         "WS_SYSMENU",
                                         "WS_POPUP",
                                         "DS_MODALFRAME",
                                         "DS_SETFONT",
                                         "DS_FIXEDSYS",
                                         "DS_CENTER",
                                         "DS_3DLOOK",
                                         "DS_CONTROL",
                                         "ES_PASSWORD",
                                         "ES_AUTOHSCROLL",
                                         "ES_MULTILINE",
                                         "ES_READONLY",
                                         "ES_WANTRETURN",
                                         "ES_LEFT",
                                         "BS_AUTOCHECKBOX",
                                         "BS_AUTORADIOBUTTON",
                                         "BS_PUSHBUTTON",
                                         "BS_DEFPUSHBUTTON",
                                         "BS_GROUPBOX",
                                         "BS_OWNERDRAW",
                                         "SS_LEFT",
                                         "SS_CENTER",
                                         "SS_RIGHT",
                                         "SS_ICON",
                                         "SS_BITMAP",
                                         "SS_SUNKEN",
                                         "SS_ETCHEDHORZ",
                                         "SS_NOPREFIX",
                                         "CBS_DROPDOWNLIST",
                                         "CBS_DROPDOWN",
                                         "CBS_SORT",
                                         "LBS_NOTIFY",
                                         "LBS_SORT",
                                         "LBS_OWNERDRAWFIXED",
                                         "LBS_HASSTRINGS",
                                         "LVS_REPORT",
                                         "LVS_SINGLESEL",
                                         "LVS_SHOWSELALWAYS",
                                         "LVS_NOSORTHEADER",
                                         "LVS_NOCOLUMNHEADER",
                                         "PBS_SMOOTH"};
    // The names have their quotes because Args keeps them, and they are compared with case.
    const std::set<std::string> classes = {"\"Button\"",       "\"Static\"",  "\"Edit\"",
                                           "\"ComboBox\"",     "\"ListBox\"", "\"msctls_progress32\"",
                                           "\"SysListView32\""};
    for (const auto& block : TheScript().Blocks())
        for (const auto& [id, dialogs] : block.dialogs) {
            const Dialog& d = dialogs.at(0);
            for (const auto& w : Words(d.style)) EXPECT_TRUE(known.count(w)) << id << ": " << w;
            for (const auto& line : d.controls) {
                for (const auto& w : Words(line)) {
                    // Numbers are skipped by their first digit; the sign of -1 is already gone,
                    // since Words treats it as a separator.
                    if (!std::isdigit(static_cast<unsigned char>(w[0]))) {
                        EXPECT_TRUE(known.count(w) || TheScript().Ids().count(w)) << id << ": " << w << " in " << line;
                    }
                }
                if (Words(line).at(0) == "CONTROL") {
                    // The whole line is split here, keyword included, so the first argument is
                    // CONTROL together with its text. In CONTROL "",27340,"msctls_progress32",...
                    // the class is therefore at index 2.
                    EXPECT_TRUE(classes.count(Args(line).at(2))) << line;
                }
            }
        }
}

// Little-endian reads of a file's bytes.
uint32_t U32(const EmbeddedResourceFile& f, size_t at) {
    // A read past the end is recorded as a failure and gives 0 without touching the data. memcpy
    // allows offsets that are not aligned, such as the 2 and 14 used for bitmaps; the result is
    // little-endian because the host is.
    EXPECT_LE(at + 4, f.size) << f.name;
    uint32_t v = 0;
    if (at + 4 <= f.size) std::memcpy(&v, f.data + at, 4);
    return v;
}
// Has the same bound as U32 but gives 0 without recording a failure, so a short file shows up in
// the caller's comparison.
uint16_t U16(const EmbeddedResourceFile& f, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= f.size) std::memcpy(&v, f.data + at, 2);
    return v;
}

// The name must match exactly, case included. The result points into the embedded table, or is
// null when no entry has that name.
const EmbeddedResourceFile* FileOf(const std::string& name) {
    unsigned long count = 0;
    const EmbeddedResourceFile* files = ModuleResourceFiles(&count);
    for (unsigned long i = 0; i < count; ++i)
        if (name == files[i].name) return &files[i];
    return nullptr;
}

// The file name that an "id BITMAP/ICON "file"" statement of the French block gives.
std::string FileNamed(int id, const std::string& type) {
    for (const auto& line : TheScript().Blocks().at(0).other) {
        const auto words = Words(line);
        // Comparing resolved ids lets the statement use either the symbolic name or the number.
        if (words.size() >= 2 && words[1] == type && TheScript().Id(words[0]) == id)
            return Unquote(Trim(line.substr(line.find('"'))));
    }
    return "";
}

TEST(ResourceBitmaps, SizeAndDepthOfTheInventory) {
    struct Case {
        int id, w, h, bpp;
    };
    for (const Case c : {Case{10700, 49, 49, 8}, Case{10701, 64, 16, 4}, Case{10702, 164, 325, 8}}) {
        SCOPED_TRACE("bitmap " + std::to_string(c.id));
        const EmbeddedResourceFile* f = FileOf(FileNamed(c.id, "BITMAP"));
        ASSERT_NE(f, nullptr);
        // 54 bytes are the 14-byte file header and the 40-byte info header; the fields read below
        // all lie within them.
        ASSERT_GE(f->size, 54u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->data), 2), "BM");
        EXPECT_EQ(U32(*f, 2), f->size);
        EXPECT_EQ(U32(*f, 14), 40u);
        EXPECT_EQ(static_cast<int>(U32(*f, 18)), c.w);
        EXPECT_EQ(static_cast<int>(U32(*f, 22)), c.h);
        EXPECT_EQ(U16(*f, 28), c.bpp);
        EXPECT_EQ(U32(*f, 30), 0u);  // uncompressed
        // Bitmap rows are padded to a multiple of four bytes: 49 pixels of 8 bits are 392 bits,
        // rounded up to 13 words of 32 bits, hence 52 bytes.
        const uint32_t stride = ((c.w * c.bpp + 31) / 32) * 4;
        // The pixel data must end exactly at the end of the file, which finds both truncated and
        // trailing bytes.
        EXPECT_EQ(U32(*f, 10) + stride * c.h, f->size);
    }
}

// The result lists take magenta as transparent: each 16 x 16 mark must keep its corners
// magenta and hold some other colour, and the success and error marks must differ.
TEST(ResourceBitmaps, ResultMarksAreFourImagesOnMagenta) {
    const EmbeddedResourceFile* f = FileOf(FileNamed(10701, "BITMAP"));
    ASSERT_NE(f, nullptr);
    // The lambda below unpacks two pixels per byte, so any other depth must stop the test here.
    ASSERT_EQ(U16(*f, 28), 4);
    const uint32_t offset = U32(*f, 10);
    auto rgb = [&](int x, int y) {  // top-down coordinates
        // Rows are stored from the bottom up and take 32 bytes each (64 pixels of 4 bits), so y 0
        // is the sixteenth stored row and y 15 the first.
        const size_t row = offset + static_cast<size_t>(15 - y) * 32;
        const uint8_t b = f->data[row + x / 2];
        // The left pixel of a pair is in the high four bits: x 6 and x 7 share byte 3, x 6 in its
        // upper half.
        const int index = x % 2 ? b & 0x0F : b >> 4;
        // The palette starts right after the headers, with four bytes per colour in the order
        // blue, green, red, reserved. Index 13 is at 54 + 52 = 106.
        const size_t pal = 54 + index * 4;
        return (uint32_t(f->data[pal + 2]) << 16) | (uint32_t(f->data[pal + 1]) << 8) | f->data[pal];
    };
    const uint32_t magenta = 0xFF00FF;
    // Each image is reduced to how often each colour occurs in it, without positions.
    std::vector<std::multiset<uint32_t>> colours(4);
    for (int image = 0; image < 4; ++image) {
        const int x0 = image * 16;
        EXPECT_EQ(rgb(x0, 0), magenta) << image;
        EXPECT_EQ(rgb(x0, 15), magenta) << image;
        EXPECT_EQ(rgb(x0 + 15, 0), magenta) << image;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (rgb(x0 + x, y) != magenta) colours[image].insert(rgb(x0 + x, y));
        EXPECT_GT(colours[image].size(), 20u) << "image " << image << " is nearly empty";
    }
    // Since only colour counts are compared, two marks that differ in shape alone would be taken
    // as equal.
    EXPECT_NE(colours[1], colours[2]);
}

TEST(ResourceIcon, PadlockHas32And16PixelImages) {
    const EmbeddedResourceFile* f = FileOf(FileNamed(10718, "ICON"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(U16(*f, 0), 0);
    EXPECT_EQ(U16(*f, 2), 1);
    const int count = U16(*f, 4);
    std::set<int> sizes;
    for (int i = 0; i < count; ++i) {
        // A 6-byte header is followed by 16-byte entries, so the second entry starts at 22. Its
        // first byte is the width, the length of the image is at +8 and its offset at +12.
        const size_t entry = 6 + 16 * i;
        ASSERT_LE(entry + 16, f->size);
        sizes.insert(f->data[entry]);
        EXPECT_LE(U32(*f, entry + 12) + U32(*f, entry + 8), f->size);
    }
    // A set ignores repeats, so the icon may hold several images of one size, but no third size.
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));
    // The icon exists in both language versions.
    for (const auto& block : TheScript().Blocks()) {
        bool found = false;
        for (const auto& line : block.other)
            found = found || (StartsWith(line, "IDI_PASSWORD") && line.find("ICON") != std::string::npos);
        EXPECT_TRUE(found) << block.language;
    }
}

TEST(ResourceVersion, DescribesTheModule) {
    std::map<std::string, std::string> values;
    std::string fileVersion, productVersion;
    for (const auto& line : TheScript().All()) {
        if (StartsWith(line, "FILEVERSION ")) fileVersion = Trim(line.substr(12));
        if (StartsWith(line, "PRODUCTVERSION ")) productVersion = Trim(line.substr(15));
        if (StartsWith(line, "VALUE ")) {
            const auto args = Args(line.substr(6));
            // Both arguments of each VALUE line must be quoted, since Unquote records a failure
            // otherwise. If a name occurs more than once, the last value read remains.
            values[Unquote(args.at(0))] = Unquote(args.at(1));
        }
    }
    // The fixed part of the version block uses commas and the string values use dots, so a version
    // change has to be made in both.
    EXPECT_EQ(fileVersion, "19,0,1012,0");
    EXPECT_EQ(productVersion, "19,0,1012,0");
    EXPECT_EQ(values["FileDescription"], "Sauvegarde/restauration");
    EXPECT_EQ(values["InternalName"], "ZAVSaveRestore");
    EXPECT_EQ(values["FileVersion"], "19.0.1012.0");
    EXPECT_EQ(values["ProductVersion"], "19.0.1012.0");
}

// A file of resources/, found from the test data directory (<root>/tests/data), which
// need not exist.
std::string ReadSource(const std::string& name) {
    std::string root = ZAV_TEST_DATA;
    root = root.substr(0, root.rfind("/tests/data"));
    // Binary mode keeps line endings as they are on disk, which a comparison byte for byte needs.
    // If the file cannot be opened, the failure is recorded and the result is empty.
    std::ifstream in(root + "/resources/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The embedded copy is byte for byte the files of resources/, and every file the script
// names is embedded.
TEST(ResourceEmbedding, MatchesTheSourceFiles) {
    EXPECT_EQ(ModuleResourceScript(), ReadSource("ZAVSaveRestore.rc"));
    EXPECT_EQ(ModuleResourceHeader(), ReadSource("resource.h"));
    unsigned long count = 0;
    const EmbeddedResourceFile* files = ModuleResourceFiles(&count);
    // Four is the three bitmaps and the icon that the script names.
    ASSERT_GE(count, 4u);
    for (unsigned long i = 0; i < count; ++i)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(files[i].data), files[i].size), ReadSource(files[i].name))
            << files[i].name;
    // The names come from the script itself, so a statement that is changed to a file not embedded
    // fails here.
    for (const auto& [id, type] : {std::pair{10700, "BITMAP"}, {10701, "BITMAP"}, {10702, "BITMAP"}, {10718, "ICON"}})
        EXPECT_NE(FileOf(FileNamed(id, type)), nullptr) << id;
}

}  // namespace
