#pragma once

#include <string>
#include <vector>

// Station files for the tests, made here: StationXML documents of any
// networks, stations and channel epochs, and rectool's TOML.

namespace station {

inline constexpr const char* kNamespace = "http://www.fdsn.org/xml/station/1";

struct Epoch {
    std::string code = "BHZ";
    std::string location = "00";
    std::string start = "2025-01-01T00:00:00Z";  // empty: no startDate
    std::string end;                             // empty: no endDate
    std::string rate = "10";                     // empty: no SampleRate
    std::string sensitivity = "629145000";       // empty: no Response
    std::string azimuth = "0";
    std::string dip = "-90";
    std::string latitude = "-3.4567";
    std::string longitude = "36.789";
    std::string elevation = "1450.5";
    std::string depth = "1.5";
    std::string extra;  // elements after Dip, before SampleRate
    std::string tail;   // elements after SampleRate, before Response
};

struct Station {
    std::string network = "7A";
    std::string code = "KW03";
    std::vector<Epoch> channels;
    std::string latitude = "-3.4567";
    std::string longitude = "36.789";
    std::string elevation = "1450.5";
    std::string site = "Kawa ridge";
};

std::string channelElement(const Epoch& epoch);
// Stations of one network each in a Network element of their own, in order.
std::string stationXml(const std::vector<Station>& stations, const std::string& version = "1.2");

// The two channels of the tests' recordings (2 at 10 per second): BHZ and
// BHN at location 00 from 2025-01-01 on.
Station twoChannels();

// The same facts in rectool's TOML.
std::string twoChannelsToml();

}  // namespace station
