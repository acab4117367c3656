# The Windows modules: ZAVHost.dll gathers the layers and exports all they define (the
# host's own libraries, as libZAVHost.so does); ZAVSaveRestore.dll is the component with
# the resources windres compiles from resources/ZAVSaveRestore.rc, exporting only its
# ZAVSR_API classes. Each links the toolchain's runtimes in (-static), so dist/ holds them
# and nothing else but Windows' own DLLs is imported.
enable_language(RC)

zav_objects_of(layer_objects ${layers})
add_library(ZAVHost SHARED ${layer_objects})
target_link_libraries(ZAVHost PRIVATE ${layers})
target_include_directories(ZAVHost PUBLIC ${PROJECT_SOURCE_DIR})
# Only the layers' own symbols: the runtimes and libraries linked in stay inside.
target_link_options(ZAVHost PRIVATE "LINKER:--export-all-symbols" "LINKER:--exclude-libs,ALL")
set_target_properties(ZAVHost PROPERTIES PREFIX "" IMPORT_PREFIX "lib")

# What links the component's static libraries (its tests) has the classes in itself, not
# imported from the DLL.
foreach(lib ${components})
  target_compile_definitions(${lib} INTERFACE ZAVSR_BUILDING)
endforeach()

zav_objects_of(component_objects ${components})
add_library(ZAVSaveRestore SHARED ZAVSaveRestoreModule.rc ${component_objects})
target_link_libraries(ZAVSaveRestore PUBLIC ZAVHost)
foreach(lib ${components})
  get_target_property(deps ${lib} LINK_LIBRARIES)
  foreach(dep ${deps})
    if(TARGET ${dep} AND NOT dep IN_LIST layers AND NOT dep IN_LIST components)
      target_link_libraries(ZAVSaveRestore PRIVATE ${dep})
    endif()
  endforeach()
endforeach()
set_target_properties(ZAVSaveRestore PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
set_property(SOURCE ZAVSaveRestoreModule.rc APPEND PROPERTY INCLUDE_DIRECTORIES
             ${PROJECT_SOURCE_DIR}/resources)
# windres reports no dependencies: the script, its ids and the files it names are listed here.
file(GLOB module_resource_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.bmp
     ${PROJECT_SOURCE_DIR}/resources/*.ico)
set_property(SOURCE ZAVSaveRestoreModule.rc APPEND PROPERTY OBJECT_DEPENDS
             ${PROJECT_SOURCE_DIR}/resources/ZAVSaveRestore.rc ${PROJECT_SOURCE_DIR}/resources/resource.h
             ${module_resource_files})

# dist/: the modules, the program and the online module, ready to copy to a Windows.
set(ZAV_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
add_custom_target(zav_dist ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZAV_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:ZAVHost> $<TARGET_FILE:ZAVSaveRestore> ${ZAV_DIST_DIR}
  COMMENT "Gathering dist/"
  VERBATIM)
# The online module, which the component loads by its name from beside itself.
if(TARGET DERUzIZO)
  add_custom_command(TARGET zav_dist POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:DERUzIZO> ${ZAV_DIST_DIR} VERBATIM)
  add_dependencies(zav_dist DERUzIZO)
endif()

add_test(NAME dist_imports_only_windows_and_dist
         COMMAND ${CMAKE_COMMAND} -DDIST=${ZAV_DIST_DIR} -DOBJDUMP=${CMAKE_OBJDUMP} -P
                 ${PROJECT_SOURCE_DIR}/tests/dist/CheckImports.cmake)
# The check itself refuses a module whose import is missing from the folder it is in.
set(ZAV_LONE_MODULE_DIR ${PROJECT_BINARY_DIR}/lone-module)
add_test(NAME dist_check_refuses_a_missing_import
         COMMAND ${CMAKE_COMMAND} -E env ${CMAKE_COMMAND} -DDIST=${ZAV_LONE_MODULE_DIR} -DOBJDUMP=${CMAKE_OBJDUMP} -P
                 ${PROJECT_SOURCE_DIR}/tests/dist/CheckImports.cmake)
set_tests_properties(dist_check_refuses_a_missing_import PROPERTIES WILL_FAIL TRUE)
add_custom_command(TARGET ZAVSaveRestore POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZAV_LONE_MODULE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:ZAVSaveRestore> ${ZAV_LONE_MODULE_DIR}
  VERBATIM)
