# The solver plug-ins: their source lists, the accounting pass as a compile step, and
# vek_add_plugin, the kit that turns any algorithm's sources into an instrumented plug-in,
# its plain twin and its profiling build (libkelvane.so, libkelvane_plain.so and
# libkelvane_profile.so are built with it), with
# vek_add_plugin_tests, the boundary tests of such a plug-in.
#
# The same file serves the build tree (included by the root CMakeLists.txt) and the
# installed kit (included by vekConfig.cmake, which sets VEK_KIT_INSTALLED and the kit's
# locations below before it includes this file). What differs between the two is named
# by these variables:
#   VEK_KIT_INCLUDE_DIR      the include root: includes are written "runtime/...", ...
#   VEK_KIT_SOURCE_DIR       the root of the boundary's and the runtime's sources
#   VEK_PLUGIN_VERSION_SCRIPT the version script (cmake/boundary.cmake in the build tree)
#   VEK_PROFILE_VERSION_SCRIPT the version script of a profiling build (the same, and the
#                            profile's area word)
#   VEK_HOST_EXPORTS         the allocator entry points a plug-in imports from its host
#   VEK_ACCOUNTING_PASS      the target of the pass module (VEK_ACCOUNTING_PASS_FILE its file)
#   VEK_ACCOUNTING_OBJECTS   the object library of the counters (compiled without the pass)
#   VEK_PROFILE_PASS         the target of the profiling pass (VEK_PROFILE_PASS_FILE its file)
#   VEK_PROFILE_OBJECTS      the object library of a profiling build's counters and its
#                            calling-context tree (compiled without the pass)
#   VEK_PLUGIN_CHECK         the executable target that runs the boundary checks
#   VEK_ALLOWED_IMPORTS      the file listing what a plug-in may import besides the allocator

if(NOT VEK_KIT_INSTALLED)
    set(VEK_KIT_INCLUDE_DIR ${PROJECT_SOURCE_DIR})
    set(VEK_KIT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
    set(VEK_ACCOUNTING_PASS vek_accounting_pass)
    set(VEK_ACCOUNTING_OBJECTS vek_accounting)
    set(VEK_PROFILE_PASS vek_accounting_profile_pass)
    set(VEK_PROFILE_OBJECTS vek_accounting_profile)
    set(VEK_PLUGIN_CHECK vek_plugin_check)
    set(VEK_ALLOWED_IMPORTS ${PROJECT_SOURCE_DIR}/entry/allowed_imports.txt)

    # Every source compiled into kelvane's plug-in, and into the fuzz targets that link
    # the same code directly. The solver's part is also the vek_algorithms library.
    set(VEK_SOLVER_SOURCES
        ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/mod.cpp
        ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/initial_assignment.cpp
        ${PROJECT_SOURCE_DIR}/algorithms/src/satisfiability/kelvane/flip_budget.cpp
    )
endif()

# The boundary half of every plug-in: entry_point and help (which call the algorithm's
# solve_challenge and help), error values, the hyperparameters reader with its JSON
# library and the typed options over it (entry/hyperparameters/, which the host shares)
# and failures. The installed kit ships exactly these files (with global_new.cpp,
# accounting.cpp and profile.cpp, below) under VEK_KIT_SOURCE_DIR.
set(VEK_ENTRY_SOURCE_PATHS
    entry/src/entry_point.cpp
    entry/src/error_value.cpp
    entry/hyperparameters/hyperparameters.cpp
    entry/hyperparameters/hyperparameters_map.cpp
    entry/hyperparameters/options.cpp
    entry/hyperparameters/json_impl.cpp
    runtime/failure.cpp
)
list(TRANSFORM VEK_ENTRY_SOURCE_PATHS PREPEND ${VEK_KIT_SOURCE_DIR}/ OUTPUT_VARIABLE VEK_ENTRY_SOURCES)
if(NOT VEK_KIT_INSTALLED)
    set(VEK_PLUGIN_SOURCES ${VEK_ENTRY_SOURCES} ${VEK_SOLVER_SOURCES})
endif()

# Where the pass modules are (runtime/pass/ builds them there, or the installed kit names
# them): objects compiled with one depend on its file.
if(NOT VEK_KIT_INSTALLED)
    set(VEK_ACCOUNTING_PASS_FILE
        ${PROJECT_BINARY_DIR}/vek_accounting_pass${CMAKE_SHARED_MODULE_SUFFIX})
    set(VEK_PROFILE_PASS_FILE
        ${PROJECT_BINARY_DIR}/vek_accounting_profile_pass${CMAKE_SHARED_MODULE_SUFFIX})
else()
    get_target_property(VEK_ACCOUNTING_PASS_FILE ${VEK_ACCOUNTING_PASS} IMPORTED_LOCATION)
    get_target_property(VEK_PROFILE_PASS_FILE ${VEK_PROFILE_PASS} IMPORTED_LOCATION)
endif()

# The compile flags that every plug-in object needs whatever project builds it: the
# solver's floating-point rules are bit-exact (never fuse a multiply and an add), and
# nothing is visible outside the library but what the version script exports.
set(VEK_PLUGIN_COMPILE_OPTIONS -ffp-contract=off -fvisibility=hidden -fvisibility-inlines-hidden)

# vek_instrument(TARGET [PROFILE]): compiles every source of TARGET with the accounting
# pass (with PROFILE, the profiling pass), and again when the pass changes. Call it in the
# directory that defines TARGET.
function(vek_instrument target)
    cmake_parse_arguments(ARG "PROFILE" "" "" ${ARGN})
    set(pass ${VEK_ACCOUNTING_PASS})
    set(pass_file ${VEK_ACCOUNTING_PASS_FILE})
    if(ARG_PROFILE)
        set(pass ${VEK_PROFILE_PASS})
        set(pass_file ${VEK_PROFILE_PASS_FILE})
    endif()
    target_compile_options(${target} PRIVATE -fpass-plugin=$<TARGET_FILE:${pass}>)
    add_dependencies(${target} ${pass})
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "^\\$<")
    set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS ${pass_file})
