# The table engine's sources, named one by one (absolute paths).
#
# The dataset framework (namespace db) is compiled once and shared by both engine generations.
# The engine proper is compiled twice from the same list: into vortil_engine as the current
# generation (namespace dmq) and into vortil_engine3 (converter/CMakeLists.txt) as the older one
# (namespace dmq3, engine/dmqGeneration.h). A file named here is therefore part of both.
set(vortil_dataset_sources
    DB_DataSet.cpp
    DB_DataSource.cpp
    DB_Defs.cpp
    DB_Field.cpp
    DB_Variant.cpp)
set(vortil_engine_sources
    dmqFilterExpr_DataSet.cpp
    dmqFilterExpr_Eval.cpp
    dmqFilterExpr_Like.cpp
    dmqFilterExpr_Parse.cpp
    dmqFilterExpr_Tree.cpp
    dmqMemBinaryStreamFormat_Defs.cpp
    dmqMemBinaryStreamFormat_Records.cpp
    dmqMemBinaryStreamFormat_Table.cpp
    dmqMemBinaryStreamFormat_Values.cpp
    dmqMemStreamFormat.cpp
    dmqMemTable_Attach.cpp
    dmqMemTable_Blob.cpp
    dmqMemTable_Bookmark.cpp
    dmqMemTable_Copy.cpp
    dmqMemTable_Cursor.cpp
    dmqMemTable_Delta.cpp
    dmqMemTable_Fields.cpp
    dmqMemTable_Index.cpp
    dmqMemTable_Locate.cpp
    dmqMemTable_LocateCache.cpp
    dmqMemTable_Post.cpp
    dmqMemTable_SaveLoad.cpp
    dmqMemTable_Sort.cpp
    dmqMemTable_Store.cpp
    dmqMemTable_Table.cpp
    dmqMemTable_Versions.cpp)
list(TRANSFORM vortil_dataset_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM vortil_engine_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

# A source file of the folder that neither list names would be in no generation.
file(GLOB vortil_engine_folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
foreach(source IN LISTS vortil_engine_folder_sources)
    if(NOT source IN_LIST vortil_dataset_sources AND NOT source IN_LIST vortil_engine_sources)
        message(FATAL_ERROR "${source} is named in no list of ${CMAKE_CURRENT_LIST_FILE}")
    endif()
endforeach()
