# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the desktop program's component into a fresh folder and checks that the program,
# its menu entry (valid for desktop-file-validate), its icons at every size of the hicolor
# theme and a scalable one, its man page and the README arrive, and that the entry names the
# program, its file kinds and the icon.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component desktop
                        --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(sizes 16 24 32 48 64 128 256)
set(icons share/icons/hicolor/scalable/apps/tonoscribe.svg)
foreach(size ${sizes})
  list(APPEND icons share/icons/hicolor/${size}x${size}/apps/tonoscribe.png)
endforeach()
foreach(file bin/tonoscribe share/applications/tonoscribe.desktop ${icons}
             share/man/man1/tonoscribe.1 share/doc/tonoscribe/README.md)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The README as it is in the sources, which the About box names.
file(READ "${PREFIX}/share/doc/tonoscribe/README.md" installed)
file(READ "${SOURCE_DIR}/README.md" source)
if(NOT installed STREQUAL source)
  message(FATAL_ERROR "the installed README differs from the source's")
endif()
# The menu entry as the desktop's own checker reads it.
find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/tonoscribe.desktop"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${result} ${out}")
endif()
# The man page has its name line, as man and apropos read it.
file(READ "${PREFIX}/share/man/man1/tonoscribe.1" page)
string(FIND "${page}" ".SH NAME\ntonoscribe \\- " at)
if(at EQUAL -1)
  message(FATAL_ERROR "the man page lacks its NAME line")
endif()
# The SVG draws on a 32 x 32 grid.
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/tonoscribe.svg" svg)
string(FIND "${svg}" "viewBox=\"0 0 32 32\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the scalable icon lacks its 32 x 32 view box")
endif()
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
# Each PNG of its size: the signature, then the header chunk's width and height.
foreach(size ${sizes})
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tonoscribe.png" head LIMIT 24 HEX)
  math(EXPR hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" length)
  while(length LESS 8)
    string(PREPEND hex "0")
    string(LENGTH "${hex}" length)
  endwhile()
  if(NOT head STREQUAL "89504e470d0a1a0a0000000d49484452${hex}${hex}")
    message(FATAL_ERROR "the icon is not a ${size} x ${size} PNG: ${head}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
