# vrix_library(name [SOURCES ...] [EXCLUDE ...] DEPS ... [STRICT_FP])
# One static library per subsystem folder; dependencies are declared in the folder's
# CMakeLists.txt through DEPS and nowhere else. Without SOURCES the library takes every .cpp, .h
# and .ui file of its folder (not of subfolders), minus the EXCLUDE names and minus the
# main-window files "mainwindow_*.cpp" (see vrix_mainwindow_part).
function(vrix_library name)
  cmake_parse_arguments(ARG "STRICT_FP" "" "SOURCES;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    foreach(ex IN LISTS ARG_EXCLUDE)
      list(REMOVE_ITEM ARG_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    list(FILTER ARG_SOURCES EXCLUDE REGEX "/mainwindow_[^/]*\\.cpp$")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vrix_warnings ${ARG_PRIVATE_DEPS})
  if(ARG_STRICT_FP)
    target_link_libraries(${name} PRIVATE vrix_strict_fp)
  endif()
endfunction()

# vrix_test(name SOURCES ... DEPS ... [GUI])
# One test executable per library. Each GoogleTest case becomes its own ctest entry.
# GUI tests run on an X server of their own (tests/support/privatedisplay.sh); the others use
# the offscreen platform.
# Without SOURCES the test takes every .cpp file of its folder.
function(vrix_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vrix_test_support vrix_warnings)
  set_property(GLOBAL APPEND PROPERTY VRIX_TEST_TARGETS ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE vrix_test_gui)
    set(_env "VRIX_TEST_GUI=1")
    # Every run of a display test gets an X server of its own (ctest needs no xvfb-run).
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      ${CMAKE_SOURCE_DIR}/tests/support/privatedisplay.sh)
  else()
    set(_env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${_env}" LABELS ${name})
endfunction()

# vrix_mainwindow_part([SOURCES ...] DEPS ...)
# MainWindow is one class, but each stage keeps its controller methods in its own folder, in
# files named "mainwindow_*.cpp". They are collected here and compiled into the main-window
# library (src/app, configured last), so that no stage library depends on the window and the
# window depends on every stage: no cycle. DEPS are what those files use.
function(vrix_mainwindow_part)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/mainwindow_*.cpp)
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_property(GLOBAL APPEND PROPERTY VRIX_MAINWINDOW_SOURCES ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VRIX_MAINWINDOW_DEPS ${ARG_DEPS})
endfunction()

# Adds every registered main-window part to the main-window library.
function(vrix_add_mainwindow_parts target)
  get_property(sources GLOBAL PROPERTY VRIX_MAINWINDOW_SOURCES)
  get_property(deps GLOBAL PROPERTY VRIX_MAINWINDOW_DEPS)
  target_sources(${target} PRIVATE ${sources})
  if(deps)
    list(REMOVE_DUPLICATES deps)
    target_link_libraries(${target} PUBLIC ${deps})
  endif()
endfunction()
