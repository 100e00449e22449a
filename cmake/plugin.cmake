# The solver plug-ins: their source lists, the accounting pass as a compile step, and
# vek_add_plugin, the kit that turns any algorithm's sources into an instrumented plug-in
# and its plain twin (libkelvane.so and libkelvane_plain.so are built with it).

# Every source compiled into the plug-in, and into the fuzz targets that link the same
# code directly. The solver's part is also the vek_algorithms library (algorithms/).
set(VEK_SOLVER_SOURCES
    ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/mod.cpp
    ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/initial_assignment.cpp
    ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/flip_budget.cpp
)
# The boundary half of every plug-in: entry_point and help (which call the algorithm's
# solve_challenge and help), error values, the hyperparameters reader with its JSON
# library (entry/hyperparameters/, which the host shares) and failures.
set(VEK_ENTRY_SOURCES
    ${PROJECT_SOURCE_DIR}/entry/src/entry_point.cpp
    ${PROJECT_SOURCE_DIR}/entry/src/error_value.cpp
    ${PROJECT_SOURCE_DIR}/entry/hyperparameters/hyperparameters.cpp
    ${PROJECT_SOURCE_DIR}/entry/hyperparameters/hyperparameters_map.cpp
    ${PROJECT_SOURCE_DIR}/entry/hyperparameters/json_impl.cpp
    ${PROJECT_SOURCE_DIR}/runtime/failure.cpp
)
set(VEK_PLUGIN_SOURCES ${VEK_ENTRY_SOURCES} ${VEK_SOLVER_SOURCES})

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

# vek_plugin_library(NAME [PLAIN] [NOT_INSTALLED] ALGORITHM A HEADER H SOURCES ...): one
# plug-in as a shared library that exports exactly the symbols of names::plugin_exports,
# binds the host allocator entry points at load (-z now: a host that lacks one fails to
# load it) and runs no code of its own when loaded. Its entry_point calls
# vek::A::solve_challenge, declared in H (a path from the source root). Unless PLAIN is
# given and when VEK_INSTRUMENT is on, every source goes through the accounting pass.
function(vek_plugin_library name)
    cmake_parse_arguments(ARG "PLAIN;NOT_INSTALLED" "ALGORITHM;HEADER" "SOURCES" ${ARGN})
    add_library(${name} SHARED
        ${VEK_ENTRY_SOURCES}
        ${ARG_SOURCES}
        # Only in the shared library, where the version script keeps them local: in a
        # program they would replace the program's own operator new and delete.
        ${PROJECT_SOURCE_DIR}/runtime/global_new.cpp
        $<TARGET_OBJECTS:vek_accounting>
    )
    if(VEK_INSTRUMENT AND NOT ARG_PLAIN)
        vek_instrument(${name})
    endif()
    target_compile_definitions(${name} PRIVATE VEK_ALGORITHM=${ARG_ALGORITHM}
                                               VEK_ALGORITHM_HEADER="${ARG_HEADER}")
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
    if(NOT ARG_NOT_INSTALLED)
        # Installed where an installed vek looks for its plug-ins (host/core/plugin_location).
        install(TARGETS ${name} LIBRARY DESTINATION ${VEK_INSTALL_PLUGIN_DIR})
    endif()
endfunction()

# vek_add_plugin(NAME [ALGORITHM A] [FOLDER F] [NOT_INSTALLED] SOURCES ...): the kit for an
# algorithm. Builds lib<NAME>.so, instrumented by the accounting pass, and, with
# VEK_BUILD_PLAIN_PLUGIN, its plain twin lib<NAME>_plain.so, both from the same boundary
# sources, runtime, pass and version script. The algorithm A (default: NAME) lives in
# F (default: algorithms/src/satisfiability/A, from the source root), whose mod.hpp
# declares vek::A::solve_challenge and vek::A::help; SOURCES are its own .cpp files.
# NOT_INSTALLED keeps both out of `cmake --install` (a test artifact).
function(vek_add_plugin name)
    cmake_parse_arguments(ARG "NOT_INSTALLED" "ALGORITHM;FOLDER" "SOURCES" ${ARGN})
    if(NOT ARG_ALGORITHM)
        set(ARG_ALGORITHM ${name})
    endif()
    if(NOT ARG_FOLDER)
        set(ARG_FOLDER algorithms/src/satisfiability/${ARG_ALGORITHM})
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/mod.hpp)
        message(FATAL_ERROR "vek_add_plugin(${name}): ${ARG_FOLDER}/mod.hpp is missing; it must "
                            "declare vek::${ARG_ALGORITHM}::solve_challenge and help")
    endif()
    set(install)
    if(ARG_NOT_INSTALLED)
        set(install NOT_INSTALLED)
    endif()
    set(common ALGORITHM ${ARG_ALGORITHM} HEADER ${ARG_FOLDER}/mod.hpp ${install}
               SOURCES ${ARG_SOURCES})
    vek_plugin_library(${name} ${common})
    # The same plug-in without the accounting pass, for measuring what the accounting
    # costs. It still exports the counters, which stay at their load values.
    if(VEK_BUILD_PLAIN_PLUGIN)
        vek_plugin_library(${name}_plain PLAIN ${common})
    endif()
endfunction()
