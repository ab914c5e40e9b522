"""A channel has one name wherever it is met: the headings of rectool
export, the reports of rectool info in text and JSON, the page of rectool
view and the module's plots. This fails when two of them name one channel
differently."""

import json
import os
import re
import subprocess

import pytest

import rectool
from rectool import _core

RECTOOL = os.environ.get("REC2TXT_RECTOOL")
pytestmark = pytest.mark.skipif(not RECTOOL, reason="rectool was not built")


def _rectool(*args, cwd):
    return subprocess.run([RECTOOL, *map(str, args)], cwd=cwd, capture_output=True, text=True,
                          check=False).stdout


def _names_by_tool(path, tmp_path, station=()):
    """{tool: {channel number: name}} of the timeline fixture's 3 channels;
    station: the options that name its station file."""
    heading = _rectool("export", path, "--channels", "3,1", "--salvage", *station, cwd=tmp_path)
    tsv = _rectool("export", path, "--format", "tsv", "--channels", "2", "--salvage", *station,
                   cwd=tmp_path)
    text = _rectool("info", path, *station, cwd=tmp_path).split("\nChannels\n", 1)[1]
    text = text.splitlines()[1:4]
    report = json.loads(_rectool("info", "--json", path, *station, cwd=tmp_path))["recordings"][0]
    _rectool("view", path, "-o", tmp_path / "page.html", *station, cwd=tmp_path)
    page = (tmp_path / "page.html").read_text(encoding="utf-8")
    opened = {"station_file": station[1]} if station else {}
    with rectool.open(path, **opened) as recording:
        plotted = [axis.get_ylabel() for axis in recording.plot(channels=[3, 1]).axes
                   if axis.get_label().startswith("trace ")]
        module = {k: _core.channel_name(k) if recording.station is None
                  else recording.station.channel(k).name for k in (1, 2, 3)}
    return {
        "export csv": dict(zip([3, 1], heading.splitlines()[0].split(",")[1:])),
        "export tsv": {2: tsv.splitlines()[0].split("\t")[1]},
        "info": {k + 1: line.split()[0] for k, line in enumerate(text)},
        "info --json channels": {c["channel"]: c["name"] for c in report["channels"]},
        "info --json alarms": {a["channel"]: a["name"] for a in report["alarms"]},
        "view": {int(k): name for k, name in re.findall(
            r'id="channel-(\d+)" data-channel="\d+"><figcaption>([^<]*?) ?<', page)},
        "plot": dict(zip([3, 1], plotted)),
        "module": module,
    }


def _one_name_each(by_tool):
    """The one name of each channel; fails when two tools differ."""
    assert all(by_tool.values()), by_tool
    names = {}
    for tool, named in by_tool.items():
        for channel, name in named.items():
            names.setdefault(channel, {}).setdefault(name, []).append(tool)
    assert all(len(given) == 1 for given in names.values()), names
    return {channel: next(iter(given)) for channel, given in names.items()}


def test_every_tool_names_a_channel_by_its_codes_with_a_station_file(timeline, tmp_path):
    station = tmp_path / "kw03.toml"
    station.write_text('network = "7A"\nstation = "KW03"\nlocation = "00"\n' + "".join(
        f'[[channel]]\nnumber = {n}\ncode = "{code}"\n'
        for n, code in ((1, "HHZ"), (2, "HHN"), (3, "HHE"))))
    by_tool = _names_by_tool(timeline.path, tmp_path, ("--station-file", station))
    assert _one_name_each(by_tool) == {
        1: "7A.KW03.00.HHZ", 2: "7A.KW03.00.HHN", 3: "7A.KW03.00.HHE"}


def test_every_tool_names_a_channel_alike(timeline, tmp_path):
    by_tool = _names_by_tool(timeline.path, tmp_path)
    assert _one_name_each(by_tool) == {1: "ch1", 2: "ch2", 3: "ch3"}


def test_a_channel_of_known_codes_is_named_by_them():
    assert _core.channel_name(2, ("XX", "STA", "", "HH2")) == "XX.STA..HH2"
    assert _core.channel_name(1, ("7A", "KW03", "10", "HHZ")) == "7A.KW03.10.HHZ"
