# Helpers that keep every folder's CMakeLists.txt to a few lines.

# CTest's limits for a test program, in seconds of real time. CI runs the programs side by side, on
# a machine that may be busy with other work too: there a program takes five times as long as alone
# and more. A limit only ends a program that hangs, so each leaves room for ten quiet runs or more.
set(QUILLON_TEST_TIMEOUT 900)
# For the programs that drive the whole application, the GL canvas or the cloud stand-in for
# minutes on end.
set(QUILLON_LONG_TEST_TIMEOUT 1800)

function(quillon_add_existing_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
            add_subdirectory("${CMAKE_SOURCE_DIR}/${dir}" "${CMAKE_BINARY_DIR}/${dir}")
        endif()
    endforeach()
endfunction()

# quillon_add_child_folders(): every subfolder of the calling folder with a CMakeLists.txt joins the
# build, so areas add theirs without touching the parent's list.
function(quillon_add_child_folders)
    file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        endif()
    endforeach()
endfunction()

# quillon_folder_include_root(var): an include folder that holds the calling folder alone, under its
# path from the repository root (<build>/include/app/model/app/model -> app/model), so a header
# is still named "app/model/Vector3f.h" while a target reaches only the folders it links.
function(quillon_folder_include_root var)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(root "${CMAKE_BINARY_DIR}/include/${folder}")
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
    set(${var} "${root}" PARENT_SCOPE)
endfunction()

# quillon_unity_batches(target): compiles the target's sources in batches of eight files, each batch one
# translation unit. Most of a file's build time is parsing the same kit, standard library and Boost headers
# and, under the sanitizers, generating the same inline code again; a batch pays that once. It needs
# file-local names that differ between the target's files.
function(quillon_unity_batches name)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A type in a file's anonymous namespace is sound there; GCC warns only because the batch includes
    # the file.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# quillon_library(name [UNITY] DEPS targets...): the folder's *.cpp as one static library, with UNITY
# compiled in batches (quillon_unity_batches). Headers are
# included by their path from the repository root ("kit/foundation/Log.h"); a library and its users
# see its own folder and, through the link, the folders of its dependencies, and nothing else. A
# folder without sources yet is an interface library, so later work only adds files.
function(quillon_library name)
    cmake_parse_arguments(ARG "UNITY" "" "DEPS;SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    quillon_folder_include_root(include_root)
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        target_include_directories(${name} PUBLIC "${include_root}")
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        if(ARG_UNITY)
            quillon_unity_batches(${name})
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${include_root}")
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# quillon_test(name [UNITY] DEPS targets...): the folder's *.cpp as one GoogleTest binary under CTest;
# UNITY compiles it in batches (quillon_unity_batches).
function(quillon_test name)
    cmake_parse_arguments(ARG "UNITY" "" "DEPS;SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_UNITY)
        quillon_unity_batches(${name})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock quillon_test_main)
    add_dependencies(${name} quillon_resources) # so building one test binary is enough to run it
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QUILLON_RESOURCES=${CMAKE_BINARY_DIR}/resources;QUILLON_SOURCE_DIR=${CMAKE_SOURCE_DIR};UBSAN_OPTIONS=print_stacktrace=1;ASAN_OPTIONS=detect_stack_use_after_return=0"
        TIMEOUT ${QUILLON_TEST_TIMEOUT})
endfunction()

# quillon_test_shards(name SHARDS part filter [part filter ...]): runs the test binary `name`
# ("<stem>_tests") as several CTest entries that CTest runs side by side: "<stem>_<part>_tests" with
# the cases its GoogleTest filter (positive patterns only) names, and `name` itself with every case
# no part names, so a case added later still runs. Call it once the test's environment and time
# limit are set.
function(quillon_test_shards name)
    cmake_parse_arguments(ARG "" "" "SHARDS" ${ARGN})
    string(REGEX REPLACE "_tests$" "" stem ${name})
    get_test_property(${name} ENVIRONMENT environment)
    get_test_property(${name} TIMEOUT timeout)
    set(claimed "")
    while(ARG_SHARDS)
        list(POP_FRONT ARG_SHARDS part filter)
        add_test(NAME ${stem}_${part}_tests COMMAND ${name})
        set_tests_properties(${stem}_${part}_tests PROPERTIES TIMEOUT ${timeout}
            ENVIRONMENT "${environment};GTEST_FILTER=${filter}")
        list(APPEND claimed ${filter})
    endwhile()
    list(JOIN claimed ":" claimedFilter)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment};GTEST_FILTER=-${claimedFilter}")
endfunction()

# quillon_fuzzer(name SOURCES file DEPS targets... [SEEDS paths...]): a harness of
# `LLVMFuzzerTestOneInput`. The fuzz preset builds it as a libFuzzer target; the test configuration
# builds it as "<name>_replay" (fuzz/FuzzReplay.cpp), which CTest runs over the harness's saved
# inputs: the folder seeds/<name> beside it and the further files or folders SEEDS names (fixtures
# the tests share). So a harness that stops compiling, or an input that once found a fault and
# finds it again, fails the tests. Both carry fuzz/FuzzLeakSuppressions.cpp.
function(quillon_fuzzer name)
    cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;SEEDS" ${ARGN})
    list(APPEND ARG_SOURCES "${CMAKE_SOURCE_DIR}/fuzz/FuzzLeakSuppressions.cpp")
    if(QUILLON_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}") # for fuzz/FuzzCheck.h
        target_link_libraries(${name} PRIVATE ${ARG_DEPS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endif()
    if(QUILLON_TESTS)
        add_executable(${name}_replay ${ARG_SOURCES} "${CMAKE_SOURCE_DIR}/fuzz/FuzzReplay.cpp")
        target_include_directories(${name}_replay PRIVATE "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
        add_test(NAME ${name}_replay COMMAND ${name}_replay "${CMAKE_CURRENT_SOURCE_DIR}/seeds/${name}" ${ARG_SEEDS})
        set_tests_properties(${name}_replay PROPERTIES
            ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1;ASAN_OPTIONS=detect_stack_use_after_return=0"
            TIMEOUT ${QUILLON_TEST_TIMEOUT})
    endif()
endfunction()

# quillon_benchmark(name SOURCES files DEPS targets...): a Google Benchmark program.
function(quillon_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}") # for bench/RunLoopBenchmarks.h
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
