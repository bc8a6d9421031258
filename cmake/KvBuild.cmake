# What keeps a clean build cheap. Most of a compile here is spent parsing
# the Qt and standard headers, so:
#   - Clang is the compiler where it is installed (CMakeLists.txt): its
#     precompiled headers are read lazily, GCC's are mapped whole;
#   - each library's sources are compiled a few at a time as one file
#     (kv_unity), which parses those headers once per batch;
#   - the test programs reuse a precompiled header per kind of test
#     (kv_test_pch);
#   - test code carries line tables only (kv_test_code), which is what a
#     failing test's backtrace needs, the product code its full debug info;
#     and it is optimised less (-O1), which compiles a test file a fifth
#     faster than -O2 while the sanitized copies still run at a usable speed;
#   - a test program runs moc on its own file alone (kv_one_file_moc) instead
#     of Qt's automatic moc step;
#   - a library source ends with #include "moc_X.cpp" of its own header, so
#     the moc output is compiled in the source's batch: left to the automatic
#     step, it would go into one more file per library that parses the Qt
#     headers again.

# Test code: line tables instead of full debug info, -O1 (a Debug build
# keeps its own flags).
function(kv_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-g1 -O1>)
endfunction()

# A test program whose only source is its test file, which includes its own
# "test_x.moc": moc is run on that file alone, with no Qt headers to read.
# Qt's automatic moc step would read every Qt header the file includes and
# run the compiler once per program for its predefined macros, and compile
# a file of the headers' moc output that a test never has: together several
# times the one moc call. What moc writes for a test's own classes needs no
# Qt header, except where a Qt header declares a type of a slot's argument
# as a meta-type (Q_DECLARE_METATYPE, as QDBusMessage is): moc then
# registers that type. Tests with such slots keep the automatic step
# (KEEP_AUTOMOC of kv_add_tests); moc reads our own headers.
# A file with no class for moc needs no moc step at all.
function(kv_one_file_moc target src)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  file(STRINGS ${src} classes REGEX "Q_(OBJECT|GADGET)")
  if(NOT classes)
    return()
  endif()
  get_filename_component(base ${src} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_testmoc)
  set(out ${dir}/${base}.moc)
  # Our own headers it includes, which may declare meta-types, but none
  # of the system's; nor the folder of its output, which moc would find
  # through the file's own #include of it, and list in the dependency file
  # as a dependency of itself.
  set(dirs "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>>")
  set(dirs "$<FILTER:$<FILTER:${dirs},EXCLUDE,^/usr/>,EXCLUDE,_testmoc$>")
  add_custom_command(OUTPUT ${out}
    COMMAND Qt6::moc "$<$<BOOL:${dirs}>:-I$<JOIN:${dirs},;-I>>"
      --output-dep-file --dep-file-path ${out}.d ${src} -o ${out}
    DEPENDS ${src} $<TARGET_FILE:Qt6::moc> DEPFILE ${out}.d
    COMMENT "moc ${base}.cpp for ${target}" COMMAND_EXPAND_LISTS VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# Library sources compiled a few at a time as one file (a unity build):
# each file of a library spends most of its compile parsing the same Qt
# headers, so a batch parses them once. Names local to a file (anonymous
# namespaces, static functions) must therefore differ within a library.
# -DKV_UNITY=OFF compiles file by file, as an editor's tools see them.
option(KV_UNITY "Compile each library's sources in batches (unity build)" ON)
set(KV_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

function(kv_unity target)
  if(KV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH})
    # In a batch each source is an included file, so GCC takes a class that
    # holds a type of the file's anonymous namespace for one in a header.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The test programs' precompiled headers (cmake/pch/kv_test_pch.h): a test
# file spends most of its compile parsing QtTest (all of Qt Core) and the Qt
# Gui and Widgets headers. One header is made per kind of test and reused by
# every test of that kind: GCC takes a precompiled header only where every
# macro it was made with is defined alike, so the kinds follow the Qt
# modules' QT_*_LIB macros that the header looks at (the core tests have no
# Qt Widgets) and the sanitizers (which define their own). Each kind's target
# is compiled with the test code's flags (kv_test_code).
option(KV_TEST_PCH "Precompiled headers for the test programs" ON)
set(KV_TEST_PCH_HEADER ${PROJECT_SOURCE_DIR}/cmake/pch/kv_test_pch.h)

# No test looks its data up through QFINDTESTDATA; the folder paths that Qt
# Test defines for it differ from folder to folder and would keep one
# precompiled header from serving the tests of every folder.
if(TARGET Qt6::Test)
  get_target_property(kv_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER kv_qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${kv_qt_test_defs}")
endif()

# kv_test_pch(<target> core|widgets|widgets_asan): <target> reuses the
# precompiled header of that kind, made on first use.
function(kv_test_pch target kind)
  if(NOT KV_TEST_PCH)
    return()
  endif()
  set(pch kv_test_pch_${kind})
  if(NOT TARGET ${pch})
    set(stub ${PROJECT_BINARY_DIR}/${pch}_stub.cpp)
    kv_write_if_changed(${stub} "// the precompiled header's own target\n")
    add_library(${pch} STATIC ${stub})
    if(kind STREQUAL "core")
      target_link_libraries(${pch} PRIVATE Qt6::Test Qt6::Gui Qt6::Network)
    else()
      target_link_libraries(${pch} PRIVATE Qt6::Test Qt6::Widgets Qt6::Network)
    endif()
    if(kind MATCHES "_asan$")
      kv_sanitize(${pch} PRIVATE)
    endif()
    set_target_properties(${pch} PROPERTIES AUTOMOC OFF)
    kv_apply_warnings(${pch})
    kv_test_code(${pch})
    target_precompile_headers(${pch} PRIVATE ${KV_TEST_PCH_HEADER})
    # Clang stamps the header's inputs' times into it, and refuses it once
    # a compiler cache hands it back with other times.
    target_compile_options(${pch} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  # Not for the file that gathers the moc output of the target's headers:
  # it includes little of the header, and loading the header would cost it
  # seconds.
  get_target_property(dir ${target} BINARY_DIR)
  set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
