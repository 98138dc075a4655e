# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the desktop program's component into a fresh folder and checks that the program,
# its menu entry and its icon arrive, and that the entry names the program, its file kinds and
# the icon.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component desktop
                        --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/tonoscribe share/applications/tonoscribe.desktop
             share/icons/hicolor/32x32/apps/tonoscribe.png)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Read whole, with the semicolons of the entry's lists as bars: CMake splits lists at them.
file(READ "${PREFIX}/share/applications/tonoscribe.desktop" entry)
string(REPLACE ";" "|" entry "${entry}")
# "Open with" in a file manager: the program takes the one file given, and the entry says
# which kinds of file.
foreach(line "Exec=tonoscribe %f" "MimeType=audio/x-wav|audio/wav|" "Icon=tonoscribe"
             "Type=Application")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the menu entry lacks ${line}")
  endif()
endforeach()
# A 32 x 32 PNG: the signature, then the header chunk's width and height.
file(READ "${PREFIX}/share/icons/hicolor/32x32/apps/tonoscribe.png" head LIMIT 24 HEX)
if(NOT head STREQUAL "89504e470d0a1a0a0000000d494844520000002000000020")
  message(FATAL_ERROR "the icon is not a 32 x 32 PNG: ${head}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
