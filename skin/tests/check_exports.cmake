# Static check of the built Skin.dll: both names undecorated, each the stdcall
# function with the argument bytes the program pushes (i686 only), and nothing
# but system DLLs needed.
#   cmake -DDLL=... -DOBJDUMP=... -DNM=... -DSTDCALL=ON|OFF -P check_exports.cmake

cmake_minimum_required(VERSION 3.20)

# name, bytes of arguments
set(expected SkinH_AttachEx 8 SkinH_SetAero 4)
set(system_dlls KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll ntdll.dll)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE pe RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${DLL}")
endif()
if(STDCALL)
    execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols)
endif()

set(failures "")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" rows "${pe}")
set(exported "")
foreach(row IN LISTS rows)
    if(row MATCHES "^\t\\[ *[0-9]+\\] ([^ \n]+)$")
        list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT exported STREQUAL "SkinH_AttachEx;SkinH_SetAero")
    list(APPEND failures "exports are '${exported}', not exactly SkinH_AttachEx and SkinH_SetAero")
endif()

set(i 0)
list(LENGTH expected n)
while(i LESS n)
    list(GET expected ${i} name)
    math(EXPR j "${i} + 1")
    list(GET expected ${j} bytes)
    if(STDCALL)
        if(NOT symbols MATCHES "([0-9a-f]+) T _${name}\n")
            list(APPEND failures "no symbol for ${name}")
        elseif(NOT symbols MATCHES "${CMAKE_MATCH_1} T _${name}@${bytes}\n")
            list(APPEND failures "${name} is not stdcall with ${bytes} bytes of arguments")
        endif()
    endif()
    math(EXPR i "${i} + 2")
endwhile()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${pe}")
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    if(NOT dll IN_LIST system_dlls)
        list(APPEND failures "needs a non-system DLL: ${dll}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Skin.dll export check failed:\n  ${text}")
endif()
message(STATUS "Skin.dll: two undecorated stdcall exports, system DLLs only")
