# SPDX-License-Identifier: GPL-3.0-or-later
# Adds every direct subfolder of the current source folder that has a CMakeLists.txt, in name
# order; lets each part of the project own its folder without editing a shared list. A folder's
# CMakeLists.txt that appears later makes the next build configure again (CONFIGURE_DEPENDS), so
# a new folder is never silently left out of an existing build tree.
function(bolachim_add_subdirectories)
    file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(list IN LISTS lists)
        get_filename_component(child ${list} DIRECTORY)
        add_subdirectory(${child})
    endforeach()
endfunction()
