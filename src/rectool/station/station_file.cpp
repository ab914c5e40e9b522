/*
 * Loads a station file into memory and hands it to the reader for its form. readStationFile reads
 * the bytes and passes them to parseStationFile, which looks at the first character that matters:
 * "<" means StationXML, anything else TOML. A form whose reader is not built in is refused with a
 * message naming the library it needs.
 */
#include "rectool/station/station_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rectool/output/messages.h"
#include "rectool/station/station_facts.h"
#include "rectool/station/station_readers.h"

namespace rectool {

namespace {

// The whole file; nothing, with errno, when it cannot be read.
std::optional<std::string> wholeFile(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved before close, which may change errno.
            error = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The text after a UTF-8 byte order mark and leading blanks.
std::string_view content(std::string_view text) {
    // The mark has to go first: its bytes are not blanks, so the search below would stop at them.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

}  // namespace

std::string sensitivityText(const Sensitivity& sensitivity) {
    return joined(numberText(sensitivity.value), " counts per ", sensitivity.inputUnits, " at ",
                  numberText(sensitivity.frequency), " Hz");
}

std::optional<StationFile> parseStationFile(const std::string& path, std::string_view bytes,
                                            std::string& why) {
    // Used only to tell the form. The readers get the untouched bytes, leading mark and blanks
    // included.
    const std::string_view text = content(bytes);
    // A file of nothing but blanks counts as empty too; past this test, front() has a character to
    // read.
    if (text.empty()) {
        why = joined(path, ": is empty: a station file is StationXML or TOML");
        return std::nullopt;
    }
    if (text.front() == '<') {
#ifdef REC2TXT_HAVE_STATIONXML
        return readStationXml(path, bytes, why);
#else
        why = joined(path, ": is XML, and this build of rectool lacks StationXML (libpugixml-dev)");
        return std::nullopt;
#endif
    }
#ifdef REC2TXT_HAVE_STATION_TOML
    return readTomlStation(path, bytes, why);
#else
    why = joined(path, ": is no XML, and this build of rectool lacks TOML (libtomlplusplus-dev)");
    return std::nullopt;
#endif
}

std::optional<StationFile> readStationFile(const std::string& path, std::string& why) {
    int error = 0;
    const std::optional<std::string> bytes = wholeFile(path, error);
    if (!bytes) {
        // Names the option because the file could not be read at all; problems with its content
        // start with the path alone.
        why = joined("--station-file ", path, ": cannot be read: ", std::strerror(error));
        return std::nullopt;
    }
    return parseStationFile(path, *bytes, why);
}

}  // namespace rectool
