# The fuzz configuration: clang, every object instrumented for libFuzzer's
# coverage and built with AddressSanitizer and UndefinedBehaviorSanitizer
# (undefined behaviour aborts, so that the fuzzer sees it as a crash), or
# for coverage. Only the fuzz programs link libFuzzer's main. The check of
# indirect calls' function types is left out: clang 14 cannot place its
# prologue data in coroutines instrumented for coverage ("Cannot represent a
# difference across sections").
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang: cmake --preset fuzz")
endif()
option(TARV_FUZZ_COVERAGE "Build the fuzz programs for clang's source-based coverage instead of the sanitizers" OFF)
if(TARV_FUZZ_COVERAGE)
  # scripts/fuzz --coverage: the programs only replay their corpora (no
  # fuzzing, so no libFuzzer instrumentation) and write profiles for
  # llvm-profdata and llvm-cov.
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping -O1 -g)
  add_link_options(-fprofile-instr-generate)
else()
  set(TARV_FUZZ_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(-fsanitize=fuzzer-no-link ${TARV_FUZZ_SANITIZE_FLAGS} -O1 -g)
  add_link_options(${TARV_FUZZ_SANITIZE_FLAGS})
endif()
