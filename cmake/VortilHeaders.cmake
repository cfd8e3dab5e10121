# Layers the build enforces. Every project header is included by its path below the source root
# ("platform/Streams.h"), but no target has the root on its include path. Each target instead
# publishes the headers its source list names, as links in a folder of its own that mirrors the
# tree (<build>/include/<target>/platform/Streams.h -> <root>/platform/Streams.h), and puts that
# folder on its include path: PUBLIC for a library, so that linking a library is what grants its
# headers; PRIVATE for a program. A file that includes a header of a target its own target does
# not link fails to compile, and so does a file including a header that no list names. A folder
# per target, not one link per source folder, because converter/ and app/ each hold several
# targets and platform/ holds platform/qt/.

# vortil_publish_headers(TARGET SCOPE): publishes the .h files among TARGET's sources with SCOPE
# (PUBLIC, PRIVATE or INTERFACE). The headers must lie below the source root.
function(vortil_publish_headers target scope)
    set(folder ${CMAKE_BINARY_DIR}/include/${target})
    # Made anew at every configure, so that a header taken off a list is seen no more.
    file(REMOVE_RECURSE ${folder})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.h$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${source} NORMALIZE below_root)
        if(NOT below_root OR NOT EXISTS ${source})
            message(FATAL_ERROR "${target} lists the header ${source}, not a file below the root")
        endif()
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
        cmake_path(GET name PARENT_PATH parent)
        file(MAKE_DIRECTORY ${folder}/${parent})
        file(CREATE_LINK ${source} ${folder}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${folder})
endfunction()
