# One interface target carries the language level, warnings and hardening
# for every target of the project.
add_library(pelorin_options INTERFACE)
target_compile_features(pelorin_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(pelorin_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough
  $<$<NOT:$<PLATFORM_ID:Windows>>:-fstack-protector-strong>
  $<$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:$<PLATFORM_ID:Windows>>>:-D_FORTIFY_SOURCE=2>
  $<$<CONFIG:Debug>:-D_GLIBCXX_ASSERTIONS>)
# The build is warning-free and stays so: a warning fails it (GCC and Clang).
option(PELORIN_WERROR "Treat compiler warnings as errors" ON)
if(PELORIN_WERROR AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(pelorin_options INTERFACE -Werror)
endif()
# GCC 12 reports impossible overlaps inside std::string concatenation at -O2
# (a known false positive); it would bury real warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pelorin_options INTERFACE -Wno-restrict)
endif()
if(WIN32)
  # Single executables: MinGW's runtime (libstdc++, libgcc, winpthread) is
  # linked in, so that nothing but Windows itself is needed to start.
  target_link_options(pelorin_options INTERFACE -static)
  # Windows 10 and later; Unicode entry points of the Windows API.
  target_compile_definitions(pelorin_options INTERFACE _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
else()
  target_link_options(pelorin_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
target_include_directories(pelorin_options INTERFACE
  "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")

configure_file("${PROJECT_SOURCE_DIR}/cmake/version.h.in"
               "${PROJECT_BINARY_DIR}/generated/pelorin/version.h" @ONLY)

# Sanitizer builds, each in a build folder of its own (dev.sh): the test suite
# under AddressSanitizer and UndefinedBehaviorSanitizer (PELORIN_SANITIZE),
# and the libFuzzer targets of fuzz/ with clang (PELORIN_FUZZ), whose every
# library is instrumented for coverage as well.
option(PELORIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PELORIN_FUZZ "Build the libFuzzer targets of fuzz/ (clang)" OFF)
if(PELORIN_SANITIZE OR PELORIN_FUZZ)
  target_compile_options(pelorin_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  target_link_options(pelorin_options INTERFACE -fsanitize=address,undefined)
endif()
if(PELORIN_FUZZ)
  target_compile_options(pelorin_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The Qt modules that have no Windows build here: Qt WebEngine shows the web
# panels (else QTextBrowser does), Qt SVG draws the pictures (else they are
# made PNG at build time), Qt Multimedia plays the alarm sound (on Windows
# PlaySound does). Linux may leave WebEngine out to run the panels as
# Windows does.
if(WIN32)
  set(PELORIN_WEB_ENGINE OFF CACHE BOOL "Web panels on Qt WebEngine" FORCE)
  set(PELORIN_SVG_PICTURES OFF)
  set(PELORIN_SVG_LIBRARY "")
else()
  option(PELORIN_WEB_ENGINE "Web panels on Qt WebEngine (else on QTextBrowser)" ON)
  set(PELORIN_SVG_PICTURES ON)
  set(PELORIN_SVG_LIBRARY Qt6::Svg)
endif()

# Code written against one system's interfaces sits in a posix/ or windows/
# subfolder beside the portable code; the build picks the folder.
if(WIN32)
  set(PELORIN_SYSTEM windows)
else()
  set(PELORIN_SYSTEM posix)
endif()
