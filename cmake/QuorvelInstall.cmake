# Installs the library, its headers under include/quorvel, the CMake package quorvel
# (targets quorvel::quorvel and quorvel::framework) and the pkg-config file quorvel.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quorvel)
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS quorvel-framework quorvel EXPORT quorvelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/quorvel/framework/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel/framework FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/quorvel/odbc/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel/odbc FILES_MATCHING PATTERN "*.h"
        PATTERN widgets EXCLUDE)

install(EXPORT quorvelTargets NAMESPACE quorvel:: DESTINATION ${config_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quorvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quorvelConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorvelConfig.cmake
              ${PROJECT_BINARY_DIR}/quorvelConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/FindUnixODBC.cmake
        DESTINATION ${config_dir})

# The .pc file finds the prefix from its own place, so the installed tree can move.
file(RELATIVE_PATH QUORVEL_PC_TO_PREFIX /${pc_dir} /)
string(REGEX REPLACE "/$" "" QUORVEL_PC_TO_PREFIX "${QUORVEL_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvel.pc.in ${PROJECT_BINARY_DIR}/quorvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvel.pc DESTINATION ${pc_dir})
