// The field's StationXML, versions 1.0 to 1.2: its networks, stations and
// channel epochs, with what each says of the channel's place, orientation,
// sample rate and sensitivity. A broken document is refused whole; a fact
// that is wrong in one epoch is kept as that epoch's problem, refused only
// when the epoch is matched, so that a network's file with an odd value in
// a station not recorded serves the others.

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>
#include <vector>

#include "rec2txt/iso_time.h"
#include "rectool/output/markup_text.h"
#include "rectool/output/messages.h"
#include "rectool/station/station_facts.h"
#include "rectool/station/station_readers.h"

namespace rectool {

namespace {

constexpr std::string_view kNamespace = "http://www.fdsn.org/xml/station/1";
// Compared as numbers in root, so "1" or "1.00" passes for 1.0.
constexpr std::string_view kVersions[] = {"1.0", "1.1", "1.2"};

// The name without its prefix: "fsx:Station" and "Station" both give "Station". The view points
// into the document, so it lasts no longer than that.
std::string_view localName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first child element of that name, or a null node. A null node has no children, so calls can
// be nested with no test between them, and a missing step gives an empty text at the end.
pugi::xml_node childNamed(const pugi::xml_node& node, std::string_view name) {
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element && localName(child) == name) {
            return child;
        }
    }
    return {};
}

// For " 100" and a line break, first is 1 and the last character kept is at 3, which makes a
// length of 3. Text of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// An xs:double: a sign, digits, a fraction and an exponent, or INF, -INF, NaN.
std::optional<double> parseDouble(std::string_view text) {
    text = trimmed(text);
    // std::from_chars takes a minus sign but no plus, which xs:double allows.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text: "100 sps" stops after 100 and is refused.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Reads a number of fixed width. A text too short gives false and is not read past its end. value
// means something only when the result is true.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, unsigned& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(text[k] - '0');
    }
    return true;
}

// An xs:dateTime of years 0001 to 9999, "2024-01-01T00:00:00", with any
// fraction (cut to ms) and "Z" or an offset (UTC without one).
std::optional<rec2txt::UnixMs> parseDateTime(std::string_view text) {
    text = trimmed(text);
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    // The size test comes before text[4] is read, and covers the other separators too. In
    // "2024-01-01T00:00:00" they stand at 4, 7, 10, 13 and 16, and the seconds end at 19.
    if (!digitsAt(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !digitsAt(text, 5, 2, month) || text[7] != '-' || !digitsAt(text, 8, 2, day) ||
        text[10] != 'T' || !digitsAt(text, 11, 2, hour) || text[13] != ':' ||
        !digitsAt(text, 14, 2, minute) || text[16] != ':' || !digitsAt(text, 17, 2, second)) {
        return std::nullopt;
    }
    // The month is tested before daysInMonth is asked about it. Hour 24 passes with minutes and
    // seconds at 0, as the end of the day, and a leap second's 60 is refused.
    if (year == 0 || month < 1 || month > 12 || day < 1 ||
        day > rec2txt::daysInMonth(year, month) || minute > 59 || second > 59 || hour > 24 ||
        (hour == 24 && (minute | second) != 0)) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::int64_t ms = 0;
    if (at < text.size() && text[at] == '.') {
        // ".1239" adds 100, 20 and 3; then scale is 0 and the 9 adds nothing. Any number of digits
        // can follow without overflow, and none is rounded up.
        std::int64_t scale = 100;
        const std::size_t first = ++at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            ms += (text[at] - '0') * scale;
            scale /= 10;
        }
        // A dot must have at least one digit after it.
        if (at == first) {
            return std::nullopt;
        }
    }
    std::int64_t offsetMinutes = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        unsigned offsetHour = 0;
        unsigned offsetMinute = 0;
        // The first digitsAt makes sure of the two digits of the hour, the size test of the place
        // where the colon is read.
        if (!digitsAt(text, at + 1, 2, offsetHour) || at + 3 >= text.size() ||
            text[at + 3] != ':' || !digitsAt(text, at + 4, 2, offsetMinute) || offsetHour > 14 ||
            offsetMinute > 59) {
            return std::nullopt;
        }
        // "+02:00" gives 120 and "-05:30" gives -330. The sign is read before at moves past the
        // six characters of the offset.
        offsetMinutes = (text[at] == '+' ? 1 : -1) * std::int64_t{offsetHour * 60 + offsetMinute};
        at += 6;
    }
    // Whatever is left over makes the text no date, such as a second offset after "Z".
    if (at != text.size()) {
        return std::nullopt;
    }
    // The time of day is counted in 64 bits from the first product on. An offset ahead of UTC is
    // taken off: "2024-01-01T02:00:00+02:00" is 7200000 ms into its day, less 120 * 60000, which
    // is midnight UTC.
    const std::int64_t msOfDay = ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000 + ms;
    return rec2txt::unixMsOf(year, month, day, msOfDay) - offsetMinutes * 60000;
}

