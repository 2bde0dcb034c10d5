# Every dependency comes from a Debian package listed in scripts/packages.txt.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Qt6 REQUIRED COMPONENTS Core Network Gui Widgets Svg Multimedia Test)
if(PELORIN_WEB_ENGINE)
  find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
endif()
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
# Market feeds: source files (TOML), HTML list pages (HTML5), RSS and Atom.
pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
find_package(nlohmann_json 3 REQUIRED)
# Command lines of pelorin-cli and pelorind.
find_package(CLI11 CONFIG REQUIRED)
# pelorind as a systemd service: readiness, watchdog, the journal.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Standalone Asio is header-only.
add_library(pelorin_asio INTERFACE)
target_compile_definitions(pelorin_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(pelorin_asio INTERFACE Threads::Threads)

# cpp-httplib is header-only too.
add_library(pelorin_httplib INTERFACE)
target_link_libraries(pelorin_httplib INTERFACE Threads::Threads)
