# Helpers shared by every folder's CMakeLists.

# A layer of the platform (runtime, Win32 layer, host libraries, class library):
# a static library whose symbols stay visible, gathered later into libZAVHost.so.
function(zav_layer_library name)
  add_library(${name} STATIC ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY ZAV_LAYER_LIBRARIES ${name})
endfunction()

# A subsystem of the component: a static library compiled with hidden visibility,
# gathered later into libZAVSaveRestore.so, which exports only the ZAVSR_API classes.
function(zav_component_library name)
  add_library(${name} STATIC ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE ZAVSR_BUILDING)
  set_property(GLOBAL APPEND PROPERTY ZAV_COMPONENT_LIBRARIES ${name})
endfunction()

# The objects of the static libraries named, for a shared library that gathers them.
function(zav_objects_of out)
  set(objects "")
  foreach(lib ${ARGN})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

# The sources of a folder (recursively), without its tests.
function(zav_sources out dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One GoogleTest program; every TEST becomes a ctest test (PROPERTIES: more test properties).
include(GoogleTest)
find_package(GTest REQUIRED)
function(zav_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ZAV_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
                                             ZAV_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${T_PROPERTIES})
endfunction()
