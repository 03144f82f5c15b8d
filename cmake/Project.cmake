# Shared settings for every target of ours (not for third-party code such as GoogleTest).

# Every literal is compiled to code page 936 bytes, as the program's texts are.
set(TP_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP936)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang only knows UTF-8 literals; it builds just the fuzzing tree, whose
    # targets parse archive bytes and hold no texts of the program.
    set(TP_CHARSET_FLAGS -finput-charset=UTF-8)
endif()
set(TP_WARNING_FLAGS -Wall -Wextra -Werror)

option(TP_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(tp_target_options target)
    if(TP_FUZZ)
        # The fuzzing tree instruments every library of ours for coverage.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_compile_options(${target} PRIVATE ${TP_WARNING_FLAGS} ${TP_CHARSET_FLAGS})
    target_compile_features(${target} PUBLIC cxx_std_17)
    if(TP_SANITIZE OR TP_FUZZ)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Which tree builds what: decided here and nowhere else. The top-level CMakeLists.txt adds
# every module with tp_module and says where it belongs:
#   portable  every tree; a target of it that needs one tree says WINDOWS or NATIVE
#   windows   the Windows trees only (Win32 API, resources, DLLs the program binds)
# NATIVE marks what only the build machine's tree can do: link the reference libraries of
# cmake/NativeLibraries.cmake, start programs through the shell, fork.
macro(tp_module folder platform)
    set(TP_PLATFORM ${platform})
    if(NOT TP_PLATFORM STREQUAL windows OR WIN32)
        add_subdirectory(${folder})
    endif()
endmacro()

# Returns from the calling tp_ function when its target has no place in this tree, and
# remembers the name, so that NEEDS may name it in any tree. Otherwise adds the target's parts
# for this tree (WINDOWS_SOURCES or NATIVE_SOURCES, NATIVE_DEPENDS) to SOURCES and DEPENDS.
macro(tp_return_unless_in_this_tree name)
    set(tp_where portable)
    if(TP_PLATFORM)
        set(tp_where ${TP_PLATFORM})
    endif()
    if(ARG_WINDOWS)
        set(tp_where windows)
    elseif(ARG_NATIVE)
        set(tp_where native)
    endif()
    if((tp_where STREQUAL windows AND NOT WIN32) OR (tp_where STREQUAL native AND WIN32))
        set_property(GLOBAL APPEND PROPERTY TP_ELSEWHERE ${name})
        return()
    endif()
    if(WIN32)
        list(APPEND ARG_SOURCES ${ARG_WINDOWS_SOURCES})
    else()
        list(APPEND ARG_SOURCES ${ARG_NATIVE_SOURCES})
        list(APPEND ARG_DEPENDS ${ARG_NATIVE_DEPENDS})
    endif()
endmacro()

# What a program and a test program share: DEFINES, FOLDER, NEEDS.
macro(tp_program_properties name)
    if(ARG_DEFINES)
        target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
    endif()
    if(ARG_FOLDER)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_FOLDER})
    endif()
    if(ARG_NEEDS)
        set_property(GLOBAL APPEND PROPERTY TP_NEEDING ${name})
        set_property(GLOBAL PROPERTY TP_NEEDS_${name} ${ARG_NEEDS})
    endif()
endmacro()

# NEEDS: what must be built before a target, though it does not link it (the DLLs and
# programs a test starts). Recorded as the modules are read and resolved by
# tp_resolve_needs once all of them are: a name that is no target of any tree is an error,
# one that belongs to the other tree is left out.
function(tp_resolve_needs)
    get_property(elsewhere GLOBAL PROPERTY TP_ELSEWHERE)
    get_property(needing GLOBAL PROPERTY TP_NEEDING)
    foreach(name IN LISTS needing)
        get_property(needs GLOBAL PROPERTY TP_NEEDS_${name})
        foreach(need IN LISTS needs)
            if(TARGET ${need})
                add_dependencies(${name} ${need})
            elseif(NOT need IN_LIST elsewhere)
                message(FATAL_ERROR "${name} needs ${need}, which no tree builds")
            endif()
        endforeach()
    endforeach()
endfunction()

