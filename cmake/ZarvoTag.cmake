# Helpers shared by every module.

set(ZT_WARNINGS -Wall -Wextra -Wpedantic)

# zt_library(NAME <target> [SHARED] SOURCES ... [LIBS ...] [PUBLIC_INCLUDE dir])
# A core library: the project root is on the include path, warnings on.
function(zt_library)
  cmake_parse_arguments(A "SHARED" "NAME;PUBLIC_INCLUDE" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${A_NAME} SHARED ${A_SOURCES})
    set_target_properties(${A_NAME} PROPERTIES VERSION 1.0.0 SOVERSION 1)
  else()
    add_library(${A_NAME} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_PUBLIC_INCLUDE)
    target_include_directories(${A_NAME} PUBLIC ${A_PUBLIC_INCLUDE})
  endif()
  target_compile_options(${A_NAME} PRIVATE ${ZT_WARNINGS})
  if(A_LIBS)
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  endif()
endfunction()

# zt_test(NAME <target> SOURCES ... [LIBS ...] [LABELS label] [TIMEOUT s])
# LABELS no_tsan keeps a test out of the ThreadSanitizer run.
# A GoogleTest executable registered with CTest. Fixtures are found through
# ZT_FIXTURES (the tests/fixtures folder) and the source root through ZT_SOURCE_DIR.
function(zt_test)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ZT_BUILD_TESTS)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${A_NAME} PRIVATE ${ZT_WARNINGS})
  target_compile_definitions(${A_NAME} PRIVATE
    ZT_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ZT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(labels ${A_LABELS})
  if(NOT labels)
    set(labels core)
  endif()
  # One label: the discovery script cannot carry a list value. "core" is
  # the default and gives way to a more specific label.
  list(LENGTH labels label_count)
  if(label_count GREATER 1)
    list(REMOVE_ITEM labels core)
    list(LENGTH labels label_count)
  endif()
  if(label_count GREATER 1)
    message(FATAL_ERROR "zt_test(${A_NAME}): give one label (core, no_tsan, ...)")
  endif()
  gtest_discover_tests(${A_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${labels}")
endfunction()
