# A test program run once more under other conditions: another device
# pixel ratio, two monitors of mixed ratios, or compiled with the
# sanitizers. Each variant is its own ctest test beside the plain one.

# kv_add_test_variant(<test> <suffix> [ENV NAME=value...] [ARGS ...] [LABELS ...])
# Runs the built program of <test> as the test <test>_<suffix>; ARGS may name
# the test functions to run.
function(kv_add_test_variant test suffix)
  cmake_parse_arguments(ARG "" "" "ENV;ARGS;LABELS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(name ${test}_${suffix})
  add_test(NAME ${name} COMMAND ${KV_TEST_ENV} $<TARGET_FILE:${test}> ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${KV_TEST_TIMEOUT} LABELS "${folder};${ARG_LABELS}"
    ENVIRONMENT "${KV_TEST_COMMON_ENV};${ARG_ENV}")
endfunction()

# kv_add_ratio_variants(<test> RATIOS 1.5 2 [FUNCTIONS ...])
# The test once more on a screen of each ratio (QT_SCALE_FACTOR), as
# <test>_x1.5, <test>_x2; FUNCTIONS limits it to the ones whose point is
# their pixels.
function(kv_add_ratio_variants test)
  cmake_parse_arguments(ARG "" "" "RATIOS;FUNCTIONS" ${ARGN})
  foreach(ratio ${ARG_RATIOS})
    kv_add_test_variant(${test} x${ratio} ENV QT_SCALE_FACTOR=${ratio} ARGS ${ARG_FUNCTIONS})
  endforeach()
endfunction()

# kv_test_on_two_monitors(<test> [MIXED_RATIOS])
# Runs <test> on the X.Org dummy server (root only; see test-env.sh) with
# two monitors side by side, 1920x1080 then 2560x1440; with MIXED_RATIOS Qt
# scales the first by 1.5 and the second by 1.
function(kv_test_on_two_monitors test)
  cmake_parse_arguments(ARG "MIXED_RATIOS" "" "" ${ARGN})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT KV_TEST_XORG=1
    "KV_TEST_MONITORS=KV1 1920/508x1080/286+0+0 DUMMY0,KV2 2560/677x1440/381+1920+0 none")
  if(ARG_MIXED_RATIOS)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QT_SCREEN_SCALE_FACTORS=KV1=1.5\\;KV2=1")
  endif()
endfunction()

# Compiles target with AddressSanitizer and UndefinedBehaviorSanitizer,
# every finding fatal; link_scope PUBLIC hands the runtime to what links it.
function(kv_sanitize target link_scope)
  target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(${target} ${link_scope} -fsanitize=address,undefined)
endfunction()

# kv_add_sanitized_library(<name> SOURCES ... LIBS ...)
# Product sources compiled once with the sanitizers, for several sanitized
# tests to share. Without the tests' precompiled header: a batch of product
# sources includes little of it, and loading it costs more than it saves.
function(kv_add_sanitized_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  kv_sanitize(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  kv_apply_warnings(${name})
  kv_test_code(${name})
  kv_unity(${name})
endfunction()

# kv_add_sanitized_test(<test> SOURCES <test source> [product sources...]
#                       LIBS ... [ARGS ...])
# The test <test>_asan: its sources compiled with the sanitizers, linked
# with LIBS (a sanitized library, or the plain ones for what is not under
# test); leaks are fatal too. At exit each waits for its other threads to
# end before the leak check (SanitizerExit.cpp). The test links Qt Widgets:
# the sanitized tests' precompiled header is made with it.
function(kv_add_sanitized_test test)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(target ${test}_asan)
  add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerExit.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  kv_sanitize(${target} PRIVATE)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kv_testsupport Qt6::Test Qt6::Widgets)
  kv_apply_warnings(${target})
  kv_test_code(${target})
  kv_test_pch(${target} widgets_asan)
  # The product sources in batches; the test's own file alone, as its
  # helpers' names may match theirs.
  kv_unity(${target})
  list(GET ARG_SOURCES 0 test_source)
  # Product sources keep the automatic moc step for their headers.
  set(product ${ARG_SOURCES})
  list(FILTER product INCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/")
  if(NOT product)
    kv_one_file_moc(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${test_source})
  endif()
  set_source_files_properties(${test_source} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerExit.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # Sanitized copies of sources that a linked library holds as well: the
  # copies, linked first, stand; lld would otherwise refuse the library's
  # object (its moc file, its unity batch) that holds them too.
  list(LENGTH ARG_SOURCES count)
  if(count GREATER 1)
    target_link_options(${target} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  add_test(NAME ${target} COMMAND ${KV_TEST_ENV} $<TARGET_FILE:${target}> ${ARG_ARGS})
  set_tests_properties(${target} PROPERTIES TIMEOUT ${KV_TEST_TIMEOUT} LABELS "${folder};sanitizer"
    ENVIRONMENT "${KV_TEST_COMMON_ENV};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
endfunction()
