# The install step's first-start marker: a program folder without a settings file (in any letter
# case) gets one whose DefaultCatalog is "x", which the program takes for its first start after
# installing. An existing settings file is left alone.
#   cmake -DPROGRAM_DIR=<folder> -P FirstStartMarker.cmake
if(NOT PROGRAM_DIR)
    message(FATAL_ERROR "PROGRAM_DIR is not set")
endif()
file(GLOB present LIST_DIRECTORIES false RELATIVE "${PROGRAM_DIR}" "${PROGRAM_DIR}/*")
foreach(name IN LISTS present)
    string(TOLOWER "${name}" lower)
    if(lower STREQUAL "vortil.ini")
        return()
    endif()
endforeach()
file(WRITE "${PROGRAM_DIR}/Vortil.ini.tmp" "[Main]\nDefaultCatalog=x\n")
file(RENAME "${PROGRAM_DIR}/Vortil.ini.tmp" "${PROGRAM_DIR}/Vortil.ini")
