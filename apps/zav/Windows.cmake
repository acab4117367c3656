# zav.exe: the commands on Windows. What needs the Linux desktop or system (schedules as
# systemd or cron units, notifications over D-Bus, the /proc file holders, `zav gui`) is
# left out; windows/ answers for it. The archive listing, pruning and extraction commands
# still make POSIX calls of their own and are left out with it.
zav_sources(ZAV_SOURCES ${CMAKE_CURRENT_SOURCE_DIR})
list(FILTER ZAV_SOURCES EXCLUDE REGEX
     "/apps/zav/(gui/.*|FileHolders|Notify|Schedule(Command|Store|Units)|ArchivesCommand|BackupCatalog|Retention|OnlineCatalog|ExtractCommand)\\.cpp$")
add_executable(zav ${ZAV_SOURCES})
target_include_directories(zav PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zav PRIVATE ZAVSaveRestore ZAVHost PkgConfig::PUGIXML)
target_compile_definitions(zav PRIVATE ZAV_VERSION="${PROJECT_VERSION}")
# Beside the DLLs it imports, as dist/ is copied to a Windows.
set_target_properties(zav PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/dist)
add_custom_command(TARGET zav POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:ZAVHost> $<TARGET_FILE:ZAVSaveRestore>
          ${PROJECT_BINARY_DIR}/dist
  VERBATIM)
