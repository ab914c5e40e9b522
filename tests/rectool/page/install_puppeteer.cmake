# Installs puppeteer-core VERSION into DIR with NPM, without the browser it
# could download: the tests drive Debian's chromium. Never fails: without
# the registry the zoom test is skipped, and says why.
#   cmake -DNPM=... -DDIR=... -DVERSION=... -P install_puppeteer.cmake
set(manifest "${DIR}/node_modules/puppeteer-core/package.json")
if(EXISTS "${manifest}")
    file(READ "${manifest}" text)
    string(JSON installed ERROR_VARIABLE no_version GET "${text}" version)
    if(installed STREQUAL VERSION)
        return()
    endif()
endif()
file(MAKE_DIRECTORY "${DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROME_DOWNLOAD=1
            "${NPM}" install --no-save --no-package-lock --no-audit --no-fund --ignore-scripts
            --fetch-retries=1 --fetch-timeout=60000 --prefix "${DIR}" "puppeteer-core@${VERSION}"
    WORKING_DIRECTORY "${DIR}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 540)
if(NOT status EQUAL 0)
    message(NOTICE "puppeteer-core ${VERSION} could not be installed with npm (${status}): "
                   "the zoom test of rectool view is skipped\n${output}")
    file(REMOVE_RECURSE "${DIR}/node_modules/puppeteer-core")
endif()
