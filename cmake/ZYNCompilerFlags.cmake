# Warning and sanitizer flags for every target of the project, in one place.
# Results must be bit-identical on every x86-64 machine and for every job count,
# so floating-point contraction stays off and nothing tunes for the build host.
add_library(zyn_flags INTERFACE)
target_compile_options(zyn_flags INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  -ffp-contract=off -fno-fast-math)
# clang's -Wall also asks for the inner braces of nested aggregates, which
# C++ elides and GCC does not ask for: the tests' case tables (a row holding
# an array) are written one way for both compilers.
target_compile_options(zyn_flags INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:Clang>,$<BOOL:$<TARGET_PROPERTY:ZYN_TEST_CODE>>>:-Wno-missing-braces>)

if(ZYNTEXLIB_SANITIZE STREQUAL "address")
  set(_zyn_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(ZYNTEXLIB_SANITIZE STREQUAL "thread")
  set(_zyn_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(ZYNTEXLIB_SANITIZE STREQUAL "")
  set(_zyn_san "")
else()
  message(FATAL_ERROR "ZYNTEXLIB_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(_zyn_san)
  # -O1 keeps every check the sanitizers make and runs the library several
  # times faster than -O0, so that the sanitizer stage fits a busy two-core
  # machine. Test programs (ZYN_TEST_CODE) spend their time in the library and
  # their compile time in the front end, where -O1 costs twice -O0's.
  target_compile_options(zyn_flags INTERFACE ${_zyn_san}
    $<IF:$<BOOL:$<TARGET_PROPERTY:ZYN_TEST_CODE>>,-O0,-O1>)
  target_link_options(zyn_flags INTERFACE ${_zyn_san})
else()
  # The test programs' code checks results and spends little time of its own
  # (the library does the work, at the build's level); compiling it for
  # debugging (-Og) rather than at -O2 halves the test programs' compile time.
  target_compile_options(zyn_flags INTERFACE
    $<$<AND:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,$<BOOL:$<TARGET_PROPERTY:ZYN_TEST_CODE>>>:-Og>)
  # The library and the programs are what a user runs for the main job, so
  # the build with line tables optimises them as far as a release build does:
  # at -O2 the ETC encoders take up to half as long again. -O3 comes after
  # the build type's own flags, whatever level those name.
  target_compile_options(zyn_flags INTERFACE
    $<$<AND:$<CONFIG:RelWithDebInfo>,$<NOT:$<BOOL:$<TARGET_PROPERTY:ZYN_TEST_CODE>>>>:-O3>)
endif()
# ASan's metadata for every global (and the fuzzer's table of every branch)
# gives a sanitized executable some 250,000-430,000 relative relocations,
# which the loader would apply again at every start of a test or of the CLI:
# thousands of starts in the test stage. A fixed-address executable has them
# resolved once, at link time.
if(ZYNTEXLIB_SANITIZE STREQUAL "address" OR ZYNTEXLIB_FUZZERS)
  target_link_options(zyn_flags INTERFACE -no-pie)
endif()

# libFuzzer targets: the fuzzer runtime plus ASan/UBSan, clang only. The
# library itself is instrumented too, so that coverage guides the fuzzer into
# the readers and the sanitizers see every access they make. With
# ZYNTEXLIB_SANITIZE=address the same tree builds and runs the tests under the
# sanitizers as well: one build of the library serves both (the coverage hooks
# do nothing outside a fuzz target).
add_library(zyn_fuzz_flags INTERFACE)
if(ZYNTEXLIB_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZYNTEXLIB_FUZZERS needs clang (-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(ZYNTEXLIB_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "the fuzz targets run under ASan + UBSan, not with ZYNTEXLIB_SANITIZE=thread")
  endif()
  set(_zyn_fuzz_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(zyn_flags INTERFACE -fsanitize=fuzzer-no-link)
  if(NOT _zyn_san)
    target_compile_options(zyn_flags INTERFACE ${_zyn_fuzz_san})
    target_link_options(zyn_flags INTERFACE ${_zyn_fuzz_san})
  endif()
  target_compile_options(zyn_fuzz_flags INTERFACE -fsanitize=fuzzer-no-link ${_zyn_fuzz_san})
  target_link_options(zyn_fuzz_flags INTERFACE -fsanitize=fuzzer ${_zyn_fuzz_san})
endif()
