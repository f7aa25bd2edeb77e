# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a character file from its manifest: every string "@include:NAME" in the manifest is
# replaced by the contents of the file NAME beside it, as a JSON string, so that the character file
# is one self-contained document.
#   cmake -DMANIFEST=snapper/Snapper.json -DOUTPUT=Snapper.acs -P make-acs.cmake
file(READ "${MANIFEST}" document)
get_filename_component(folder "${MANIFEST}" DIRECTORY)
string(REGEX MATCHALL "\"@include:[^\"]+\"" references "${document}")
foreach(reference IN LISTS references)
    string(REGEX REPLACE "^\"@include:(.*)\"$" "\\1" name "${reference}")
    if(NOT EXISTS "${folder}/${name}")
        message(FATAL_ERROR "${MANIFEST}: ${name} does not exist")
    endif()
    file(READ "${folder}/${name}" part)
    string(REPLACE "\\" "\\\\" part "${part}")
    string(REPLACE "\"" "\\\"" part "${part}")
    string(REPLACE "\r" "" part "${part}")
    string(REPLACE "\n" "\\n" part "${part}")
    string(REPLACE "\t" "\\t" part "${part}")
    string(REPLACE "${reference}" "\"${part}\"" document "${document}")
endforeach()
file(WRITE "${OUTPUT}" "${document}")
