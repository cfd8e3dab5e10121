# Checks what each layer's files include directly (cmake -DROOT=<source root> -DCORE_FILES=<list>
# -DSHARED_FILES=<list> -P IncludeRules.cmake): the engine, the converter and the Qt-free
# platform layer include neither Qt nor the program, except that the converter includes the
# headers of the program's libraries it links (SHARED_FILES, paths below ROOT); the engine
# includes no converter, the platform layer neither the engine nor the converter; the program's
# core (app/core and CORE_FILES) includes neither Qt, the Qt platform layer nor the program's
# forms. Fails with every offending line.

set(qt_include "#[ \t]*include[ \t]*<Q")
set(failures "")

# check(FILES pattern what): every line of FILES that matches pattern is a failure.
function(check files pattern what)
    foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "${pattern}")
        foreach(line IN LISTS lines)
            file(RELATIVE_PATH name "${ROOT}" "${file}")
            list(APPEND failures "${name} includes ${what}: ${line}")
        endforeach()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(GLOB engine_files ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp)
file(GLOB converter_files ${ROOT}/converter/*.h ${ROOT}/converter/*.cpp)
file(GLOB platform_files ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
file(GLOB core_files ${ROOT}/app/core/*.h ${ROOT}/app/core/*.cpp)
foreach(file IN LISTS CORE_FILES)
    list(APPEND core_files "${ROOT}/${file}")
endforeach()
list(REMOVE_DUPLICATES core_files)

foreach(layer engine converter platform core)
    check("${${layer}_files}" "${qt_include}" "Qt")
    check("${${layer}_files}" "#[ \t]*include[ \t]*\"platform/qt/" "the Qt platform layer")
endforeach()
foreach(layer engine platform)
    check("${${layer}_files}" "#[ \t]*include[ \t]*\"app/" "the program")
endforeach()
foreach(file IN LISTS converter_files)
    file(STRINGS "${file}" lines REGEX "#[ \t]*include[ \t]*\"app/")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ".*\"(app/[^\"]*)\".*" "\\1" included "${line}")
        list(FIND SHARED_FILES "${included}" shared)
        if(shared EQUAL -1)
            file(RELATIVE_PATH name "${ROOT}" "${file}")
            list(APPEND failures "${name} includes the program: ${line}")
        endif()
    endforeach()
endforeach()
check("${core_files}" "#[ \t]*include[ \t]*\"app/gui/" "the program's forms")
check("${engine_files}" "#[ \t]*include[ \t]*\"converter/" "the converter")
check("${platform_files}" "#[ \t]*include[ \t]*\"(engine|converter)/" "a layer above it")

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Include rules broken:\n${text}")
endif()