endfunction()

# The link options that resolve every symbol of a plug-in when it is linked: a symbol that
# none of its objects or libraries defines fails the link with its name, except the host's
# allocator entry points, which the host supplies at load. A sanitized build
# (VEK_SANITIZE) leaves the sanitizers' run-time to the program that loads the plug-in,
# so it cannot resolve everything when it links.
set(VEK_PLUGIN_LINK_OPTIONS "")
if(NOT VEK_SANITIZE)
    list(APPEND VEK_PLUGIN_LINK_OPTIONS -Wl,--no-undefined)
    foreach(symbol IN LISTS VEK_HOST_EXPORTS)
        list(APPEND VEK_PLUGIN_LINK_OPTIONS -Wl,--ignore-unresolved-symbol=${symbol})
    endforeach()
endif()

# vek_plugin_library(NAME [PLAIN | PROFILE] [NOT_INSTALLED] ALGORITHM A HEADER H
# SOURCES ...): one plug-in as a shared library that exports exactly the symbols of
# names::plugin_exports, binds the host allocator entry points at load (-z now: a host
# that lacks one fails to load it) and runs no code of its own when loaded. Its
# entry_point calls vek::A::solve_challenge, declared in H (a path from the include root,
# or absolute). Unless PLAIN is given and when VEK_INSTRUMENT is on, every source goes
# through the accounting pass. PROFILE makes the profiling build that `vek profile` runs:
# every source through the profiling pass (the same charges, with the profile's counters
# added after them, see runtime/profile_area.hpp), with line tables for `vek profile
# --lines`, the profiling runtime in place of the accounting words, and one more export,
# the area word.
function(vek_plugin_library name)
    cmake_parse_arguments(ARG "PLAIN;PROFILE;NOT_INSTALLED" "ALGORITHM;HEADER" "SOURCES" ${ARGN})
    set(objects ${VEK_ACCOUNTING_OBJECTS})
    set(script ${VEK_PLUGIN_VERSION_SCRIPT})
    if(ARG_PROFILE)
        set(objects ${VEK_PROFILE_OBJECTS})
        set(script ${VEK_PROFILE_VERSION_SCRIPT})
    endif()
    add_library(${name} SHARED
        ${VEK_ENTRY_SOURCES}
        ${ARG_SOURCES}
        # Only in the shared library, where the version script keeps them local: in a
        # program they would replace the program's own operator new and delete.
        ${VEK_KIT_SOURCE_DIR}/runtime/global_new.cpp
        $<TARGET_OBJECTS:${objects}>
    )
    if(ARG_PROFILE)
        vek_instrument(${name} PROFILE)
        target_compile_options(${name} PRIVATE -gline-tables-only)
    elseif(VEK_INSTRUMENT AND NOT ARG_PLAIN)
        vek_instrument(${name})
    endif()
    target_compile_definitions(${name} PRIVATE VEK_ALGORITHM=${ARG_ALGORITHM}
                                               VEK_ALGORITHM_HEADER="${ARG_HEADER}")
    target_include_directories(${name} PRIVATE ${VEK_KIT_INCLUDE_DIR})
    target_link_libraries(${name} PRIVATE Boost::headers)
    vek_in_repository(in_repository)
    if(in_repository)
        target_link_libraries(${name} PRIVATE vek_warnings)
    endif()
    target_compile_features(${name} PRIVATE cxx_std_20)
    target_compile_options(${name} PRIVATE ${VEK_PLUGIN_COMPILE_OPTIONS}
                                           -Wglobal-constructors -Wexit-time-destructors
                                           -ffunction-sections -fdata-sections)
    target_link_options(${name} PRIVATE
        -Wl,--version-script=${script}
        -Wl,-z,now
        -Wl,--gc-sections
        ${VEK_PLUGIN_LINK_OPTIONS}
    )
    set_target_properties(${name} PROPERTIES
        LINK_DEPENDS "${script}"
        LIBRARY_OUTPUT_DIRECTORY "${VEK_PLUGIN_OUTPUT_DIRECTORY}"
        CXX_EXTENSIONS OFF
    )
    if(NOT ARG_NOT_INSTALLED)
        # Installed where an installed vek looks for its plug-ins (host/core/plugin_location).
        install(TARGETS ${name} LIBRARY DESTINATION ${VEK_INSTALL_PLUGIN_DIR})
    endif()
