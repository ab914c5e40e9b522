# libmseed of the version-2 interface (MSRecord, msr_pack), as Debian's
# libmseed-dev 2.x installs it: libmseed.h and libmseed.so, with the
# pkg-config module "mseed". A libmseed 3, whose interface differs under the
# same header name, is not taken.
#
# Defines libmseed_FOUND, libmseed_VERSION and the imported target
# libmseed::libmseed.

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(PC_libmseed QUIET mseed)
endif()
find_path(libmseed_INCLUDE_DIR libmseed.h HINTS ${PC_libmseed_INCLUDE_DIRS})
find_library(libmseed_LIBRARY NAMES mseed HINTS ${PC_libmseed_LIBRARY_DIRS})

if(libmseed_INCLUDE_DIR AND EXISTS "${libmseed_INCLUDE_DIR}/libmseed.h")
    file(STRINGS "${libmseed_INCLUDE_DIR}/libmseed.h" libmseed_VERSION_LINE
         REGEX "^#define[ \t]+LIBMSEED_VERSION[ \t]+\"[0-9.]+\"")
    string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" libmseed_VERSION "${libmseed_VERSION_LINE}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(libmseed
    REQUIRED_VARS libmseed_LIBRARY libmseed_INCLUDE_DIR libmseed_VERSION
    VERSION_VAR libmseed_VERSION)
if(libmseed_FOUND AND NOT libmseed_VERSION VERSION_LESS 3)
    set(libmseed_FOUND FALSE)
endif()

if(libmseed_FOUND AND NOT TARGET libmseed::libmseed)
    add_library(libmseed::libmseed UNKNOWN IMPORTED)
    set_target_properties(libmseed::libmseed PROPERTIES
        IMPORTED_LOCATION "${libmseed_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${libmseed_INCLUDE_DIR}")
endif()
mark_as_advanced(libmseed_INCLUDE_DIR libmseed_LIBRARY)
