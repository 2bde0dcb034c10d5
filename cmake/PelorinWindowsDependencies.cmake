# The Windows cross-build (cmake/mingw-w64-toolchain.cmake): Qt and the
# libraries come from the SDK cache scripts/windows-sdk.sh makes (given as
# CMAKE_PREFIX_PATH), zlib from Debian's MinGW package. The targets carry the
# names the Linux build gets from pkg-config, so that the modules link the
# same names on both systems. Every library is static: the programs are
# single executables.
find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Network Gui Widgets Test)
find_package(GTest REQUIRED)

# The reduced Windows half (PELORIN_WIN_REDUCED, scripts/windows-build.sh):
# the settings store and the Windows backends with their tests only, without
# the libraries that take longest to cross-build; their targets are left empty.
option(PELORIN_WIN_REDUCED "Windows build without Crypto++, libsodium and libcurl" OFF)

# pelorin_windows_library(TARGET LIBRARY [DEFINES...] [SYSTEM libs...])
function(pelorin_windows_library target library)
  cmake_parse_arguments(L "" "" "DEFINES;SYSTEM" ${ARGN})
  if(PELORIN_WIN_REDUCED)
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    return()
  endif()
  find_library(_path_${library} NAMES lib${library}.a ${library} REQUIRED NO_CACHE)
  add_library(${target} STATIC IMPORTED GLOBAL)
  cmake_path(GET _path_${library} PARENT_PATH _libdir)
  cmake_path(GET _libdir PARENT_PATH _prefix)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_path_${library}}"
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "${L_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${L_SYSTEM}")
endfunction()

pelorin_windows_library(PkgConfig::CRYPTOPP cryptopp SYSTEM ws2_32)
pelorin_windows_library(PkgConfig::SODIUM sodium DEFINES SODIUM_STATIC SYSTEM advapi32)
# libcurl over Schannel (TLS from Windows itself).
pelorin_windows_library(CURL::libcurl curl DEFINES CURL_STATICLIB
  SYSTEM ws2_32 crypt32 secur32 bcrypt advapi32 iphlpapi)

# Standalone Asio is header-only; on Windows it speaks Winsock.
add_library(pelorin_asio INTERFACE)
target_compile_definitions(pelorin_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED _WIN32_WINNT=0x0A00)
target_link_libraries(pelorin_asio INTERFACE Threads::Threads ws2_32 mswsock)

# Header-only libraries from the Debian packages of the Linux build (CLI11,
# nlohmann-json), copied out of /usr/include so that no other host header
# is ever seen by the cross compiler.
set(_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(COPY /usr/include/CLI /usr/include/nlohmann DESTINATION "${_host_headers}")
foreach(_target CLI11::CLI11 nlohmann_json::nlohmann_json)
  add_library(${_target} INTERFACE IMPORTED)
  target_include_directories(${_target} SYSTEM INTERFACE "${_host_headers}")
endforeach()
