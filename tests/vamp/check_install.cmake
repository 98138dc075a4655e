# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the plugin's component into a fresh folder and checks that the library and its two
# description files arrive side by side and that a host finds the plugin there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DHOST=vamp-simple-host -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component vamp
                        --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
if(NOT installed STREQUAL "lib/vamp/tonoscribe.cat;lib/vamp/tonoscribe.n3;lib/vamp/tonoscribe.so")
  message(FATAL_ERROR "installed: ${installed}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "VAMP_PATH=${PREFIX}/lib/vamp" "${HOST}" --list-ids
                OUTPUT_VARIABLE ids RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT ids MATCHES "vamp:tonoscribe:notes")
  message(FATAL_ERROR "the host does not find the installed plugin: ${ids}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
