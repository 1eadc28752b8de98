# vrix_library(name [SOURCES ...] [EXCLUDE ...] DEPS ... [STRICT_FP])
# One static library per subsystem folder; dependencies are declared in the folder's
# CMakeLists.txt through DEPS and nowhere else. Without SOURCES the library takes every .cpp, .h
# and .ui file of its folder (not of subfolders), minus the EXCLUDE names.
function(vrix_library name)
  cmake_parse_arguments(ARG "STRICT_FP" "" "SOURCES;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    foreach(ex IN LISTS ARG_EXCLUDE)
      list(REMOVE_ITEM ARG_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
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
# GUI tests need a display (run under xvfb-run); the others use the offscreen platform.
# Without SOURCES the test takes every .cpp file of its folder.
function(vrix_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vrix_test_support vrix_warnings)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE vrix_test_gui)
    set(_env "VRIX_TEST_GUI=1")
  else()
    set(_env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${_env}" LABELS ${name})
endfunction()
