# Optional dependencies: a plain configure without one of them leaves out
# what needs it, with one note saying so, and never fails. CI installs them
# all, so there everything is built.

# Finds package <package> (Debian package <debian>), passing any further
# arguments (COMPONENTS ...) to find_package; when it is missing, notes that
# <what> is left out. Sets <package>_FOUND as find_package does.
macro(rec2txt_find_optional_package package debian what)
    find_package(${package} ${ARGN} QUIET)
    if(NOT ${package}_FOUND)
        message(NOTICE "${package} not found (Debian package ${debian}): ${what} left out")
    endif()
endmacro()

# Finds program <name> (Debian package <debian>) into the cache variable
# <variable>; when it is missing, notes that <what> is left out.
function(rec2txt_find_optional_program variable name debian what)
    find_program(${variable} ${name})
    if(NOT ${variable})
        message(NOTICE "${name} not found (Debian package ${debian}): ${what} left out")
    endif()
endfunction()
