"""Station files in the module: the same Station from TOML and StationXML,
the codes on every segment, samples in physical units exactly counts over
the sensitivity, the station carried into SAC, xarray and the plot, and the
refusals, with rectool's messages."""

import warnings

import numpy as np
import pytest

import rectool
from recording_writer import Writer, ramp
from test_write import read_sac, sac_files

DAY = 1_796_083_200  # 2026-12-01 00:00:00 UTC, in seconds
TEN = 10 * 3600  # 10:00

TOML = """\
network = "7A"
station = "KW03"
location = "00"
latitude = -3.4567
longitude = 36.789
elevation = 1450.5
site = "Kawa ridge"

[[channel]]
number = 1
code = "HHZ"
azimuth = 0
dip = -90
depth = 1.5
sensitivity = 629145000
sensitivity_frequency = 1
units = "M/S"

[[channel]]
number = 2
code = "HHE"
azimuth = 90.5
dip = 0
depth = 1.5
"""


def channel_xml(code, dip, azimuth, sensitivity=None):
    response = "" if sensitivity is None else (
        "<Response><InstrumentSensitivity><Value>" + sensitivity + "</Value>"
        "<Frequency>1</Frequency><InputUnits><Name>M/S</Name></InputUnits>"
        "<OutputUnits><Name>COUNTS</Name></OutputUnits></InstrumentSensitivity></Response>")
    return (f'<Channel code="{code}" locationCode="00" startDate="2026-01-01T00:00:00Z">'
            "<Latitude>-3.4567</Latitude><Longitude>36.789</Longitude>"
            f"<Elevation>1450.5</Elevation><Depth>1.5</Depth><Azimuth>{azimuth}</Azimuth>"
            f"<Dip>{dip}</Dip><SampleRate>100</SampleRate>{response}</Channel>")


XML = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<FDSNStationXML xmlns="http://www.fdsn.org/xml/station/1" schemaVersion="1.2">'
       "<Source>Kawa field team</Source><Created>2026-06-01T00:00:00Z</Created>"
       '<Network code="7A"><Station code="KW03"><Latitude>-3.4567</Latitude>'
       "<Longitude>36.789</Longitude><Elevation>1450.5</Elevation>"
       "<Site><Name>Kawa ridge</Name></Site>"
       + channel_xml("HHZ", -90, 0, "629145000") + channel_xml("HHE", 0, 90.5)
       + "</Station></Network></FDSNStationXML>\n")


def write_recording(path, first_second, blocks):
    """2 channels at 100 per second: one-second blocks from 10:00 plus first_second."""
    writer = Writer(sample_rate=100, channels=2, first_block_time=DAY + TEN + first_second)
    for k in range(blocks):
        seconds = TEN + first_second + k
        writer.block(seconds * 1000 % 86_400_000, ramp(100, 2, base=seconds * 7),
                     date=DAY + seconds)
    return writer.save(path)


@pytest.fixture(name="files")
def fixture_files(tmp_path):
    write_recording(tmp_path / "a.rec", 0, 3)
    write_recording(tmp_path / "b.rec", 5, 2)
    (tmp_path / "kw03.toml").write_text(TOML)
    (tmp_path / "kw03.xml").write_text(XML)
    return tmp_path


def test_both_forms_give_one_station(files):
    stations = []
    for name in ("kw03.toml", "kw03.xml"):
        with rectool.open(files / "a.rec", station_file=files / name) as recording:
            stations.append(recording.station)
    toml, xml = stations
    assert (toml.form, toml.mapping, xml.form, xml.mapping) == (
        "TOML", "by channel number", "StationXML", "by document order")
    assert toml.station_file == str(files / "kw03.toml")
    same = {"station_file": None, "form": None, "mapping": None}
    assert rectool.Station(**{**toml.__dict__, **same}) == rectool.Station(
        **{**xml.__dict__, **same})
    assert toml.name == "7A.KW03" and toml.site == "Kawa ridge" and toml.latitude == -3.4567
    assert toml.channel(1) == rectool.StationChannel(
        1, "HHZ", "7A.KW03.00.HHZ", -3.4567, 36.789, 1450.5, 1.5, 0.0, -90.0,
        rectool.Sensitivity(629145000.0, 1.0, "M/S", "COUNTS"))
    assert toml.channel(2).sensitivity is None and toml.channel(2).azimuth == 90.5
    with rectool.open(files / "a.rec") as recording:
        assert recording.station is None


def test_segments_carry_the_codes(files):
    with rectool.open(files / "a.rec", station_file=files / "kw03.xml") as recording:
        segment, = recording.read(channels=[2, 1])
        blocks = list(recording.iter_blocks(channels=2))
    assert (segment.network, segment.station, segment.location) == ("7A", "KW03", "00")
    assert segment.codes == ("HHE", "HHZ") and segment.units == ("counts", "counts")
    assert segment.slice(end=segment.times[5]).codes == ("HHE", "HHZ")
    assert [b.codes for b in blocks] == [("HHE",)] * 3
    with rectool.open_many([files / "a.rec", files / "b.rec"],
                           station_file=files / "kw03.toml") as timeline:
        assert timeline.station.channel(2).code == "HHE"
        assert [s.codes for s in timeline.read()] == [("HHZ", "HHE")] * 2
        assert {s.file for s in timeline.iter_blocks()} == {0, 1}
        assert next(iter(timeline.iter_blocks())).network == "7A"
    with rectool.open(files / "a.rec") as recording:
        segment, = recording.read()
    assert segment.network is None and segment.codes == (None, None)


