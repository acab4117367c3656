// Text helpers shared by the ZIP and unzip commands: quoted lists, path patterns,
// entry-name decoding and the safety test of entry names.
#pragma once

#include "runtime/Chaine.h"

#include <string>
#include <string_view>
#include <vector>

namespace ziptext {

// Splits a list of items: each is a run of characters in double quotes, or a run
// of non-blank characters. Quoted items may follow each other without a blank.
std::vector<std::string> SplitQuotedList(const char* list);

// Windows wildcard match of a path, ignoring case, with '/' and '\' equal.
// '*' and '?' match a separator only when crossSeparators is set.
bool PathPatternMatch(const char* pattern, const char* path, bool crossSeparators);

// Windows-1252 text of an entry name's bytes: UTF-8 when the archive marks it so
// (knownUtf8: the flag, or the Unicode path field's name) or when it is valid UTF-8,
// else code page 850. lossless is false when a character had no Windows-1252 form.
Chaine DecodeName(std::string_view bytes, bool knownUtf8, bool& lossless);

// The archive comment's bytes, decoded as DecodeName decodes a name without the flag.
Chaine DecodeComment(std::string_view bytes);

// The name with '/' separators, without empty or "." parts ("Durand//./a.btr" is
// "Durand/a.btr"; a directory keeps its final '/'). A name that begins with a
// separator is returned as it is.
Chaine CleanRelativeName(const Chaine& name);

// True when name (Windows-1252, '/' or '\' separators) is a relative path that
// stays below the directory it is extracted to: no empty name, no leading
// separator, no drive letter or other colon, no ".." part, no character
// Windows forbids in a name, no control character.
bool IsSafeRelativeName(const Chaine& name);
// The name with its control characters written as "\xHH", for a message.
Chaine PrintableName(const Chaine& name);

// SplitQuotedList's items as views into the list (which must outlive them).
std::vector<std::string_view> QuotedListItems(const char* list);

}  // namespace ziptext
