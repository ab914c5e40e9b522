// A station file of any bytes: read as StationXML or TOML, and what reads
// matched with a recording of 2 channels at 100 per second, by document
// order and by channel codes, its span's end sought; where it matches, its
// StationXML written. Every refusal has its message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rectool/station/station.h"
#include "rectool/stationxml/stationxml_document.h"
#include "support/require.h"

namespace {

constexpr std::int64_t kFirst = 1764583200000;  // 2025-12-01T10:00:00Z
constexpr std::int64_t kLast = kFirst + 86399990;

void matchAndWrite(const rectool::StationFile& file, const rectool::StationOptions& options) {
    std::vector<std::string> notes;
    const rectool::StationSource source = rectool::StationSource::of(options, file, notes);
    rectool::DescribedRecordings recordings;
    recordings.numChannels = 2;
    recordings.sampleRate = 100;
    recordings.channels = {1, 2};
    recordings.first = kFirst;
    recordings.last = [](std::string&) { return std::optional<std::int64_t>(kLast); };
    std::string why;
    const std::optional<rectool::StationMetadata> station = source.describe(recordings, why);
    require(station || !why.empty(), "a refused match says why");
    if (!station) {
        return;
    }
    require(station->channels.size() == 2, "each channel is described");
    rectool::StationXmlRequest request;
    request.station = &*station;
    request.start = kFirst;
    request.end = kLast + 10;
    request.sampleRate = 100;
    request.module = "rectool";
    std::string refused;
    const std::optional<std::string> document = rectool::stationXmlDocument(request, refused);
    require(document || !refused.empty(), "a refused document says why");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<rectool::StationFile> file =
        rectool::parseStationFile("station", bytes, why);
    require(file || !why.empty(), "a refused file says why");
    if (!file) {
        return 0;
    }
    rectool::StationOptions options;
    options.file = "station";
    matchAndWrite(*file, options);
    options.codes.channelCodes = "HHZ,HHN";
    options.codes.location = "00";
    matchAndWrite(*file, options);
    return 0;
}