// pugixml's writer into a string.
class StringWriter final : public pugi::xml_writer {
  public:
    // Appends, as pugixml may hand over one element in several pieces.
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

// The element as a document that copies it writes it, indented to its depth.
std::string printed(const pugi::xml_node& node, unsigned depth) {
    StringWriter writer;
    node.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8, depth);
    return writer.text;
}

// Built by hand, because printing the node would bring its children along. The name keeps its
// prefix. pugixml gives attribute values with their entities resolved, so they have to be escaped
// again.
std::string startTag(const pugi::xml_node& node) {
    std::string tag = joined("<", node.name());
    for (const pugi::xml_attribute attribute : node.attributes()) {
        tag += joined(" ", attribute.name(), "=\"", markupEscaped(attribute.value(), true), "\"");
    }
    return tag + ">";
}

// The children of an element but those of one name, as written at depth.
std::string childrenBut(const pugi::xml_node& node, std::string_view left, unsigned depth) {
    std::string text;
    for (const pugi::xml_node child : node.children()) {
        // Comments and text between the elements are kept; only elements are held against the
        // name.
        if (child.type() != pugi::node_element || localName(child) != left) {
            text += printed(child, depth);
        }
    }
    return text;
}

// Fills a StationFile by walking down from read() through root() and network() to station() and
// channel(). The bool methods refuse the whole document through why_; the void ones leave a wrong
// fact in the problem of its entry or epoch and read on. The path and the message are held by
// reference and must outlive the reader.
class XmlReader {
  public:
    XmlReader(const std::string& path, std::string_view text, std::string& why)
        : path_(path), why_(why) {
        // Found from front to back, so breaks_ is in rising order, which the binary search of
        // lineNumber needs.
        for (std::size_t at = text.find('\n'); at != std::string_view::npos;
             at = text.find('\n', at + 1)) {
            breaks_.push_back(static_cast<std::ptrdiff_t>(at));
        }
    }

    bool read(const pugi::xml_document& document, StationFile& file);
    bool refuseParse(const pugi::xml_parse_result& result) {
        why_ = joined(lineOf(result.offset),
                      ": neither StationXML nor TOML: not well-formed XML: ", result.description());
        return false;
    }

  private:
    [[nodiscard]] std::uint32_t lineNumber(std::ptrdiff_t offset) const {
        return static_cast<std::uint32_t>(
            std::upper_bound(breaks_.begin(), breaks_.end(), offset - 1) - breaks_.begin() + 1);
    }
    [[nodiscard]] std::string lineOf(std::ptrdiff_t offset) const {
        return joined(path_, ":", std::to_string(lineNumber(offset)));
    }
    // "<Channel code="HHZ" locationCode="00" startDate="2024-01-01T00:00:00Z">".
    [[nodiscard]] static std::string tagOf(const pugi::xml_node& node) {
        std::string tag = joined("<", localName(node));
        // Attributes that the element lacks are left out, so the same text serves a Station, which
        // has no locationCode.
        for (const char* name : {"code", "locationCode", "startDate"}) {
            if (const pugi::xml_attribute attribute = node.attribute(name)) {
                tag += joined(" ", name, "=\"", attribute.value(), "\"");
            }
        }
        return tag + ">";
    }
    // "station.xml:41: <Channel code="HHZ" locationCode="00">".
    [[nodiscard]] std::string whereIs(const pugi::xml_node& node) const {
        return joined(lineOf(node.offset_debug()), ": ", tagOf(node));
    }
    bool refuse(const pugi::xml_node& node, std::string_view text) {
        why_ = joined(whereIs(node), ": ", text);
        return false;
    }

