# StormLib, the independent MPQ implementation our archives are held to: found once, for the
# native tree only, as one target that the interop tests, the result checks and the
# benchmarks link. It is a reference for tests and benchmarks, never linked into the
# product. scripts/setup.sh installs it, so a machine without it is a configure error, not
# a tree that silently runs fewer checks.
if(WIN32 OR TARGET stormlib_reference)
    return()
endif()
find_library(STORM_LIBRARY storm REQUIRED)
find_path(STORM_INCLUDE_DIR StormLib.h REQUIRED)
add_library(stormlib_reference INTERFACE)
target_link_libraries(stormlib_reference INTERFACE ${STORM_LIBRARY})
target_include_directories(stormlib_reference SYSTEM INTERFACE ${STORM_INCLUDE_DIR})
