# Shared build rules of the engine components and front ends.

set(TARN_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false -Wrestrict overlaps inside std::string at -O3.
  list(APPEND TARN_WARNINGS -Wno-restrict)
endif()
if(TARN_WERROR)
  list(APPEND TARN_WARNINGS -Werror)
endif()

# Test sources are compiled without optimisation and with line tables only:
# they are most of the build, and the code they exercise keeps its own flags.
set(TARN_TEST_OPTIONS ${TARN_WARNINGS} -O0 -g1)

# tarn_reuse_pch(<target> <pch> OPTIONS ... [LINK ...] HEADERS ...)
# Gives <target> the precompiled header of the object library <pch>, made on
# first use from HEADERS with OPTIONS (and LINK's include folders); every
# target reusing it must be compiled with those options.
function(tarn_reuse_pch target pch)
  cmake_parse_arguments(ARG "" "" "OPTIONS;LINK;HEADERS" ${ARGN})
  if(NOT TARGET ${pch})
    set(source ${PROJECT_BINARY_DIR}/${pch}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// Compiled only to make a precompiled header.\n")
    endif()
    add_library(${pch} OBJECT ${source})
    target_compile_options(${pch} PRIVATE ${ARG_OPTIONS})
    target_link_libraries(${pch} PRIVATE ${ARG_LINK})
    target_precompile_headers(${pch} PRIVATE ${ARG_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# The standard headers parsed once, into a header the benchmarks reuse
# (tarn_std_pch). The engine's and the console's libraries do without it: in
# the optimised build every one of their sources is compiled on its own with
# nothing included for it, so a source that does not include what it uses,
# of the project's headers or the standard ones, fails that build.
set(TARN_STD_PCH_HEADERS <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <functional> <initializer_list>
    <iterator> <limits> <map> <memory> <numbers> <optional> <set> <span> <string> <string_view> <system_error>
    <unordered_map> <unordered_set> <utility> <variant> <vector>)
function(tarn_std_pch target)
  if(NOT (TARN_UNITY OR TARN_WASM OR TARN_SANITIZE OR TARN_FUZZ))
    tarn_reuse_pch(${target} tarn-std-pch OPTIONS ${TARN_WARNINGS} HEADERS ${TARN_STD_PCH_HEADERS})
  endif()
endfunction()

# GoogleTest's header is the largest part of every test source: it is parsed
# once for the whole build, with the standard headers above, into a header
# every test executable reuses (their own definitions do not touch it). With
# TARN_UNITY_TESTS the test executables alone are unity sources (the
# libraries and programs stay file by file).
function(tarn_test_pch target)
  tarn_reuse_pch(${target} tarn-test-pch OPTIONS ${TARN_TEST_OPTIONS} LINK GTest::gtest
                 HEADERS <gtest/gtest.h> ${TARN_STD_PCH_HEADERS})
  if(TARN_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()

# lld links several times faster than the system's default linker; it is used
# where installed (setup installs it).
if(NOT TARN_WASM)
  find_program(TARN_LLD ld.lld)
  if(TARN_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(TARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TARN_FUZZ)
  # Every object carries both sanitizers, and the targets in fuzz/ add the
  # fuzzer's main when they link. A fuzz build of its own gives every object
  # the fuzzer's coverage hooks. With TARN_SANITIZE the same objects make the
  # test suite, so one build serves both: there only the libraries a fuzz
  # target aims at carry the hooks (fuzz/CMakeLists.txt).
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARN_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(NOT TARN_SANITIZE)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()

# tarn_add_gtest(<target> [SHARDS n] [COST seconds] [LABELS ...] [ENVIRONMENT ...])
# Registers a GoogleTest executable with CTest: one entry that runs every case
# in one process (starting a process per case costs more than most cases), or
# n entries <target>.0 ... that split the cases with GoogleTest's own sharding
# so that a long executable still spreads over the cores. --gtest_brief keeps
# the output to the failures, each under its case's name. COST (about the
# seconds an entry takes on two cores) lets CTest start the long ones first.
function(tarn_add_gtest target)
  cmake_parse_arguments(ARG "" "SHARDS;COST" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(env ${ARG_ENVIRONMENT})
    if(ARG_SHARDS EQUAL 1)
      set(name ${target})
    else()
      set(name ${target}.${index})
      list(APPEND env GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
    endif()
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
    if(env)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    endif()
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_COST)
      set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

# tarn_component(<name> SOURCES ... DEPS ... [TEST_SHARDS n] [TEST_COST seconds])
# One static library per engine component; headers live in include/tarn/...
function(tarn_component name)
  cmake_parse_arguments(ARG "" "TEST_SHARDS;TEST_COST" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_options(${name} PRIVATE ${TARN_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(NOT TARN_WASM AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      add_executable(${name}-tests ${test_sources})
      target_compile_options(${name}-tests PRIVATE ${TARN_TEST_OPTIONS})
      target_link_libraries(${name}-tests PRIVATE ${name} GTest::gtest_main)
      tarn_test_pch(${name}-tests)
      tarn_add_gtest(${name}-tests SHARDS ${ARG_TEST_SHARDS} COST ${ARG_TEST_COST}
                     ENVIRONMENT "TARN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
  endif()
endfunction()
