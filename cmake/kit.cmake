# The kit for algorithm authors, as `cmake --install` ships it and as this build tree
# offers it: the headers an algorithm includes, the boundary's and the runtime's sources
# that every plug-in compiles (VEK_ENTRY_SOURCE_PATHS, cmake/plugin.cmake) with the
# profiling build's runtime, the accounting pass and the profiling pass, the boundary
# checker (host/kit/), the version scripts, the import allow-list and the CMake package
# (vekConfig.cmake, cmake/vekConfig.cmake.in).
#
#   include/vek/<path>       the headers, at their paths from the repository's root
#   share/vek/src/<path>     the sources
#   lib/vek/kit/             the passes, the checker, the version scripts, the allow-list
#   lib/cmake/vek/           the package: find_package(vek) with CMAKE_PREFIX_PATH=PREFIX
#
# A build tree is a kit as well, in <build>/kit (find_package(vek) with
# -Dvek_DIR=<build>/kit), which uses the sources and the built passes in place.

set(VEK_BUILD_KIT_DIR ${PROJECT_BINARY_DIR}/${VEK_BUILD_KIT_NAME})

# Without the pass (VEK_INSTRUMENT and VEK_BUILD_TESTS both off) there is no kit to offer.
if(NOT TARGET vek_accounting_pass)
    message(STATUS "vek: no accounting pass in this build, so neither cmake --install nor "
                   "the build tree offers the kit for algorithm authors")
    return()
endif()

# The headers an algorithm may include: the boundary, the runtime (DynArray, failures,
# host memory, the counters), the random streams, the challenge's records and the
# hyperparameters with the typed options; and the profile's area, which the profiling
# build's runtime (profile.cpp) includes.
set(VEK_KIT_HEADERS
    entry/include/boundary/callbacks.hpp
    entry/include/boundary/entry_point.hpp
    entry/include/boundary/host_memory.hpp
    entry/include/boundary/names.hpp
    entry/include/boundary/records.hpp
    entry/include/boundary/values.hpp
    runtime/accounting.hpp
    runtime/dyn_array.hpp
    runtime/failure.hpp
    runtime/host_memory.hpp
    runtime/profile_area.hpp
    challenges/random/cipher_rng.hpp
    challenges/random/fast_rng.hpp
    challenges/random/uniform_int_sampler.hpp
    challenges/satisfiability/challenge.hpp
    entry/hyperparameters/hyperparameters.hpp
    entry/hyperparameters/hyperparameters_map.hpp
    entry/hyperparameters/options.hpp
)
set(VEK_KIT_SOURCES ${VEK_ENTRY_SOURCE_PATHS} runtime/global_new.cpp runtime/accounting.cpp
                    runtime/profile.cpp)

foreach(file IN LISTS VEK_KIT_HEADERS)
    get_filename_component(folder ${file} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION include/vek/${folder})
endforeach()
foreach(file IN LISTS VEK_KIT_SOURCES)
    get_filename_component(folder ${file} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION share/vek/src/${folder})
endforeach()
install(TARGETS vek_accounting_pass vek_accounting_profile_pass LIBRARY DESTINATION ${VEK_INSTALL_KIT_DIR})
install(TARGETS vek_plugin_check RUNTIME DESTINATION ${VEK_INSTALL_KIT_DIR})
install(FILES ${VEK_PLUGIN_VERSION_SCRIPT} ${VEK_PROFILE_VERSION_SCRIPT} ${VEK_ALLOWED_IMPORTS}
        DESTINATION ${VEK_INSTALL_KIT_DIR})

# The package file, twice: for the installed kit, whose locations are relative to the
# package folder, and for this build tree.
find_package(LLVM 14 REQUIRED CONFIG)
set(VEK_CLANG_MAJOR ${LLVM_VERSION_MAJOR})
math(EXPR VEK_CLANG_NEXT_MAJOR "${LLVM_VERSION_MAJOR} + 1")
set(VEK_BOOST_VERSION ${Boost_MAJOR_VERSION}.${Boost_MINOR_VERSION})

file(RELATIVE_PATH vek_package_to_prefix /${VEK_INSTALL_PACKAGE_DIR} /)
set(VEK_CONFIG_PREFIX_CODE
    "get_filename_component(VEK_KIT_PREFIX \"\${CMAKE_CURRENT_LIST_DIR}/${vek_package_to_prefix}\" ABSOLUTE)")
set(VEK_CONFIG_INCLUDE_DIR "\${VEK_KIT_PREFIX}/include/vek")
set(VEK_CONFIG_SOURCE_DIR "\${VEK_KIT_PREFIX}/share/vek/src")
set(VEK_CONFIG_KIT_DIR "\${VEK_KIT_PREFIX}/${VEK_INSTALL_KIT_DIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vekConfig.cmake.in
               ${PROJECT_BINARY_DIR}/package/vekConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vekConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/vekConfig.cmake
              ${PROJECT_BINARY_DIR}/package/vekConfigVersion.cmake
        DESTINATION ${VEK_INSTALL_PACKAGE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/plugin.cmake DESTINATION ${VEK_INSTALL_PACKAGE_DIR}
        RENAME vek_plugin.cmake)

# The build tree's kit: the passes and the checker where the build puts them, linked into
# the kit folder so that the package file names one folder for both kinds of kit.
set(VEK_CONFIG_PREFIX_CODE "")
set(VEK_CONFIG_INCLUDE_DIR ${PROJECT_SOURCE_DIR})
set(VEK_CONFIG_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(VEK_CONFIG_KIT_DIR ${VEK_BUILD_KIT_DIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/vekConfig.cmake.in ${VEK_BUILD_KIT_DIR}/vekConfig.cmake
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/plugin.cmake ${VEK_BUILD_KIT_DIR}/vek_plugin.cmake COPYONLY)
configure_file(${PROJECT_BINARY_DIR}/package/vekConfigVersion.cmake
               ${VEK_BUILD_KIT_DIR}/vekConfigVersion.cmake COPYONLY)
configure_file(${VEK_ALLOWED_IMPORTS} ${VEK_BUILD_KIT_DIR}/allowed_imports.txt COPYONLY)
configure_file(${VEK_PLUGIN_VERSION_SCRIPT} ${VEK_BUILD_KIT_DIR}/plugin_exports.map COPYONLY)
configure_file(${VEK_PROFILE_VERSION_SCRIPT} ${VEK_BUILD_KIT_DIR}/plugin_profile_exports.map
               COPYONLY)
set(vek_build_kit_links ${VEK_BUILD_KIT_DIR}/vek_accounting_pass${CMAKE_SHARED_MODULE_SUFFIX}
                        ${VEK_BUILD_KIT_DIR}/vek_accounting_profile_pass${CMAKE_SHARED_MODULE_SUFFIX}
                        ${VEK_BUILD_KIT_DIR}/vek-plugin-check)
add_custom_command(OUTPUT ${vek_build_kit_links}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:vek_accounting_pass>
            ${VEK_BUILD_KIT_DIR}/vek_accounting_pass${CMAKE_SHARED_MODULE_SUFFIX}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:vek_accounting_profile_pass>
            ${VEK_BUILD_KIT_DIR}/vek_accounting_profile_pass${CMAKE_SHARED_MODULE_SUFFIX}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:vek_plugin_check>
            ${VEK_BUILD_KIT_DIR}/vek-plugin-check
    DEPENDS vek_accounting_pass vek_accounting_profile_pass vek_plugin_check
    COMMENT "Linking the passes and the checker into the build tree's kit")
add_custom_target(vek_build_kit ALL DEPENDS ${vek_build_kit_links})