    bool root(const pugi::xml_node& node, StationFile& file);
    bool network(const pugi::xml_node& node, StationFile& file);
    void station(const pugi::xml_node& node, StationEntry& entry);
    void channel(const pugi::xml_node& node, ChannelEpoch& epoch);
    void dates(const pugi::xml_node& node, std::optional<rec2txt::UnixMs>& start,
               std::optional<rec2txt::UnixMs>& end, std::string& problem) const;
    void number(const pugi::xml_node& node, std::string_view name, Fact fact,
                std::optional<double>& out, std::string& problem) const;
    void sampleRate(const pugi::xml_node& node, ChannelEpoch& epoch) const;
    void sensitivity(const pugi::xml_node& node, ChannelEpoch& epoch) const;

    const std::string& path_;
    std::string& why_;
    std::vector<std::ptrdiff_t> breaks_;  // the offsets of the line breaks
    pugi::xml_node owner_;                // the Channel or Station being read
};

void XmlReader::dates(const pugi::xml_node& node, std::optional<rec2txt::UnixMs>& start,
                      std::optional<rec2txt::UnixMs>& end, std::string& problem) const {
    // Both dates go through the same steps, each with a pointer to where it belongs. A missing
    // attribute leaves its side of the epoch open. A date that cannot be read leaves it empty as
    // well, but with a problem that tells the two apart.
    for (const auto& [name, out] : {std::pair{"startDate", &start}, std::pair{"endDate", &end}}) {
        if (const pugi::xml_attribute attribute = node.attribute(name)) {
            *out = parseDateTime(attribute.value());
            if (!*out && problem.empty()) {
                problem = joined(whereIs(node), ": ", name, " \"", attribute.value(),
                                 "\" is not a date and time (2024-01-01T00:00:00Z)");
            }
        }
    }
}

void XmlReader::number(const pugi::xml_node& node, std::string_view name, Fact fact,
                       std::optional<double>& out, std::string& problem) const {
    const pugi::xml_node element = childNamed(node, name);
    // A missing element is no problem here: out stays empty, and the caller decides whether the
    // fact is needed.
    if (!element) {
        return;
    }
    const std::string_view text = element.child_value();
    const std::optional<double> value = parseDouble(text);
    // An empty why means the value passed. Otherwise out is left alone, and the problem is written
    // only if there is none yet, so the first one found is the one told.
    const std::string why = !value ? "is not a number" : factProblem(fact, *value);
    if (why.empty()) {
        out = value;
    } else if (problem.empty()) {
        // Names owner_ and not node, since node may be a part deep inside the channel, such as
        // InstrumentSensitivity, that would not tell the reader which channel is meant.
        problem = joined(lineOf(element.offset_debug()), ": <", name, ">", trimmed(text), "</",
                         name, "> of ", tagOf(owner_), " ", why);
    }
}

void XmlReader::sampleRate(const pugi::xml_node& node, ChannelEpoch& epoch) const {
    number(node, "SampleRate", Fact::sampleRate, epoch.sampleRate, epoch.problem);
    const pugi::xml_node ratio = childNamed(node, "SampleRateRatio");
    // SampleRate goes first, and the ratio is read only where that gave no value.
    if (epoch.sampleRate || !ratio) {
        return;
    }
    std::optional<double> samples;
    std::optional<double> seconds;
    number(ratio, "NumberSamples", Fact::sampleRate, samples, epoch.problem);
    number(ratio, "NumberSeconds", Fact::sampleRate, seconds, epoch.problem);
    // 100 samples in 1 second give 100 per second, 1 sample in 10 seconds gives 0.1. The test
    // against 0 keeps the division defined.
    if (samples && seconds && *seconds > 0) {
        epoch.sampleRate = *samples / *seconds;
    }
}

