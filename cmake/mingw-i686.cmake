# 32-bit Windows: the real host's architecture.
set(ORTOLAN_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
