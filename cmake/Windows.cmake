# The folders of the 32-bit Windows build, lowest first, and their tests. The platform
# layer is platform/windows/ there (the POSIX files of platform/ are left out).
find_package(Threads REQUIRED)
# _POSIX_THREAD_SAFE_FUNCTIONS: the C runtime's localtime_r and gmtime_r (on its _s forms).
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

add_subdirectory(runtime)
add_subdirectory(platform)

enable_testing()
add_subdirectory(tests/runtime)
add_subdirectory(tests/platform)

# The ZIP code's cryptography on the platform's (CNG), with its known answers.
add_library(zav_zip_crypto STATIC zip/WinZipAes.cpp zip/HmacSha256.cpp)
target_include_directories(zav_zip_crypto PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zav_zip_crypto PUBLIC zav_platform)
zav_test(zip_crypto_tests SOURCES tests/zip/WinZipAesTest.cpp LIBS zav_zip_crypto)

# inet/ and online/: the HTTP client on WinHTTP with its tests against the loopback Apache.
add_subdirectory(tests/online)
