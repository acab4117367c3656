# What the whole 32-bit Windows build sets: the system headers' options, the C runtime's
# thread-safe time functions (localtime_r and gmtime_r on its _s forms). The folders are
# the same as on Linux, each choosing its platform's sources.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
