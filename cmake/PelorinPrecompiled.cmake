# Precompiled headers. The standard library, Qt Widgets and GoogleTest make
# up most of what a widget unit or a test parses; each set is compiled once,
# by a small owner target, and every widget library and test program reuses
# it. GCC checks that a reused header was built with compatible flags
# (-Winvalid-pch, an error under -Werror), so a mismatch fails the build
# instead of passing silently. The Windows cross-build and clang-tidy
# compile without them, which keeps every header including what it uses.
#
# Off by default for now: with them GCC 12 inlines differently at -O3 and
# reports its known std::string false positives (-Wstringop-overflow,
# -Warray-bounds) in units that build cleanly without, so they are switched
# off for those units below, and not every unit has been built that way yet.
option(PELORIN_PCH "Reuse precompiled headers in the widget libraries and the tests" OFF)

set(PELORIN_PCH_STANDARD
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <functional>
    <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread>
    <unordered_map> <utility> <vector>)
set(PELORIN_PCH_WIDGETS <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)
set(PELORIN_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# One owner per kind of unit: "widgets" (the widget libraries and Qt Test
# programs), "tests" (GoogleTest programs without widgets) and
# "widget_tests" (GoogleTest programs with widgets).
function(_pelorin_pch_owner kind)
  set(owner pelorin_pch_${kind})
  set(source "${PROJECT_BINARY_DIR}/pch/${kind}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiles the precompiled headers of ${owner}.\n")
  add_library(${owner} OBJECT "${source}")
  target_link_libraries(${owner} PRIVATE pelorin_options ${ARGN})
  set(headers ${PELORIN_PCH_STANDARD})
  if(kind MATCHES "widget")
    list(APPEND headers ${PELORIN_PCH_WIDGETS})
  endif()
  if(kind MATCHES "tests")
    list(APPEND headers ${PELORIN_PCH_GTEST})
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

if(PELORIN_PCH)
  _pelorin_pch_owner(widgets Qt6::Widgets)
  _pelorin_pch_owner(tests GTest::gtest GTest::gmock Qt6::Core)
  _pelorin_pch_owner(widget_tests GTest::gtest GTest::gmock Qt6::Widgets)
endif()

# pelorin_precompile(TARGET KIND) TARGET's units start from KIND's
# precompiled headers.
function(pelorin_precompile target kind)
  if(PELORIN_PCH)
    target_precompile_headers(${target} REUSE_FROM pelorin_pch_${kind})
    # Position-independent like the owner (Qt asks it of its users anyway):
    # GCC refuses a header precompiled with other -fpic/-fpie settings.
    target_compile_options(${target} PRIVATE -fPIC)
    # With the standard library precompiled, GCC 12 reports impossible
    # bounds in plain std::string assignments and concatenations
    # (session.MemberID = "0"), the known false positive that -Wno-restrict
    # covers for its other form.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-array-bounds)
    endif()
  endif()
endfunction()
