# The core is split into one static library per folder so that a folder that
# does not build cannot hold up programs that do not use it. pelorin_core is
# the umbrella over all of them.
define_property(GLOBAL PROPERTY PELORIN_CORE_MODULES
  BRIEF_DOCS "core module targets" FULL_DOCS "core module targets")

# pelorin_core_module(NAME SOURCES... [DEPS targets...])
function(pelorin_core_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  set(target pelorin_core_${name})
  add_library(${target} STATIC ${M_SOURCES})
  target_link_libraries(${target} PUBLIC pelorin_options ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY PELORIN_CORE_MODULES ${target})
endfunction()

# The core must never reach the widget or GUI libraries, directly or through
# another target. Checked once every target is known.
function(pelorin_check_core_is_headless)
  get_property(modules GLOBAL PROPERTY PELORIN_CORE_MODULES)
  foreach(target ${modules})
    set(seen "")
    set(queue ${target})
    while(queue)
      list(POP_FRONT queue current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      if(current MATCHES "^Qt6?::(Gui|Widgets|Svg|Multimedia|OpenGL)")
        message(FATAL_ERROR "${target} reaches ${current}: the core must stay headless")
      endif()
      if(TARGET ${current})
        get_target_property(libs ${current} INTERFACE_LINK_LIBRARIES)
        get_target_property(type ${current} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
          get_target_property(own ${current} LINK_LIBRARIES)
          if(own)
            list(APPEND libs ${own})
          endif()
        endif()
        foreach(lib ${libs})
          if(lib AND NOT lib MATCHES "^\\$<")
            list(APPEND queue ${lib})
          endif()
        endforeach()
      endif()
    endwhile()
  endforeach()
endfunction()

# pelorin_add_gtest(NAME SOURCES... LIBS...) one test executable per subject.
function(pelorin_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE pelorin_options GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  if(T_LIBS MATCHES "pelorin_ui_|pelorin_widget_test_main|Qt6::Widgets")
    pelorin_precompile(${name} widget_tests)
  else()
    pelorin_precompile(${name} tests)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PELORIN_BUILD_DIR=${PROJECT_BINARY_DIR};PELORIN_CONFIG_DIR=${PROJECT_BINARY_DIR}/test-config/${name}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# pelorin_add_qtest(NAME SOURCES... LIBS...) widget tests under Qt Test.
function(pelorin_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE pelorin_options Qt6::Test ${T_LIBS})
  pelorin_precompile(${name} widgets)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PELORIN_BUILD_DIR=${PROJECT_BINARY_DIR};PELORIN_CONFIG_DIR=${PROJECT_BINARY_DIR}/test-config/${name}")
endfunction()

# pelorin_add_bench(NAME SOURCES... LIBS...) a benchmark program run by
# ./dev.sh bench; it prints "name: ratio X (ours A, reference B)".
function(pelorin_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE pelorin_options ${B_LIBS})
  set_property(GLOBAL APPEND PROPERTY PELORIN_BENCHES ${name})
endfunction()

# pelorin_ui_module(NAME SOURCES... [DEPS targets...]) one widget library per
# subsystem folder of src/ui; the pelorin program links all of them.
define_property(GLOBAL PROPERTY PELORIN_UI_MODULES
  BRIEF_DOCS "ui module targets" FULL_DOCS "ui module targets")
function(pelorin_ui_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  set(target pelorin_ui_${name})
  add_library(${target} STATIC ${M_SOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC OFF)
  target_link_libraries(${target} PUBLIC pelorin_options pelorin_core Qt6::Widgets ${M_DEPS})
  pelorin_precompile(${target} widgets)
  set_property(GLOBAL APPEND PROPERTY PELORIN_UI_MODULES ${target})
endfunction()
