# Cross-compiles the same sources for 64-bit Windows. The product is the 32-bit
# build; this tree exists so the Windows tests can run under 64-bit Wine on
# machines whose kernel cannot run 32-bit programs (no 32-bit Wine there).
set(TP_MINGW_PROCESSOR x86_64)
set(TP_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run;--win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
