# The solver plug-in: its one source list, the accounting pass as a compile step, and
# vek_add_plugin for libkelvane.so and its plain twin.

# Every source compiled into the plug-in, and into the fuzz targets that link the same
# code directly. The solver's part is also the vek_algorithms library (algorithms/).
set(VEK_SOLVER_SOURCES
    ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/mod.cpp
    ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/initial_assignment.cpp
    ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/flip_budget.cpp
)
set(VEK_PLUGIN_SOURCES
    ${PROJECT_SOURCE_DIR}/entry/src/entry_point.cpp
    ${PROJECT_SOURCE_DIR}/entry/src/error_value.cpp
    ${PROJECT_SOURCE_DIR}/entry/src/hyperparameters.cpp
    ${PROJECT_SOURCE_DIR}/entry/src/hyperparameters_map.cpp
    ${PROJECT_SOURCE_DIR}/entry/src/json_impl.cpp
    ${PROJECT_SOURCE_DIR}/runtime/failure.cpp
    ${VEK_SOLVER_SOURCES}
)

# Where runtime/pass/ puts the pass module: objects compiled with it depend on the file.
set(VEK_ACCOUNTING_PASS_FILE
    ${PROJECT_BINARY_DIR}/vek_accounting_pass${CMAKE_SHARED_MODULE_SUFFIX})

# vek_instrument(TARGET): compiles every source of TARGET with the accounting pass, and
# again when the pass changes. Call it in the directory that defines TARGET.
function(vek_instrument target)
    target_compile_options(${target} PRIVATE -fpass-plugin=$<TARGET_FILE:vek_accounting_pass>)
    add_dependencies(${target} vek_accounting_pass)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "^\\$<")
    set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS ${VEK_ACCOUNTING_PASS_FILE})
endfunction()

# vek_add_plugin(NAME [PLAIN] SOURCES ...): the solver plug-in as a shared library that
# exports exactly the symbols of names::plugin_exports, binds the host allocator entry
# points at load (-z now: a host that lacks one fails to load it) and runs no code of its
# own when loaded. Unless PLAIN is given and when VEK_INSTRUMENT is on, every source goes
# through the accounting pass.
function(vek_add_plugin name)
    cmake_parse_arguments(ARG "PLAIN" "" "SOURCES" ${ARGN})
    add_library(${name} SHARED
        ${ARG_SOURCES}
        # Only in the shared library, where the version script keeps them local: in a
        # program they would replace the program's own operator new and delete.
        ${PROJECT_SOURCE_DIR}/runtime/global_new.cpp
        $<TARGET_OBJECTS:vek_accounting>
    )
    if(VEK_INSTRUMENT AND NOT ARG_PLAIN)
        vek_instrument(${name})
    endif()
    target_link_libraries(${name} PRIVATE vek_headers Boost::headers vek_warnings)
    target_compile_options(${name} PRIVATE -Wglobal-constructors -Wexit-time-destructors
                                           -ffunction-sections -fdata-sections)
    target_link_options(${name} PRIVATE
        -Wl,--version-script=${VEK_PLUGIN_VERSION_SCRIPT}
        -Wl,-z,now
        -Wl,--gc-sections
    )
    set_target_properties(${name} PROPERTIES
        LINK_DEPENDS ${VEK_PLUGIN_VERSION_SCRIPT}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    )
    # Installed where an installed vek looks for its plug-ins (host/plugin_location).
    install(TARGETS ${name} LIBRARY DESTINATION ${VEK_INSTALL_PLUGIN_DIR})
endfunction()
