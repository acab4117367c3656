// Tools library: directory removal.
#pragma once

// Removes everything inside the directory at the Windows path, and the directory
// itself when removeDirectory is true. Symbolic links are removed as links: their
// targets are never entered nor touched. True when everything asked was removed;
// a path that does not exist counts as removed.
bool RecurseDeleteDirectory(char const* path, bool removeDirectory);
