// The module's resources, embedded at build time from the files of resources/:
// the resource script, the header of its ids, and the bitmaps and icon it names.
#pragma once

struct EmbeddedResourceFile {
    const char* name;           // file name as the script names it, e.g. "WizHeader.bmp"
    const unsigned char* data;  // the file's bytes
    unsigned long size;         // number of bytes
};

// The text of ZAVSaveRestore.rc (UTF-8, zero-terminated).
const char* ModuleResourceScript();
// The text of resource.h (UTF-8, zero-terminated).
const char* ModuleResourceHeader();
// The files beside the script; *count receives their number (count may be null).
const EmbeddedResourceFile* ModuleResourceFiles(unsigned long* count);
