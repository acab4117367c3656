// The component's HTML pages (the backup report) as a person on this desktop reads
// them: the component writes them with Windows-form paths of the drive map, in
// Windows-1252; before the desktop's browser opens one, its texts and file links are
// given POSIX paths, with the page's escaping kept.
#pragma once

#include <string>

namespace ShownReport {

// The page (Windows-1252 HTML) with each drive-map path of its texts in POSIX form and
// each "file:///X:/..." link pointing at the POSIX path.
std::string Rewrite(const std::string& page);
// The shell-open hook of zav gui: rewrites an HTML page of the application's temporary
// directory in place; other documents are left alone.
void OnOpen(const char* posixPath);

}  // namespace ShownReport
