# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the build, as one table: every library of the program, from the top of the house
# down, and what each may link. Configuring fails (bolachim_check_layers, at the end of the top
# CMakeLists.txt) when
#   - a library links something its row does not name;
#   - a row names a library of ours that is not in a row below it (every dependency points down,
#     and two libraries of the same level, such as the two kinds of screen, never use each other);
#   - a row marked QTCORE names anything but Qt Core and other QTCORE rows: those libraries are
#     QtCore only, nothing that draws or sounds reaches them, and their tests link them alone;
#   - a library of ours (outside tests/ and bench/) has no row.
# To let a library use another, or to add one, edit its row here: the table is the layering.
# A QtCore-only library also says so in its own CMakeLists.txt (bolachim_core_library), and the
# two must agree; a target without a row, such as a library's resources, may be marked that way
# alone, and is then checked for what it reaches.
#
# Each row: "<library> [QTCORE] : <what it may link, separated by blanks>".
set(BOLACHIM_LAYERS
    # The program: the one place that names every screen.
    "bolachim                    : bolachim_drills bolachim_calculator bolachim_character
                                   bolachim_startup bolachim_screens bolachim_desktop bolachim_core
                                   bolachim_icon Qt6::Widgets PkgConfig::FONTCONFIG"
    # The screens, side by side.
    "bolachim_drills             : bolachim_drills_rules bolachim_character bolachim_screens
                                   bolachim_desktop bolachim_core Qt6::Widgets"
    "bolachim_calculator         : bolachim_calculator_engine bolachim_character bolachim_screens
                                   bolachim_desktop bolachim_core Qt6::Widgets"
    # The character on the desktop.
    "bolachim_character          : bolachim_voice bolachim_reading bolachim_characterfile
                                   bolachim_desktop bolachim_core Qt6::Widgets Qt6::Svg
                                   Qt6::DBus PkgConfig::XCB"
    # Before the first window; the screens registry; the desktop.
    "bolachim_startup            : bolachim_core Qt6::Widgets Qt6::Network"
    "bolachim_screens            : bolachim_desktop bolachim_core Qt6::Widgets"
    "bolachim_desktop            : bolachim_core Qt6::Widgets"
    # The program's icon, built in as a resource.
    "bolachim_icon               : Qt6::Core"
    # The voice: no windows; libespeak-ng and libpulse are loaded while it runs.
    "bolachim_voice              : bolachim_reading bolachim_characterfile bolachim_core Qt6::Core
                                   ${CMAKE_DL_LIBS}"
    # QtCore only.
    "bolachim_drills_rules QTCORE : bolachim_core"
    "bolachim_calculator_engine QTCORE : bolachim_core"
    "bolachim_reading QTCORE     : Qt6::Core"
    # Run at build time only: makes the reading's table of accented names from the dictionary.
    "bolachim_nameaccents QTCORE : Qt6::Core"
    "bolachim_characterfile QTCORE : bolachim_core"
    "bolachim_core QTCORE        : Qt6::Core"
)

set_property(GLOBAL PROPERTY BOLACHIM_CORE_LIBRARIES "")

# Marks `target` as QtCore only (see above).
function(bolachim_core_library target)
    set_property(GLOBAL APPEND PROPERTY BOLACHIM_CORE_LIBRARIES ${target})
endfunction()

# What draws or sounds: never reached from a QTCORE library, directly or through another one.
set(_bolachim_draws_or_sounds
    "^Qt6?::(Gui|Widgets|Svg|OpenGL|Multimedia)$|^PkgConfig::(ESPEAK_NG|PULSE|XCB|FONTCONFIG)$")

