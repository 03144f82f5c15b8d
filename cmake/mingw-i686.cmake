# Cross-compiles for 32-bit Windows with MinGW-w64: what a player gets.
set(TP_MINGW_PROCESSOR i686)
set(TP_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
