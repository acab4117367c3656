// fontconfig keeps caches it never frees; LeakSanitizer reads these suppressions at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
