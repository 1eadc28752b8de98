# Compiler launcher and flags shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The base dir lets a clone in another folder reuse the same cache entries.
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Our own code: warnings on and kept at zero.
add_library(vrix_warnings INTERFACE)
target_compile_options(vrix_warnings INTERFACE -Wall -Wextra)

# Geometry and mesher code must give the same bits on every run: no fast-math, no fused
# multiply-add contraction.
add_library(vrix_strict_fp INTERFACE)
target_compile_options(vrix_strict_fp INTERFACE -fno-fast-math -ffp-contract=off)
