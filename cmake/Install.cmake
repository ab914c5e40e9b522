# Install rules that keep the Debian package lintian-clean as it grows:
# every installed program has a manual page, manual pages and the changelog
# are compressed with gzip -9n (no name and no time stamp, so the bytes
# depend only on the text), binaries are stripped (`cmake --install --strip`,
# and CPack), and a library's .pc file goes in ${CMAKE_INSTALL_LIBDIR}/pkgconfig,
# never in lib/pkgconfig. Each function takes an optional COMPONENT, for
# packages split into components; rec2txt's own files are in "rec2txt".

include(GNUInstallDirs)

find_program(REC2TXT_GZIP gzip REQUIRED)

# The component named by a COMPONENT argument in ARGN, or rec2txt's own.
function(rec2txt_component_of variable)
    cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
    if(NOT arg_COMPONENT)
        set(arg_COMPONENT rec2txt)
    endif()
    set(${variable} ${arg_COMPONENT} PARENT_SCOPE)
endfunction()

# Installs <source> into <destination> compressed, as its name and .gz; the
# compressed file is made at build time, in one directory for the whole
# build, so that any directory of the project can install it again.
function(rec2txt_install_gzipped source destination)
    rec2txt_component_of(component ${ARGN})
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_BINARY_DIR}/gzipped/${name}.gz)
    # A file installed twice, in two components, is compressed once.
    if(NOT TARGET rec2txt_gzip_${name})
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gzipped
            COMMAND ${REC2TXT_GZIP} -9n -c ${source} > ${output}
            DEPENDS ${source}
            COMMENT "Compressing ${name}")
        add_custom_target(rec2txt_gzip_${name} ALL DEPENDS ${output})
    endif()
    install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# Installs the manual page <source>, NAME.SECTION.in, with the project's
# variables (@PROJECT_VERSION@) filled in at configure time, compressed.
function(rec2txt_install_man_page source)
    get_filename_component(page ${source} NAME_WLE)
    string(REGEX MATCH "[^.]+$" section ${page})
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
    configure_file(${source} ${configured} @ONLY)
    rec2txt_install_gzipped(${configured} ${CMAKE_INSTALL_MANDIR}/man${section} ${ARGN})
endfunction()

# Installs program <target> and its manual page <man_page> (as above).
function(rec2txt_install_program target man_page)
    rec2txt_component_of(component ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    rec2txt_install_man_page(${man_page} COMPONENT ${component})
endfunction()

# Writes the Debian copyright file <output> from the template <template>,
# filling in CPACK_PACKAGE_CONTACT and the copyright line and the license
# text of <license>: the text after its copyright line, one blank before
# each line and " ." for an empty one, as the machine-readable format has it.
function(rec2txt_configure_debian_copyright template license output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
    file(READ ${license} text)
    if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n(.*)$")
        message(FATAL_ERROR "${license} has no line \"Copyright (c) ...\"")
    endif()
    set(REC2TXT_COPYRIGHT "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" body)
    string(REPLACE "\n\n" "\n.\n" body "${body}")
    string(REPLACE "\n" "\n " body "${body}")
    set(REC2TXT_LICENSE_TEXT " ${body}")
    configure_file(${template} ${output} @ONLY)
endfunction()
