# Installs the recording library for programs of its users, in the "dev"
# component: the public headers, the library, a CMake package
# (find_package(rec2txt CONFIG) giving rec2txt::recording) and a pkg-config
# file with the same flags, all under GNUInstallDirs' directories. The
# converter's program layer is never installed.

include(CMakePackageConfigHelpers)

set(REC2TXT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rec2txt)

install(TARGETS rec2txt_recording EXPORT rec2txtTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/rec2txt
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT rec2txtTargets NAMESPACE rec2txt:: DESTINATION ${REC2TXT_PACKAGE_DIR}
        COMPONENT dev)

# What a program linking the static library needs besides it, for both the
# package config and the .pc; the block pipeline adds threads.
set(REC2TXT_FIND_DEPENDENCIES "")
set(REC2TXT_PC_LIBS_PRIVATE "")
foreach(dependency IN LISTS REC2TXT_LIBRARY_DEPENDENCIES)
    if(dependency STREQUAL "Threads")
        string(APPEND REC2TXT_FIND_DEPENDENCIES "find_dependency(Threads)\n")
        string(APPEND REC2TXT_PC_LIBS_PRIVATE "-pthread")
    endif()
endforeach()

configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/rec2txtConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/rec2txtConfig.cmake
    INSTALL_DESTINATION ${REC2TXT_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/packaging/rec2txtConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/rec2txtConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/packaging/rec2txtConfigVersion.cmake
        DESTINATION ${REC2TXT_PACKAGE_DIR} COMPONENT dev)

# The .pc finds its prefix from where it lies, so that it holds wherever
# the files are installed.
file(RELATIVE_PATH REC2TXT_PC_PREFIX_FROM_PCDIR
     /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" REC2TXT_PC_PREFIX_FROM_PCDIR "${REC2TXT_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/rec2txt.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/rec2txt.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/rec2txt.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The -dev package's documentation: the guide, the copyright file and the
# changelog, as every Debian package has them.
set(REC2TXT_DEV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/librec2txt-dev)
install(FILES ${PROJECT_SOURCE_DIR}/doc/library.md ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright
        DESTINATION ${REC2TXT_DEV_DOCDIR} COMPONENT dev)
rec2txt_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${REC2TXT_DEV_DOCDIR}
                        COMPONENT dev)