void XmlReader::sensitivity(const pugi::xml_node& node, ChannelEpoch& epoch) const {
    // A channel without a Response, or with one that lacks this element, has no sensitivity, and
    // that is no problem.
    const pugi::xml_node given = childNamed(childNamed(node, "Response"), "InstrumentSensitivity");
    if (!given) {
        return;
    }
    std::optional<double> value;
    std::optional<double> frequency;
    number(given, "Value", Fact::sensitivity, value, epoch.problem);
    number(given, "Frequency", Fact::frequency, frequency, epoch.problem);
    const std::string_view input =
        trimmed(childNamed(childNamed(given, "InputUnits"), "Name").child_value());
    const std::string_view output =
        trimmed(childNamed(childNamed(given, "OutputUnits"), "Name").child_value());
    // The output unit may be missing and is then kept as an empty text. The other three are needed
    // together. If number() has already told of a wrong value, its more exact message stays.
    if (!value || !frequency || input.empty()) {
        if (epoch.problem.empty()) {
            epoch.problem =
                joined(lineOf(given.offset_debug()), ": <InstrumentSensitivity> of ", tagOf(owner_),
                       " needs its <Value>, <Frequency> and <InputUnits>");
        }
        return;
    }
    epoch.sensitivity = Sensitivity{*value, *frequency, std::string(input), std::string(output)};
}

// Reads one Channel element, which is one epoch of a channel; the same code and location may come
// again with other dates. owner_ is set first because the messages of number() and sensitivity()
// name it.
void XmlReader::channel(const pugi::xml_node& node, ChannelEpoch& epoch) {
    owner_ = node;
    epoch.code = node.attribute("code").value();
    epoch.location = node.attribute("locationCode").value();
    epoch.where = whereIs(node);
    epoch.line = lineNumber(node.offset_debug());
    dates(node, epoch.start, epoch.end, epoch.problem);
    number(node, "Latitude", Fact::latitude, epoch.latitude, epoch.problem);
    number(node, "Longitude", Fact::longitude, epoch.longitude, epoch.problem);
    number(node, "Elevation", Fact::elevation, epoch.elevation, epoch.problem);
    number(node, "Depth", Fact::depth, epoch.depth, epoch.problem);
    number(node, "Azimuth", Fact::azimuth, epoch.azimuth, epoch.problem);
    number(node, "Dip", Fact::dip, epoch.dip, epoch.problem);
    sampleRate(node, epoch);
    sensitivity(node, epoch);
    // StorageFormat, of versions 1.0 and 1.1, is no element of 1.2.
    if (const pugi::xml_node storage = childNamed(node, "StorageFormat")) {
        pugi::xml_document copy;
        // The element is taken out of a copy, so the document being read stays as it is.
        // storage.name() carries the prefix, if there is one, by which child() has to look.
        pugi::xml_node copied = copy.append_copy(node);
        copied.remove_child(copied.child(storage.name()));
        // Depth 3 is a Channel's place below the root, a Network and a Station.
        epoch.element = printed(copied, 3);
    } else {
        epoch.element = printed(node, 3);
    }
}

// Reads the Station's own facts and leaves its channels to network(). The element is kept in
// pieces, start tag, children other than Channel, and end tag, while each channel's text is kept
// with its epoch.
void XmlReader::station(const pugi::xml_node& node, StationEntry& entry) {
    owner_ = node;
    entry.station = node.attribute("code").value();
    entry.where = whereIs(node);
    dates(node, entry.start, entry.end, entry.problem);
    number(node, "Latitude", Fact::latitude, entry.latitude, entry.problem);
    number(node, "Longitude", Fact::longitude, entry.longitude, entry.problem);
    number(node, "Elevation", Fact::elevation, entry.elevation, entry.problem);
    entry.site = trimmed(childNamed(childNamed(node, "Site"), "Name").child_value());
    entry.stationStart = startTag(node);
    entry.stationHead = childrenBut(node, "Channel", 3);
    entry.stationEnd = joined("</", node.name(), ">");
}

