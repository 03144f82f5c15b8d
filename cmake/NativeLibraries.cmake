# What only the native tree links, found once, here. scripts/setup.sh installs all of it, so
# a machine without one of them is a configure error, never a tree that silently runs fewer
# checks. The Windows trees have none of them.
#   JPEG::JPEG           libjpeg: JPEG-coded textures decode natively (tools/blp)
#   stormlib_reference   StormLib, the independent MPQ implementation our archives are held
#                        to: linked by the interop tests, the result checks and the
#                        benchmarks, never by the product
#   BZip2::BZip2         libbz2, the reference for our bzip2 sectors (tests only)
#   PNG::PNG             libpng, which reads back the previews mpqtool writes (tests only)
if(WIN32 OR TARGET stormlib_reference)
    return()
endif()
find_package(JPEG REQUIRED)
find_package(BZip2 REQUIRED)
find_package(PNG REQUIRED)
find_library(STORM_LIBRARY storm REQUIRED)
find_path(STORM_INCLUDE_DIR StormLib.h REQUIRED)
add_library(stormlib_reference INTERFACE)
target_link_libraries(stormlib_reference INTERFACE ${STORM_LIBRARY})
target_include_directories(stormlib_reference SYSTEM INTERFACE ${STORM_INCLUDE_DIR})
