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

# zip/: the ZIP format, with the tests that need no command above it. host/utility's ZIP
# commands still make POSIX calls of their own: they join when ZAV_ZIP_COMMANDS is set.
find_package(PkgConfig REQUIRED)
add_subdirectory(zip)
add_subdirectory(tests/zip)
set(ZAV_ZIP_COMMANDS OFF)

# host/: installation, folders, event log, tools, utility. Its window pieces (host/ui/) come
# with the class library's Win32 back end, inet/ with the inet/online block, the ZIP commands
# with zip/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
zav_sources(HOST_SOURCES ${PROJECT_SOURCE_DIR}/host)
list(FILTER HOST_SOURCES EXCLUDE REGEX "/host/(ui|inet)/")
if(NOT TARGET zav_zip)
  list(FILTER HOST_SOURCES EXCLUDE REGEX "/host/utility/(E(Un)?[Zz]ipCmd|ListedFile|ArchivePercentages)\\.cpp$")
endif()
zav_layer_library(zav_host ${HOST_SOURCES})
target_link_libraries(zav_host PUBLIC zav_platform zav_runtime PkgConfig::SQLITE3 PkgConfig::PUGIXML Threads::Threads)
if(TARGET zav_zip)
  target_link_libraries(zav_host PUBLIC zav_zip)
endif()
set_source_files_properties(${PROJECT_SOURCE_DIR}/host/utility/FileTests.cpp PROPERTIES COMPILE_DEFINITIONS
  "ZAV_APP_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};ZAV_APP_VERSION_MINOR=${PROJECT_VERSION_MINOR};ZAV_APP_VERSION_PATCH=${PROJECT_VERSION_PATCH};ZAV_APP_VERSION_TWEAK=0${PROJECT_VERSION_TWEAK}")
add_subdirectory(tests/host)

# The class library's core (its window back end comes with the Win32 one), the module's
# resources and the foundation.
add_subdirectory(classlib)
add_subdirectory(resources)
add_subdirectory(foundation)
# backup/ and restore/: the engines.
add_subdirectory(backup)
add_subdirectory(restore)

# inet/ and online/: the internet settings, the site check and the stored secret in the
# host library, the HTTP client on WinHTTP, the online module (in the component) and the
# stand-in service library DERUzIZO.dll (in libs/), with their tests against the loopback
# Apache.
zav_sources(INET_SOURCES ${PROJECT_SOURCE_DIR}/host/inet)
target_sources(zav_host PRIVATE ${INET_SOURCES})
add_subdirectory(online)
add_subdirectory(tests/online)

# The windows on the class library's Win32 back end: the host's window pieces (in
# ZAVHost.dll) and the backup and restore dialogs and wizards (in ZAVSaveRestore.dll).
add_subdirectory(host/ui)
add_subdirectory(backup_ui)
add_subdirectory(restore_ui)

# The modules and dist/ (libs/).
add_subdirectory(libs)
add_subdirectory(tests/resources)
add_subdirectory(tests/classlib)
add_subdirectory(tests/host_program)

# classlib/ on Win32: the class library on the system's windows, dialogs and common
# controls (classlib/win32), with its tests on real windows under Wine.
if(NOT TARGET zav_classlib_core)
  add_subdirectory(classlib)
endif()
add_subdirectory(tests/classlib/win32)

# apps/: zav.exe in dist/, with its command tests under Wine.
add_subdirectory(apps/zav)
add_subdirectory(tests/zav/windows)
