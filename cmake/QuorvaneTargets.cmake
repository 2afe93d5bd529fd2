# One way to make every library and test executable of the tree.
#
#   qv_add_library(<dir-name> SOURCES ... [PUBLIC ...] [PRIVATE ...])
#       A static library `qv_<dir-name>` (slashes become underscores) with the
#       repository root on its include path.
#
#   qv_add_tests(<library> SOURCES ... [LIBS ...] [LABELS ...])
#       One GoogleTest executable `<library>_tests` linked to the library and
#       registered with CTest (label `unit` unless others are given).

function(qv_target_name out dir)
  string(REPLACE "/" "_" name "${dir}")
  set(${out} "qv_${name}" PARENT_SCOPE)
endfunction()

function(qv_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Woverloaded-virtual)
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(qv_add_library dir)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  qv_target_name(target "${dir}")
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(ARG_PUBLIC)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC})
  endif()
  if(ARG_PRIVATE)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE})
  endif()
  qv_apply_warnings(${target})
endfunction()

function(qv_add_tests library)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  set(exe ${library}_tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${library} ${ARG_LIBS} GTest::gtest GTest::gmock
                                       GTest::gtest_main)
  qv_apply_warnings(${exe})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # The sanitizer build runs only the tests that need no display: its test preset leaves out
  # some labels. A program of such tests alone is left out of its build (its target stays, for
  # the settings other folders give it), which keeps that build within a CI machine's disk.
  if(QV_SANITIZE AND QV_SANITIZE_LEAVES_OUT)
    set(runs FALSE)
    foreach(label IN LISTS ARG_LABELS)
      if(NOT label MATCHES "^(${QV_SANITIZE_LEAVES_OUT})$")
        set(runs TRUE)
      endif()
    endforeach()
    if(NOT runs)
      set_target_properties(${exe} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      return()
    endif()
  endif()
  # The discovered tests take their properties as one flat list, so each property here is a
  # single value; the web engine's flags come from the test presets' environment.
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT QT_QPA_PLATFORM=offscreen
                                  TIMEOUT 120)
endfunction()

# Tests of this folder's executables that load the whole machine on purpose (every core busy,
# the program's memory grown) or that measure a renderer's share of it: each runs with no other
# test beside it, so that neither starves the other. Applied once CTest has discovered them.
function(qv_run_alone)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  string(MD5 key "${CMAKE_CURRENT_BINARY_DIR}")
  set(file "${CMAKE_CURRENT_BINARY_DIR}/run_alone_${key}.cmake")
  set(lines "")
  foreach(name IN LISTS ARGN)
    string(APPEND lines "set_tests_properties(\"${name}\" PROPERTIES RUN_SERIAL TRUE)\n")
  endforeach()
  file(WRITE "${file}" "${lines}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
