"""The station that made a recording, from a station file or the codes, as
``rectool --station-file`` matches it: objects for its facts, and the
options of the calls that take one."""

import dataclasses
import os
import warnings

import numpy as np

from . import _core
from ._file import system_path


@dataclasses.dataclass(frozen=True)
class Sensitivity:
    """How many counts one unit of what the channel measures gives
    (``value``, counts per ``input_units``, such as ``"M/S"``), at
    ``frequency`` Hz; ``output_units`` are the counts' name."""

    value: float
    frequency: float
    input_units: str
    output_units: str


@dataclasses.dataclass(frozen=True)
class StationChannel:
    """One channel of the recording as the station describes it: its
    ``number`` (counted from 1), its channel ``code`` and full ``name``
    (``"7A.KW03.00.HHZ"``), where its sensor is (``latitude`` and
    ``longitude`` in degrees, ``elevation`` in m above sea level, ``depth``
    in m below the surface), how it points (``azimuth`` in degrees from
    north, ``dip`` in degrees down from the horizontal) and its
    :class:`Sensitivity`; a fact not known is None."""

    number: int
    code: str
    name: str
    latitude: object = None
    longitude: object = None
    elevation: object = None
    depth: object = None
    azimuth: object = None
    dip: object = None
    sensitivity: object = None


@dataclasses.dataclass(frozen=True)
class Station:
    """The station of a recording: its ``network``, ``station`` and
    ``location`` codes, its place (``latitude``, ``longitude``,
    ``elevation``; None where not known) and ``site``, and a
    :class:`StationChannel` for each channel in ``channels``.

    ``station_file`` is the file the facts come from (None when they are
    the codes given alone, or their defaults), ``form`` its form
    (``"TOML"`` or ``"StationXML"``) and ``mapping`` how its channels were
    matched with the recording's: ``"by channel number"``, ``"by
    --channel-codes"`` or ``"by document order"``.
    """

    network: str
    station: str
    location: str
    latitude: object
    longitude: object
    elevation: object
    site: str
    channels: tuple
    station_file: object = None
    form: object = None
    mapping: object = None

    @property
    def name(self):
        """``"7A.KW03"``."""
        return f"{self.network}.{self.station}"

    def channel(self, number):
        """The :class:`StationChannel` of the channel counted from 1."""
        for channel in self.channels:
            if channel.number == number:
                return channel
        raise ValueError(f"channel {number} is not one of the station's")

    @classmethod
    def from_fields(cls, fields):
        values = dict(fields)
        channels = []
        for channel in values.pop("channels"):
            channel = dict(channel)
            if channel["sensitivity"] is not None:
                channel["sensitivity"] = Sensitivity(**channel["sensitivity"])
            channels.append(StationChannel(**channel))
        if values["station_file"] is not None:
            values["station_file"] = os.fsdecode(values["station_file"])
        return cls(channels=tuple(channels), **values)


def code_options(network, station, location, channel_codes):
    """The codes as the compiled module takes them, their types checked;
    their values are checked there, with rectool's messages."""
    for name, value in (("network", network), ("station", station), ("location", location)):
        if value is not None and not isinstance(value, str):
            raise TypeError(f"{name} must be a string, not {type(value).__name__}")
    if channel_codes is not None and not isinstance(channel_codes, str):
        channel_codes = list(channel_codes)
        if not all(isinstance(code, str) for code in channel_codes):
            raise TypeError("channel_codes must be strings, or one string of codes and commas")
        channel_codes = ",".join(channel_codes)
    return {"network": network, "station": station, "location": location,
            "channel_codes": channel_codes}


def station_options(station_file, network, station, location, channel_codes):
    """The options of a station, or None when none is given."""
    options = code_options(network, station, location, channel_codes)
    options["station_file"] = None if station_file is None else system_path(station_file)
    return options if any(value is not None for value in options.values()) else None


def describe(recording, options, stacklevel):
    """The :class:`Station` of a recording or a timeline, matched against
    its header and the span of its blocks; each option that stands over
    the station file warns."""
    blocks = recording.blocks
    held = blocks[blocks["samples"] > 0]
    first = last = None
    if len(held):
        starts = held["start"].astype("datetime64[ms]").astype(np.int64)
        first = int(starts.min())
        last = int((starts + (held["samples"].astype(np.int64) - 1) *
                    recording.header.ms_per_sample).max())
    header = recording.header
    fields, notes = _core.describe_station(options, header.num_channels, header.sample_rate,
                                           list(range(1, header.num_channels + 1)), first, last)
    for note in notes:
        warnings.warn(note, stacklevel=stacklevel + 1)
    return Station.from_fields(fields)