# The libraries `target` links directly, as given to target_link_libraries; a link for dependents
# only ($<LINK_ONLY:x>) counts as x, other generator expressions (Qt's own) are left out.
function(_bolachim_direct_links target out)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
    else()
        get_target_property(libs ${target} LINK_LIBRARIES)
    endif()
    set(links "")
    foreach(l IN LISTS libs)
        if(l MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
            set(l ${CMAKE_MATCH_1})
        endif()
        if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^\\$<")
            list(APPEND links ${l})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES links)
    set(${out} ${links} PARENT_SCOPE)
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
            if(l MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
                set(l ${CMAKE_MATCH_1})
            endif()
            if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^\\$<")
                list(APPEND todo ${l})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The program's own targets: every library, and the executables, of the source folders outside
# tests/ and bench/ (their executables may link what they test or measure). Qt's generated
# targets (a library's resources, moc and uic) go with their library.
function(_bolachim_own_targets dir out)
    set(own "")
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    if(NOT rel MATCHES "^(tests|bench)(/|$)")
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(t IN LISTS targets)
            get_target_property(type ${t} TYPE)
            if(type MATCHES "LIBRARY$|^EXECUTABLE$" AND NOT t MATCHES "_resources_[0-9]+$")
                list(APPEND own ${t})
            endif()
        endforeach()
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        foreach(sub IN LISTS subdirs)
            _bolachim_own_targets(${sub} more)
            list(APPEND own ${more})
        endforeach()
    endif()
    set(${out} ${own} PARENT_SCOPE)
endfunction()

function(bolachim_check_layers)
    # The table: rows in order, what each may link, which are QtCore only.
    set(rows "")
    set(qtcore "")
    set(problems "")
    foreach(row IN LISTS BOLACHIM_LAYERS)
        string(REGEX REPLACE "[ \t\r\n]+" " " row "${row}")
        if(NOT row MATCHES "^ *([^ :]+)( QTCORE)? *:(.*)$")
            message(FATAL_ERROR "cmake/Layers.cmake: a row is not \"<library> [QTCORE] : <links>\": ${row}")
        endif()
        set(library ${CMAKE_MATCH_1})
        if(library IN_LIST rows)
            list(APPEND problems "${library} has two rows")
        endif()
        list(APPEND rows ${library})
        if(CMAKE_MATCH_2)
            list(APPEND qtcore ${library})
        endif()
        separate_arguments(allowed_${library} UNIX_COMMAND "${CMAKE_MATCH_3}")
    endforeach()

    # QtCore-only in its own CMakeLists.txt and in the table alike; marked there alone when it has
    # no row.
    get_property(marked GLOBAL PROPERTY BOLACHIM_CORE_LIBRARIES)
    foreach(target IN LISTS marked)
        if(target IN_LIST rows AND NOT target IN_LIST qtcore)
            list(APPEND problems "${target} is marked QtCore only (bolachim_core_library) but its row is not")
        elseif(NOT target IN_LIST rows)
            list(APPEND qtcore ${target})
        endif()
    endforeach()
    foreach(target IN LISTS qtcore)
        if(target IN_LIST rows AND NOT target IN_LIST marked)
            list(APPEND problems "${target}'s row says QtCore only: mark it so with bolachim_core_library()")
        endif()
    endforeach()

    _bolachim_own_targets(${CMAKE_SOURCE_DIR} own)
    foreach(target IN LISTS own)
        if(NOT target IN_LIST rows)
            list(APPEND problems "${target} has no row in the layers' table")
        endif()
    endforeach()

    # Marked QtCore only without a row: nothing that draws or sounds may be reached.
    foreach(target IN LISTS qtcore)
        if(NOT target IN_LIST rows AND TARGET ${target})
            _bolachim_linked(${target} reached)
            foreach(l IN LISTS reached)
                if(l MATCHES "${_bolachim_draws_or_sounds}" OR (l IN_LIST rows AND NOT l IN_LIST qtcore))
                    list(APPEND problems "${target} is a QtCore-only library but reaches ${l}")
                endif()
            endforeach()
        endif()
    endforeach()

    foreach(library IN LISTS rows)
        list(FIND rows ${library} level)
        # The row itself: only rows below it, and for a QtCore-only library only Qt Core and other
        # QtCore-only libraries.
        foreach(l IN LISTS allowed_${library})
            list(FIND rows ${l} lower)
            if(lower GREATER_EQUAL 0 AND lower LESS_EQUAL level)
                list(APPEND problems "${library} may link ${l}, which is not below it in the table")
            elseif(lower LESS 0 AND l IN_LIST own)
                list(APPEND problems "${library} may link ${l}, which has no row")
            endif()
            if(library IN_LIST qtcore AND NOT l IN_LIST qtcore AND NOT l STREQUAL "Qt6::Core")
                list(APPEND problems "${library} is QtCore only but its row names ${l}")
            endif()
        endforeach()
        if(NOT TARGET ${library})
            continue() # a part left out of this build (the benchmarks, for one)
        endif()
        # What it really links.
        _bolachim_direct_links(${library} links)
        foreach(l IN LISTS links)
            if(NOT l IN_LIST allowed_${library})
                if(library IN_LIST qtcore)
                    list(APPEND problems "${library} is a QtCore-only library but links ${l}")
                else()
                    list(APPEND problems "${library} links ${l}, which its row does not allow")
                endif()
            endif()
        endforeach()
        if(library IN_LIST qtcore)
            _bolachim_linked(${library} reached)
            list(REMOVE_ITEM reached ${links}) # told above
            foreach(l IN LISTS reached)
                if(l MATCHES "${_bolachim_draws_or_sounds}" OR (l IN_LIST rows AND NOT l IN_LIST qtcore))
                    list(APPEND problems "${library} is a QtCore-only library but reaches ${l}")
                endif()
            endforeach()
        endif()
    endforeach()

    if(problems)
        list(REMOVE_DUPLICATES problems)
        list(JOIN problems "\n  " text)
        message(FATAL_ERROR "The layers of the build (cmake/Layers.cmake):\n  ${text}")
    endif()
endfunction()
