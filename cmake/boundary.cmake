# The symbol names of the plug-in boundary, read from entry/include/boundary/names.hpp so
# that the C++ code, the version script and the hosts' link flags share one list.
#
# Sets, for every directory below the one that includes this file:
#   VEK_PLUGIN_EXPORTS       the strings of names::plugin_exports
#   VEK_HOST_EXPORTS         the strings of names::host_exports
#   VEK_PLUGIN_VERSION_SCRIPT the generated version script that exports exactly the first
#   VEK_PROFILE_VERSION_SCRIPT the same for a profiling build, which also exports the area
#                            word (names::profile_area)
# and defines vek_host_exports, an interface target whose link options export the second
# from a host program (link it into every program that defines the allocator).

set(VEK_BOUNDARY_NAMES ${PROJECT_SOURCE_DIR}/entry/include/boundary/names.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VEK_BOUNDARY_NAMES})
file(READ ${VEK_BOUNDARY_NAMES} vek_names_text)

# vek_boundary_symbols(ARRAY OUT): the strings named by the constexpr array ARRAY.
function(vek_boundary_symbols array out)
    if(NOT vek_names_text MATCHES "inline constexpr const char\\* ${array}\\[\\] = {([^}]*)}")
        message(FATAL_ERROR "${VEK_BOUNDARY_NAMES} defines no array ${array}[]: "
                            "the build reads its symbol lists from there")
    endif()
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" constants "${CMAKE_MATCH_1}")
    set(symbols)
    foreach(constant IN LISTS constants)
        vek_boundary_name(${constant} symbol)
        list(APPEND symbols ${symbol})
    endforeach()
    set(${out} ${symbols} PARENT_SCOPE)
endfunction()

# vek_boundary_name(CONSTANT OUT): the string of the constant CONSTANT.
function(vek_boundary_name constant out)
    if(NOT vek_names_text MATCHES "inline constexpr const char\\* ${constant} = \"([^\"]+)\";")
        message(FATAL_ERROR "${VEK_BOUNDARY_NAMES} defines no string constant ${constant}: "
                            "the build reads its symbol names from there")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

vek_boundary_symbols(plugin_exports VEK_PLUGIN_EXPORTS)
vek_boundary_symbols(host_exports VEK_HOST_EXPORTS)

vek_boundary_name(profile_area VEK_PROFILE_AREA_SYMBOL)

# vek_version_script(FILE SYMBOLS...): writes the version script that exports SYMBOLS.
function(vek_version_script file)
    set(VEK_PLUGIN_EXPORT_LINES "")
    foreach(symbol IN LISTS ARGN)
        string(APPEND VEK_PLUGIN_EXPORT_LINES "    ${symbol};\n")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/entry/exports.map.in ${file} @ONLY)
endfunction()
set(VEK_PLUGIN_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/plugin_exports.map)
vek_version_script(${VEK_PLUGIN_VERSION_SCRIPT} ${VEK_PLUGIN_EXPORTS})
set(VEK_PROFILE_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/plugin_profile_exports.map)
vek_version_script(${VEK_PROFILE_VERSION_SCRIPT} ${VEK_PLUGIN_EXPORTS} ${VEK_PROFILE_AREA_SYMBOL})

add_library(vek_host_exports INTERFACE)
foreach(symbol IN LISTS VEK_HOST_EXPORTS)
    target_link_options(vek_host_exports INTERFACE -Wl,--export-dynamic-symbol=${symbol})
endforeach()
