# The symbol names of the plug-in boundary, read from entry/include/boundary/names.hpp so
# that the C++ code, the version script and the hosts' link flags share one list.
#
# Sets, for every directory below the one that includes this file:
#   VEK_PLUGIN_EXPORTS       the strings of names::plugin_exports
#   VEK_HOST_EXPORTS         the strings of names::host_exports
#   VEK_PLUGIN_VERSION_SCRIPT the generated version script that exports exactly the first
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
        if(NOT vek_names_text MATCHES "inline constexpr const char\\* ${constant} = \"([^\"]+)\";")
            message(FATAL_ERROR "${VEK_BOUNDARY_NAMES}: ${array}[] names ${constant}, "
                                "which is not a string constant of that file")
        endif()
        list(APPEND symbols ${CMAKE_MATCH_1})
    endforeach()
    set(${out} ${symbols} PARENT_SCOPE)
endfunction()

vek_boundary_symbols(plugin_exports VEK_PLUGIN_EXPORTS)
vek_boundary_symbols(host_exports VEK_HOST_EXPORTS)

set(VEK_PLUGIN_EXPORT_LINES "")
foreach(symbol IN LISTS VEK_PLUGIN_EXPORTS)
    string(APPEND VEK_PLUGIN_EXPORT_LINES "    ${symbol};\n")
endforeach()
set(VEK_PLUGIN_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/plugin_exports.map)
configure_file(${PROJECT_SOURCE_DIR}/entry/exports.map.in ${VEK_PLUGIN_VERSION_SCRIPT} @ONLY)

add_library(vek_host_exports INTERFACE)
foreach(symbol IN LISTS VEK_HOST_EXPORTS)
    target_link_options(vek_host_exports INTERFACE -Wl,--export-dynamic-symbol=${symbol})
endforeach()