endfunction()

# Where plug-ins are built: beside vek in this build tree (also for a project that adds
# it with add_subdirectory), at the top of the build tree of a project of the kit.
if(NOT DEFINED VEK_PLUGIN_OUTPUT_DIRECTORY)
    if(VEK_KIT_INSTALLED)
        set(VEK_PLUGIN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    else()
        set(VEK_PLUGIN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    endif()
endif()
if(NOT DEFINED VEK_INSTALL_PLUGIN_DIR)
    set(VEK_INSTALL_PLUGIN_DIR lib/vek)
endif()
if(NOT DEFINED VEK_BUILD_PLAIN_PLUGIN)
    set(VEK_BUILD_PLAIN_PLUGIN ON)
endif()
if(NOT DEFINED VEK_BUILD_PROFILE_PLUGIN)
    set(VEK_BUILD_PROFILE_PLUGIN ON)
endif()
if(NOT DEFINED VEK_INSTRUMENT)
    set(VEK_INSTRUMENT ON)
endif()

# vek_in_repository(OUT): whether the calling project is this repository itself (rather
# than a project of the installed kit or one that adds a clone of it).
function(vek_in_repository out)
    if(NOT VEK_KIT_INSTALLED AND PROJECT_SOURCE_DIR STREQUAL VEK_KIT_SOURCE_DIR)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The builds of one algorithm that vek_add_plugin makes, each a suffix of the plug-in's
# name and the arguments of vek_plugin_library that set it apart: the instrumented
# plug-in itself and, with VEK_BUILD_PLAIN_PLUGIN, the plain twin, without the pass, for
# measuring what the accounting costs (it still exports the counters, which stay at their
# load values). Another twin is one more entry here.
function(vek_plugin_builds out)
    set(builds "")
    if(VEK_BUILD_PLAIN_PLUGIN)
        list(APPEND builds _plain)
    endif()
    set(${out} ${builds} PARENT_SCOPE)
endfunction()
set(VEK_PLUGIN_BUILD_ARGS_plain PLAIN)

# vek_add_plugin(NAME [ALGORITHM A] [FOLDER F] [NOT_INSTALLED] SOURCES ...): the kit for an
# algorithm. Builds lib<NAME>.so, instrumented by the accounting pass, its twins
# (vek_plugin_builds) and, with VEK_BUILD_PROFILE_PLUGIN, its profiling build
# lib<NAME>_profile.so (vek_plugin_library PROFILE), all from the same boundary sources,
# runtime, passes and version scripts. The algorithm A (default: NAME) lives in F, whose mod.hpp declares
# vek::A::solve_challenge and vek::A::help; SOURCES are its own .cpp files. F is a path
# from the project's source folder (absolute paths too); its default is
# algorithms/src/satisfiability/A in this repository and the calling folder in any other
# project (of the installed kit, or one that adds a clone of this repository with
# add_subdirectory). NOT_INSTALLED keeps the builds out of `cmake --install`.
function(vek_add_plugin name)
    cmake_parse_arguments(ARG "NOT_INSTALLED" "ALGORITHM;FOLDER" "SOURCES" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vek_add_plugin(${name}): unexpected arguments "
                            "'${ARG_UNPARSED_ARGUMENTS}' (expected ALGORITHM, FOLDER, "
                            "NOT_INSTALLED and SOURCES)")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "vek_add_plugin(${name}): no SOURCES: name the algorithm's .cpp files")
    endif()
    if(NOT ARG_ALGORITHM)
        set(ARG_ALGORITHM ${name})
    endif()
    vek_in_repository(in_repository)
    if(NOT ARG_FOLDER)
        if(in_repository)
            set(ARG_FOLDER algorithms/src/satisfiability/${ARG_ALGORITHM})
        else()
            set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
        endif()
    endif()
    # In this repository the header is named from the include root, as every include is;
    # another project names it by its absolute path.
    if(IS_ABSOLUTE ${ARG_FOLDER})
        set(header ${ARG_FOLDER}/mod.hpp)
        set(header_file ${header})
    elseif(in_repository)
        set(header ${ARG_FOLDER}/mod.hpp)
        set(header_file ${PROJECT_SOURCE_DIR}/${header})
    else()
        set(header ${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/mod.hpp)
        set(header_file ${header})
    endif()
    if(NOT EXISTS ${header_file})
        message(FATAL_ERROR "vek_add_plugin(${name}): ${header_file} is missing; it must "
                            "declare vek::${ARG_ALGORITHM}::solve_challenge and help")
    endif()
    set(install)
    if(ARG_NOT_INSTALLED)
        set(install NOT_INSTALLED)
    endif()
    set(common ALGORITHM ${ARG_ALGORITHM} HEADER ${header} ${install} SOURCES ${ARG_SOURCES})
    vek_plugin_library(${name} ${common})
    vek_plugin_builds(builds)
    foreach(suffix IN LISTS builds)
        string(SUBSTRING ${suffix} 1 -1 build)
        vek_plugin_library(${name}${suffix} ${VEK_PLUGIN_BUILD_ARGS_${build}} ${common})
    endforeach()
    # The profiling twin, lib<NAME>_profile.so beside the plug-in, which `vek profile
    # --plugin lib<NAME>.so` runs. It has no boundary tests: it exports the area word too.
    if(VEK_BUILD_PROFILE_PLUGIN AND VEK_INSTRUMENT)
        vek_plugin_library(${name}_profile PROFILE ${common})
    endif()
endfunction()

# vek_add_plugin_tests(NAME): the boundary tests of the plug-in NAME of vek_add_plugin and
# of its twins, in this project's ctest, as NAME.exports, NAME.imports, NAME.load,
# NAME.help, NAME.baseline and NAME.memory (NAME_plain.* for the plain twin, whose
# counters are never charged and which has no memory test). Each runs one check of the
# kit's checker (host/kit/) against the built library: exactly the boundary's exports; no
# import but the host allocator and the allow-list; it loads and runs no code when
# loaded; help writes its text; a solve reports the all-false baseline first; a solve
# releases every byte it took and its memory counters agree with the host allocator.
function(vek_add_plugin_tests name)
    if(NOT TARGET ${name})
        message(FATAL_ERROR "vek_add_plugin_tests(${name}): no plug-in ${name}; call "
                            "vek_add_plugin(${name} SOURCES ...) first")
    endif()
    vek_plugin_builds(builds)
    foreach(suffix "" ${builds})
        set(checks exports imports load help baseline)
        if(suffix STREQUAL "" AND VEK_INSTRUMENT)
            list(APPEND checks memory)
        endif()
        foreach(check IN LISTS checks)
            add_test(NAME ${name}${suffix}.${check}
                     COMMAND ${VEK_PLUGIN_CHECK} ${check} $<TARGET_FILE:${name}${suffix}>
                             ${VEK_ALLOWED_IMPORTS})
        endforeach()
    endforeach()
endfunction()

# In this repository the kit's settings are cache entries as well, and the JSON library's
# headers a global target, so that a project that adds a clone of it with
# add_subdirectory sees them in its own folders.
if(NOT VEK_KIT_INSTALLED)
    set_property(TARGET Boost::headers PROPERTY IMPORTED_GLOBAL TRUE)
    foreach(setting IN ITEMS VEK_KIT_INCLUDE_DIR VEK_KIT_SOURCE_DIR VEK_ACCOUNTING_PASS
                             VEK_ACCOUNTING_PASS_FILE VEK_ACCOUNTING_OBJECTS VEK_PROFILE_PASS
                             VEK_PROFILE_PASS_FILE VEK_PROFILE_OBJECTS VEK_PLUGIN_CHECK
                             VEK_ALLOWED_IMPORTS VEK_ENTRY_SOURCES VEK_PLUGIN_COMPILE_OPTIONS
                             VEK_PLUGIN_LINK_OPTIONS VEK_PLUGIN_OUTPUT_DIRECTORY
                             VEK_INSTALL_PLUGIN_DIR VEK_PLUGIN_VERSION_SCRIPT
                             VEK_PROFILE_VERSION_SCRIPT VEK_HOST_EXPORTS
                             VEK_PLUGIN_BUILD_ARGS_plain)
        set(${setting} "${${setting}}" CACHE INTERNAL "")
    endforeach()
endif()