bool XmlReader::network(const pugi::xml_node& node, StationFile& file) {
    // Only a missing attribute is refused here; an empty code passes on to the match.
    if (!node.attribute("code")) {
        return refuse(node, "a <Network> needs its code");
    }
    // Made once for the network and copied into each of its stations, so that an entry can be used
    // without its neighbours.
    const std::string networkStart = startTag(node);
    const std::string networkHead = childrenBut(node, "Station", 2);
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element || localName(child) != "Station") {
            continue;
        }
        if (!child.attribute("code")) {
            return refuse(child, "a <Station> needs its code");
        }
        StationEntry entry;
        entry.network = node.attribute("code").value();
        // Runs before the loop over the channels, as channel() sets owner_ anew, and before entry
        // is moved into the file.
        station(child, entry);
        entry.networkStart = networkStart;
        entry.networkHead = networkHead;
        entry.networkEnd = joined("</", node.name(), ">");
        // Taken before the entry is added, so it is the index the entry will have. The epochs
        // refer to their station by it, which stays right while the vector grows, where a pointer
        // would not.
        const std::size_t index = file.stations.size();
        file.stations.push_back(std::move(entry));
        for (const pugi::xml_node element : child.children()) {
            if (element.type() != pugi::node_element || localName(element) != "Channel") {
                continue;
            }
            // locationCode may be empty, which is a location of its own, but it must be there. The
            // test asks for the attribute, not for a text in it.
            if (!element.attribute("code") || !element.attribute("locationCode")) {
                return refuse(element, "a <Channel> needs its code and its locationCode");
            }
            ChannelEpoch epoch;
            epoch.station = index;
            channel(element, epoch);
            file.channels.push_back(std::move(epoch));
        }
    }
    return true;
}

bool XmlReader::root(const pugi::xml_node& node, StationFile& file) {
    if (localName(node) != "FDSNStationXML") {
        return refuse(node, "not a station file: its root is no <FDSNStationXML>");
    }
    // The namespace is declared under the prefix of the root itself: "xmlns" for a root without
    // one, "xmlns:fsx" for a root written with "fsx:".
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    const std::string declaration =
        colon == std::string_view::npos ? "xmlns" : joined("xmlns:", name.substr(0, colon));
    if (node.attribute(declaration.c_str()).value() != kNamespace) {
        return refuse(node, joined("not a station file: its namespace is not ", kNamespace));
    }
    const std::string_view version = trimmed(node.attribute("schemaVersion").value());
    // A version that is missing or is no number gives an empty optional, which equals none of the
    // known ones and is refused with its text in the message.
    const std::optional<double> number = parseDouble(version);
    const bool known = std::any_of(std::begin(kVersions), std::end(kVersions),
                                   [&](std::string_view v) { return number == parseDouble(v); });
    if (!known) {
        return refuse(node, joined("schemaVersion \"", version,
                                   "\": rectool reads StationXML 1.0, 1.1 and 1.2"));
    }
    // Declarations with a prefix are kept, because the pieces of text stored with the stations and
    // channels may use those prefixes.
    for (const pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view attributeName = attribute.name();
        if (attributeName.starts_with("xmlns:")) {
            file.namespaces.emplace_back(attribute.name(), attribute.value());
        }
    }
    file.source = trimmed(childNamed(node, "Source").child_value());
    return true;
}

// The root is checked before any network is read, so a document of another kind is refused for
// what it is. The first refusal below ends the reading.
bool XmlReader::read(const pugi::xml_document& document, StationFile& file) {
    const pugi::xml_node top = document.document_element();
    if (!root(top, file)) {
        return false;
    }
    for (const pugi::xml_node child : top.children()) {
        if (child.type() == pugi::node_element && localName(child) == "Network" &&
            !network(child, file)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<StationFile> readStationXml(const std::string& path, std::string_view text,
                                          std::string& why) {
    // Made before the document is parsed, since even a parse error needs its line breaks to name a
    // line.
    XmlReader reader(path, text, why);
    pugi::xml_document document;
    // Read as UTF-8 with no conversion, so that the offsets pugixml reports count the same bytes
    // as the line breaks found in text.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        reader.refuseParse(parsed);
        return std::nullopt;
    }
    StationFile file;
    file.path = path;
    file.form = StationForm::stationXml;
    // On a refusal the partly filled file is dropped and why alone tells what happened.
    if (!reader.read(document, file)) {
        return std::nullopt;
    }
    return file;
}

}  // namespace rectool
