# SPDX-License-Identifier: GPL-3.0-or-later
# Run after the program is linked in a distribution build:
#   cmake -DPROGRAM=... -DDEBUG_DIR=... -DOBJCOPY=... -DREADELF=... -P split-debug.cmake
# Copies the program's debugging information to DEBUG_DIR/.build-id/xx/rest.debug (the layout gdb
# reads with "set debug-file-directory DEBUG_DIR", and that /usr/lib/debug has), and drops the
# compilers' version strings (.comment), which serve nothing in a package. The package strips the
# program; the debugging information stays beside the build.
execute_process(COMMAND ${READELF} -n ${PROGRAM} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${PROGRAM} has no build id")
endif()
set(debug_file ${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
file(REMOVE_RECURSE ${DEBUG_DIR}/.build-id)
get_filename_component(folder ${debug_file} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections ${PROGRAM} ${debug_file}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --remove-section=.comment ${PROGRAM} COMMAND_ERROR_IS_FATAL ANY)
