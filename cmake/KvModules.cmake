# One static library per subsystem folder. Sources are picked up by glob so a
# new file needs no edit here; each folder's CMakeLists names its links.

set(KV_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(KV_WERROR)
  list(APPEND KV_WARNINGS -Werror)
endif()

function(kv_apply_warnings target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
endfunction()

# Writes a generated source only when its text changes: rewriting it at every
# configure would make all that is built from it, and every program linking
# that, out of date.
function(kv_write_if_changed path text)
  file(CONFIGURE OUTPUT ${path} CONTENT "${text}" @ONLY)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/KvBuild.cmake)

# kv_add_module(kv_core LIBS Qt6::Core ...)
function(kv_add_module name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/(app_)?main\\.cpp$")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    kv_write_if_changed(${stub} "// ${name} has no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  kv_apply_warnings(${name})
  kv_unity(${name})
  set_property(GLOBAL APPEND PROPERTY KV_MODULES ${name})
endfunction()

# Every test runs inside tests/support/test-env.sh: its own Xvfb, its own
# D-Bus session bus and fresh HOME / XDG folders.
set(KV_TEST_ENV ${PROJECT_SOURCE_DIR}/tests/support/test-env.sh)
# What every test runs with: where the sources and the built tree are, and
# the background workers kept at the test's own priority (see
# src/core/WorkerPriority.h); the benchmarks keep the program's.
set(KV_TEST_COMMON_ENV "KV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KV_BIN_DIR=${KV_OUT_DIR};KV_KEEP_WORKER_PRIORITY=1")
# A test program's time limit only ends a hang: one that takes half a minute
# alone took four on a machine with eight runnable processes per core.
set(KV_TEST_TIMEOUT 900)

# The core tests get the plain helpers; every other module also the fakes,
# and with them Qt Widgets: kv_support_for(<module> <helpers var> [<kind var>])
# also names the kind of precompiled header their tests reuse.
function(kv_support_for module out)
  if(module STREQUAL "kv_core")
    set(${out} kv_testsupport PARENT_SCOPE)
    set(kind core)
  else()
    set(${out} kv_testfakes PARENT_SCOPE)
    set(kind widgets)
  endif()
  if(ARGC GREATER 2)
    set(${ARGV2} ${kind} PARENT_SCOPE)
  endif()
endfunction()

# kv_add_tests(MODULE kv_core [LIBS extra...] [ENV VAR=value...] [LABELS ...]
#              [KEEP_AUTOMOC test_x.cpp...])
# Each tests/<folder>/test_*.cpp becomes one executable and one ctest test.
# KEEP_AUTOMOC names the test files that need Qt's automatic moc step (see
# kv_one_file_moc).
function(kv_add_tests)
  cmake_parse_arguments(ARG "" "MODULE;TIMEOUT" "LIBS;ENV;LABELS;SOURCES;KEEP_AUTOMOC" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${KV_TEST_TIMEOUT})
  endif()
  kv_support_for(${ARG_MODULE} support pch_kind)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    add_executable(${target} ${src} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_MODULE} ${support} Qt6::Test ${ARG_LIBS})
    if(NOT ARG_SOURCES AND NOT ${base}.cpp IN_LIST ARG_KEEP_AUTOMOC)
      kv_one_file_moc(${target} ${src})
    endif()
    if(NOT ARG_MODULE STREQUAL "kv_core")
      add_dependencies(${target} kv_fixture_programs) # the programs they run as other clients
    endif()
    kv_apply_warnings(${target})
    kv_test_code(${target})
    kv_test_pch(${target} ${pch_kind})
    add_test(NAME ${target} COMMAND ${KV_TEST_ENV} $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${folder};${ARG_LABELS}"
      ENVIRONMENT "${KV_TEST_COMMON_ENV};${ARG_ENV}")
  endforeach()
endfunction()

# kv_add_benchmarks(MODULE kv_core [LIBS extra...])
# Each bench/<folder>/bench_*.cpp becomes one Google Benchmark executable.
function(kv_add_benchmarks)
  cmake_parse_arguments(ARG "" "MODULE" "LIBS;SOURCES" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  kv_support_for(${ARG_MODULE} support)
  foreach(src ${benches})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    add_executable(${target} ${src} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_MODULE} ${support} benchmark::benchmark ${ARG_LIBS})
    kv_apply_warnings(${target})
    set_property(GLOBAL APPEND PROPERTY KV_BENCHMARKS ${target})
  endforeach()
endfunction()
