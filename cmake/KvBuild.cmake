# What keeps a clean build cheap. Most of a compile here is spent parsing
# the Qt and standard headers, so:
#   - one precompiled header (cmake/pch/kv_pch.h) is made once by kv_pch and
#     reused by every library, test and program (kv_use_pch); the sanitized
#     targets share a second one made with the sanitizers, kv_pch_asan;
#   - test code carries line tables only (kv_test_code), which is what a
#     failing test's backtrace needs, the product code its full debug info.

set(KV_PCH_HEADER ${PROJECT_SOURCE_DIR}/cmake/pch/kv_pch.h)

# A precompiled header is used only where the macros it was made with are
# defined alike: it is made with Qt6::Core's (QT_CORE_LIB, QT_NO_DEBUG), which
# every user has, and without the other modules' QT_*_LIB, which differ.
function(kv_add_pch_target name)
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_stub.cpp)
  kv_write_if_changed(${stub} "// the precompiled header's own target\n")
  add_library(${name} STATIC ${stub})
  target_link_libraries(${name} PRIVATE Qt6::Core)
  target_include_directories(${name} SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  kv_apply_warnings(${name})
  target_precompile_headers(${name} PRIVATE ${KV_PCH_HEADER})
endfunction()

# kv_use_pch(<target> [SANITIZED])
function(kv_use_pch target)
  cmake_parse_arguments(ARG "SANITIZED" "" "" ${ARGN})
  if(NOT KV_PCH)
    return()
  endif()
  if(ARG_SANITIZED)
    target_precompile_headers(${target} REUSE_FROM kv_pch_asan)
  else()
    target_precompile_headers(${target} REUSE_FROM kv_pch)
  endif()
endfunction()

# Test code: line tables instead of full debug info (a Debug build keeps it).
function(kv_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-g1>)
endfunction()
