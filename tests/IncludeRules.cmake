# Checks what each layer's files include directly (cmake -DROOT=<source root> -P
# IncludeRules.cmake): the engine, the shared catalogue pieces, the converter and the Qt-free
# platform layer include neither Qt nor the program; the engine and the catalogue pieces include
# no converter, the engine no catalogue piece; the platform layer includes none of the layers
# above it; the program's core (app/core) includes neither Qt, the Qt platform layer nor the
# program's forms. Fails with every offending line.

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
file(GLOB catalogue_files ${ROOT}/catalogue/*.h ${ROOT}/catalogue/*.cpp)
file(GLOB converter_files ${ROOT}/converter/*.h ${ROOT}/converter/*.cpp)
file(GLOB platform_files ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
file(GLOB core_files ${ROOT}/app/core/*.h ${ROOT}/app/core/*.cpp)

foreach(layer engine catalogue converter platform core)
    check("${${layer}_files}" "${qt_include}" "Qt")
    check("${${layer}_files}" "#[ \t]*include[ \t]*\"platform/qt/" "the Qt platform layer")
endforeach()
foreach(layer engine catalogue converter platform)
    check("${${layer}_files}" "#[ \t]*include[ \t]*\"app/" "the program")
endforeach()
check("${core_files}" "#[ \t]*include[ \t]*\"app/gui/" "the program's forms")
check("${engine_files}" "#[ \t]*include[ \t]*\"(catalogue|converter)/" "a layer above it")
check("${catalogue_files}" "#[ \t]*include[ \t]*\"converter/" "the converter")
check("${platform_files}" "#[ \t]*include[ \t]*\"(engine|catalogue|converter)/" "a layer above it")

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Include rules broken:\n${text}")
endif()