# A library of ours. WINDOWS_SOURCES and NATIVE_SOURCES are its parts for one tree only.
function(tp_library name)
    cmake_parse_arguments(ARG "WINDOWS;NATIVE" ""
        "SOURCES;WINDOWS_SOURCES;NATIVE_SOURCES;DEPENDS;NATIVE_DEPENDS" ${ARGN})
    tp_return_unless_in_this_tree(${name})
    add_library(${name} STATIC ${ARG_SOURCES})
    tp_target_options(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_DEPENDS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    endif()
endfunction()

# A program of ours; native programs land in build/native/bin, or in FOLDER. OUTPUT_NAME
# names the file when two targets build the same program into different folders.
function(tp_executable name)
    cmake_parse_arguments(ARG "WIN32_GUI;WINDOWS;NATIVE" "FOLDER;OUTPUT_NAME"
        "SOURCES;DEPENDS;NEEDS;DEFINES" ${ARGN})
    tp_return_unless_in_this_tree(${name})
    if(ARG_WIN32_GUI)
        add_executable(${name} WIN32 ${ARG_SOURCES})
    else()
        add_executable(${name} ${ARG_SOURCES})
    endif()
    tp_target_options(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    if(ARG_DEPENDS)
        target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
    endif()
    if(ARG_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    tp_program_properties(${name})
endfunction()

# One GoogleTest executable per module, run by ctest as a single test
# (under Wine in the Windows tree, through the cross-compiling emulator).
# WINDOWS_SOURCES and NATIVE_SOURCES are its cases for one tree only.
# LABELS lets the test command pick slow groups; TIMEOUT is in seconds; ENVIRONMENT is
# the test's (TP_LOCALE picks the system language scripts/wine-run gives it); FOLDER puts
# the test where the stand-in DLLs beside it are the ones it binds.
# DESKTOP marks a test that shows windows or boxes on the shared display: such tests run
# one at a time, since a window that comes up takes the focus from another test's window.
function(tp_test name)
    cmake_parse_arguments(ARG "DESKTOP;WINDOWS;NATIVE" "TIMEOUT;FOLDER"
        "SOURCES;WINDOWS_SOURCES;NATIVE_SOURCES;DEPENDS;LABELS;NEEDS;DEFINES;ENVIRONMENT" ${ARGN})
    tp_return_unless_in_this_tree(${name})
    add_executable(${name} ${ARG_SOURCES})
    tp_target_options(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest_main GTest::gmock)
    tp_program_properties(${name})
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    tp_test_properties(${name})
endfunction()

# The same test program run again under another name, with other ARGS (a --gtest_filter)
# or another ENVIRONMENT (another system language); nothing where the program is not built.
function(tp_test_again name)
    cmake_parse_arguments(ARG "DESKTOP" "TEST;TIMEOUT" "ARGS;ENVIRONMENT;LABELS" ${ARGN})
    if(NOT TARGET ${ARG_TEST})
        return()
    endif()
    add_test(NAME ${name} COMMAND ${ARG_TEST} --gtest_color=no ${ARG_ARGS})
    tp_test_properties(${name})
endfunction()

macro(tp_test_properties test)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        set_tests_properties(${test} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENVIRONMENT)
        set_tests_properties(${test} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_DESKTOP AND WIN32)
        set_tests_properties(${test} PROPERTIES RESOURCE_LOCK desktop)
    endif()
endmacro()

# A libFuzzer target; only built in the clang fuzzing tree (scripts/fuzz.sh, TP_FUZZ=ON).
option(TP_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
function(tp_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT TP_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    tp_target_options(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(ARG_DEPENDS)
        target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
    endif()
    set_property(GLOBAL APPEND PROPERTY TP_FUZZERS ${name})
endfunction()

# A DLL of ours with undecorated stdcall exports from its .def file (among SOURCES).
# OUTPUT_NAME names the file (without .dll); FOLDER puts it in a folder of its own, as
# the tests' stand-ins need. With EXPORTS (name ordinal argument-bytes ...), the test
# CHECK_TEST checks the built export table against them. The Windows trees only.
function(tp_stdcall_dll name)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME;FOLDER;CHECK_TEST" "SOURCES;DEPENDS;EXPORTS" ${ARGN})
    set(ARG_WINDOWS ON)
    tp_return_unless_in_this_tree(${name})
    add_library(${name} SHARED ${ARG_SOURCES})
    tp_target_options(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME})
    if(ARG_FOLDER)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_FOLDER}
            ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
    endif()
    if(ARG_DEPENDS)
        target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
    endif()
    set(stdcall OFF)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        # The .def names are undecorated; let the linker match them to name@N.
        target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
        set(stdcall ON)
    endif()
    if(ARG_EXPORTS)
        string(REPLACE ";" "\\;" expected "${ARG_EXPORTS}")
        add_test(NAME ${ARG_CHECK_TEST}
            COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${name}> -DOBJDUMP=${CMAKE_OBJDUMP}
                -DNM=${CMAKE_NM} -DSTDCALL=${stdcall} "-DEXPECTED=${expected}"
                -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
    endif()
endfunction()
