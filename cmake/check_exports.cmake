# Static check of a built DLL of ours, for what a caller under 64-bit Wine cannot see:
# exactly the expected export names, undecorated, each at its fixed ordinal and (i686
# only) the stdcall function with the argument bytes its callers push; and nothing
# needed but system libraries.
#   cmake -DDLL=... -DOBJDUMP=... -DNM=... -DSTDCALL=ON|OFF
#         "-DEXPECTED=name;ordinal;bytes;..." -P check_exports.cmake

cmake_minimum_required(VERSION 3.20)

set(expected ${EXPECTED})
get_filename_component(dll_name "${DLL}" NAME)
set(system_dlls KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll ntdll.dll)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE pe RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${DLL}")
endif()

set(failures "")

# "[Ordinal/Name Pointer] Table" lines: "\t[  28] MpqDeleteFileWithLocale" (0-based).
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" rows "${pe}")
set(exported "")
foreach(row IN LISTS rows)
    if(row MATCHES "^\t\\[ *([0-9]+)\\] ([^ \n]+)$")
        math(EXPR ordinal "${CMAKE_MATCH_1} + 1")
        list(APPEND exported "${CMAKE_MATCH_2}=${ordinal}")
    endif()
endforeach()
list(LENGTH expected n)
math(EXPR count "${n} / 3")
list(LENGTH exported exported_count)
if(NOT exported_count EQUAL count)
    list(APPEND failures "expected ${count} named exports, found ${exported_count}: ${exported}")
endif()

if(STDCALL)
    execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols)
endif()
if(NOT pe MATCHES "Export Address Table -- Ordinal Base 1")
    list(APPEND failures "ordinal base is not 1")
endif()

set(i 0)
while(i LESS n)
    list(GET expected ${i} name)
    math(EXPR j "${i} + 1")
    list(GET expected ${j} ordinal)
    math(EXPR j "${i} + 2")
    list(GET expected ${j} bytes)
    if(NOT "${name}=${ordinal}" IN_LIST exported)
        list(APPEND failures "${name} is not exported at ordinal ${ordinal}")
    endif()
    if(STDCALL)
        # The exported entry must be the stdcall function itself: _name@bytes.
        if(NOT symbols MATCHES "([0-9a-f]+) T _${name}\n")
            list(APPEND failures "no symbol for ${name}")
        else()
            set(address ${CMAKE_MATCH_1})
            if(NOT symbols MATCHES "${address} T _${name}@${bytes}\n")
                list(APPEND failures "${name} is not stdcall with ${bytes} bytes of arguments")
            endif()
        endif()
    endif()
    math(EXPR i "${i} + 3")
endwhile()

foreach(entry IN LISTS exported)
    if(entry MATCHES "@")
        list(APPEND failures "decorated export name ${entry}")
    endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${pe}")
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    if(NOT dll IN_LIST system_dlls)
        list(APPEND failures "needs a non-system DLL: ${dll}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "${dll_name} export check failed:\n  ${text}")
endif()
message(STATUS "${dll_name}: ${count} undecorated exports at their ordinals, system DLLs only")