def test_physical_units_are_counts_over_the_sensitivity(files):
    with rectool.open(files / "a.rec", station_file=files / "kw03.toml") as recording:
        counts, = recording.read(channels=1)
        physical, = recording.read(channels=1, units="physical")
        blocks = list(recording.iter_blocks(channels=1, units="physical"))
        with pytest.raises(ValueError, match=r"^units='physical' needs the sensitivity of "
                                             r"channel 2 \(7A\.KW03\.00\.HHE\): open the "
                                             "recording with a station_file that gives it$"):
            recording.read(units="physical")
        with pytest.raises(ValueError, match="^units 'volts' is not \"counts\" or \"physical\"$"):
            recording.read(units="volts")
        with pytest.raises(ValueError, match="^the segment holds physical units"):
            physical.write(files / "x.mseed", "mseed")
    assert physical.data.dtype == np.float64 and physical.units == ("M/S",)
    assert np.array_equal(physical.data, counts.data / 629145000.0)
    assert np.array_equal(np.concatenate([b.data for b in blocks]), physical.data)
    assert rectool.read(files / "a.rec", 1, station_file=files / "kw03.xml",
                        units="physical")[0].units == ("M/S",)
    with rectool.open(files / "a.rec") as recording, pytest.raises(
            ValueError, match="^units='physical' needs the sensitivity of channel 1: open"):
        recording.read(units="physical")


def test_writes_carry_the_station_into_sac(files, tmp_path_factory):
    with rectool.open(files / "a.rec", station_file=files / "kw03.xml") as recording:
        out = tmp_path_factory.mktemp("sac")
        recording.write(out / "{code}.{segment}.sac", "sac")
        segment, = recording.read(channels=2)
        again = tmp_path_factory.mktemp("segment")
        segment.write(again / "{code}.{segment}.sac", "sac")
    written = sac_files(out)
    written["segment"] = read_sac(again / "HHE.1.sac")
    assert sorted(written) == ["HHE.1.sac", "HHZ.1.sac", "segment"]
    for name, code, azimuth, inclination in (("HHZ.1.sac", "HHZ", 0, 0),
                                             ("HHE.1.sac", "HHE", 90.5, 90),
                                             ("segment", "HHE", 90.5, 90)):
        sac = written[name]
        assert (sac["knetwk"], sac["kstnm"], sac["khole"], sac["kcmpnm"]) == (
            "7A", "KW03", "00", code)
        # STLA, STLO, STEL, STDP, CMPAZ and CMPINC.
        assert list(sac["floats"][[31, 32, 33, 34, 57, 58]]) == [
            np.float32(-3.4567), np.float32(36.789), np.float32(1450.5), np.float32(1.5),
            np.float32(azimuth), np.float32(inclination)]


def test_refusals_raise_value_error_and_write_nothing(files, tmp_path_factory):
    (files / "bad.toml").write_text(TOML + "gain = 2\n")
    with pytest.raises(ValueError, match=r'bad\.toml:25: unknown key "gain" of a channel'):
        rectool.open(files / "a.rec", station_file=files / "bad.toml")
    with pytest.raises(ValueError, match=r"nope\.toml: cannot be read: No such file"):
        rectool.open_many(files / "a.rec", station_file=files / "nope.toml")
    with rectool.open(files / "a.rec", station_file=files / "kw03.xml") as recording:
        out = tmp_path_factory.mktemp("refused")
        with pytest.raises(ValueError, match=r"^channel_codes gives HHN to channel 2, and "):
            recording.write(out / "{code}.sac", "sac", channel_codes=["HHZ", "HHN"])
        with pytest.raises(ValueError, match=r"the output is the station file$"):
            recording.write(files / "kw03.xml", "mseed")
    assert not list(out.iterdir())
    assert (files / "kw03.xml").read_text() == XML


def test_an_option_over_a_toml_file_warns(files):
    with warnings.catch_warnings(record=True) as met:
        warnings.simplefilter("always")
        with rectool.open(files / "a.rec", station_file=files / "kw03.toml",
                          station="KW04") as recording:
            assert recording.station.name == "7A.KW04"
    assert [str(w.message) for w in met] == [
        f"station KW04 stands over the station code KW03 of {files / 'kw03.toml'}"]


def test_xarray_and_the_plot_name_the_channels(files):
    pytest.importorskip("xarray")
    pytest.importorskip("matplotlib")
    with rectool.open(files / "a.rec", station_file=files / "kw03.toml") as recording:
        array = recording.to_xarray(channels=[2, 1])
        figure = recording.plot()
    assert list(array["channel"].values) == [2, 1]
    assert list(array["code"].values) == ["HHE", "HHZ"]
    assert list(array["name"].values) == ["7A.KW03.00.HHE", "7A.KW03.00.HHZ"]
    assert list(array["azimuth"].values) == [90.5, 0.0]
    assert np.isnan(array["sensitivity"].values[0])
    assert {k: array.attrs[k] for k in ("network", "station", "location", "latitude")} == {
        "network": "7A", "station": "KW03", "location": "00", "latitude": -3.4567}
    assert [axis.get_ylabel() for axis in figure.axes if axis.get_label().startswith("trace ")] \
        == ["7A.KW03.00.HHZ", "7A.KW03.00.HHE"]
    assert figure._suptitle.get_text() == f"7A.KW03, {files / 'a.rec'}"  # pylint: disable=protected-access
