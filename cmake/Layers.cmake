# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the build. A library marked as a core library (bolachim_core_library) is QtCore
# only: it may link QtCore and other core libraries, never what draws or sounds. The check runs at
# the end of configuring and fails it when a core library reaches Qt Gui, Widgets or Svg, the voice
# or the sound server's library, directly or through another library.
set_property(GLOBAL PROPERTY BOLACHIM_CORE_LIBRARIES "")

function(bolachim_core_library target)
    set_property(GLOBAL APPEND PROPERTY BOLACHIM_CORE_LIBRARIES ${target})
endfunction()

# Everything `target` links, through every library it links in turn.
function(_bolachim_linked target out)
    set(seen "")
    set(todo ${target})
    while(todo)
        list(POP_FRONT todo t)
        if(t IN_LIST seen OR NOT TARGET ${t})
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(libs ${t} LINK_LIBRARIES)
        get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS libs ilibs)
            if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^\\$<")
                list(APPEND todo ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(bolachim_check_core_libraries)
    get_property(core GLOBAL PROPERTY BOLACHIM_CORE_LIBRARIES)
    foreach(target IN LISTS core)
        _bolachim_linked(${target} linked)
        foreach(l IN LISTS linked)
            if(l MATCHES "^Qt6?::(Gui|Widgets|Svg|OpenGL)$|^PkgConfig::(ESPEAK_NG|PULSE|XCB|FONTCONFIG)$"
               OR (l MATCHES "^bolachim_" AND NOT l IN_LIST core))
                message(FATAL_ERROR "${target} is a QtCore-only library but links ${l}")
            endif()
        endforeach()
    endforeach()
endfunction()
