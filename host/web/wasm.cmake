# The WebAssembly build (emscripten): compiler and linker flags, the test emulator, and the
# header-only and test libraries that the native build takes from Debian's packages but
# that the emscripten sysroot does not have.
#
# Threads need SharedArrayBuffer, so the memory is fixed at start: with growth every view
# of it would have to be taken anew after each allocation. Test programs and raytool run
# under node (host/web/node.sh), read and write files through node's own file system, and
# end their runtime when main returns; the page's module sets its own link flags
# (host/web/CMakeLists.txt).

# 128-bit SIMD: the compiler's own vectorising, within the same IEEE rules (no contraction,
# no reassociation), so the pictures stay byte-equal, and the lane kernels' own SIMD128
# instructions (raytrace/simd/wasm128.h). Conversions from double to int that saturate
# instead of trapping: one instruction, where the trapping form needs a range test and a
# branch first. Every browser with SIMD128 has both; the page says so where it is missing.
add_compile_options(-msimd128 -mnontrapping-fptoint)

# Off only for the page's single-thread still, a build of its own (host/web/CMakeLists.txt).
option(RAYDEMO_WEB_THREADS "WebAssembly with threads" ON)
if(RAYDEMO_WEB_THREADS)
  add_compile_options(-pthread -fexceptions)
  set(RAYDEMO_WASM_LINK_FLAGS -pthread -fexceptions -sTOTAL_STACK=5MB
      -sDEFAULT_PTHREAD_STACK_SIZE=2MB)
else()
  add_compile_options(-fexceptions)
  set(RAYDEMO_WASM_LINK_FLAGS -fexceptions -sTOTAL_STACK=5MB)
endif()
# Threads are started synchronously only from a pool of workers loaded before main: a
# program under node blocks its main thread in main, so a worker asked for later would
# never be loaded. One per core for each of the engines' pools, and a few for the
# virtual PC's timer and CPU threads and the tests' own. A thread asked for beyond the pool
# fails to start (EAGAIN, as a process limit would make it), and the engines go on with the
# helpers they have: otherwise it would wait for ever for its worker, and the program with it.
# Their link optimises little (-O1, after the build type's -O3): the code is optimised when
# compiled, and the whole-module passes cost several times the rest of the build.
add_link_options(${RAYDEMO_WASM_LINK_FLAGS} -sINITIAL_MEMORY=1GB -sEXIT_RUNTIME=1 -sNODERAWFS=1
    "-sPTHREAD_POOL_SIZE=2*require('os').cpus().length+4" -sPTHREAD_POOL_SIZE_STRICT=2 -O1)
# emcc's JavaScript optimiser needs acorn, which Debian keeps in /usr/share/nodejs, off
# node's own search path.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/node.sh)

# CLI11 is header-only: a copy of Debian's headers outside /usr/include, so that none of
# the native system headers come into the search path.
set(raydemo_cli11 ${CMAKE_BINARY_DIR}/third_party/cli11)
file(COPY /usr/include/CLI DESTINATION ${raydemo_cli11}/include)
file(WRITE ${raydemo_cli11}/CLI11Config.cmake
     "if(NOT TARGET CLI11::CLI11)\n"
     "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
     "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES\n"
     "                        ${raydemo_cli11}/include)\n"
     "endif()\n")
set(CLI11_DIR ${raydemo_cli11} CACHE PATH "CLI11 for the WebAssembly build" FORCE)

# GoogleTest from Debian's source package (/usr/src/googletest), built with this toolchain.
if(RAYDEMO_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  file(WRITE ${CMAKE_BINARY_DIR}/third_party/gtest/GTestConfig.cmake
       "# GoogleTest's targets are part of this build (host/web/wasm.cmake).\n")
  set(GTest_DIR ${CMAKE_BINARY_DIR}/third_party/gtest CACHE PATH "" FORCE)
endif()
