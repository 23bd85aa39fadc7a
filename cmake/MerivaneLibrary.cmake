# merivane_library(<name> FOLDER <folder> SOURCES <files...> USES <targets...>)
#
# One library per folder. Headers are included by folder ("store/localdb.h"), and a library can
# reach only the headers of its own folder and of the libraries it USES (directly or through
# them): each library publishes an include root of its own in the build tree, holding a link to
# its folder and nothing else. So a header of a higher layer is not found from a lower one, and
# the compiler says so.
function(merivane_library name)
    cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;USES" ${ARGN})
    if(NOT ARG_FOLDER OR NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${ARG_FOLDER})
        message(FATAL_ERROR "merivane_library(${name}): no folder '${ARG_FOLDER}'")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    merivane_warnings(${name})
    set(include_root ${PROJECT_BINARY_DIR}/include/${name})
    get_filename_component(link_parent ${include_root}/${ARG_FOLDER} DIRECTORY)
    file(MAKE_DIRECTORY ${link_parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${ARG_FOLDER} ${include_root}/${ARG_FOLDER} SYMBOLIC)
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${ARG_USES})
endfunction()
