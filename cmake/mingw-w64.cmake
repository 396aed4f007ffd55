# SPDX-License-Identifier: MIT
# What both Windows toolchain files share: Debian's mingw-w64 tools of TIDALIX_MINGW_PREFIX (set by
# the file that includes this one), and headers and libraries from the toolchain's own root only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TIDALIX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TIDALIX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TIDALIX_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TIDALIX_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TIDALIX_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TIDALIX_MINGW_PREFIX}-objdump CACHE FILEPATH "")

# Programs run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TIDALIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
