"""Times rectool archive --follow on a recorder of 8 channels at 200 per
second whose day files hold 23 hours already: blocks of one minute are
appended to the recording one after another, and for each the delay from
its last byte on disk to its day file's replacement is measured, and the
processor time the run took while it waited and while it archived.
Usage: follow.py RECTOOL DAY_RECORDING WORK_DIR [BLOCKS] [PERIOD_SECONDS]
Prints: blocks, median and longest delay (s), processor time per block (s),
the share of one processor at one block a minute (%), and the processor
time over an idle stretch of PERIOD seconds (s)."""

import os
import signal
import statistics
import subprocess
import sys
import time

rectool, day, work = sys.argv[1:4]
blocks = int(sys.argv[4]) if len(sys.argv) > 4 else 6
period = float(sys.argv[5]) if len(sys.argv) > 5 else 3.0

with open(day + ".index") as index:
    offsets = [int(line.split()[1]) for line in index]
data = open(day, "rb").read()
offsets.append(len(data))
# The blocks of the last hour are the ones appended.
first = next(k for k, line in enumerate(open(day + ".index")) if int(line.split()[0]) >= 23 * 3600000)

recorder = os.path.join(work, "recorder")
root = os.path.join(work, "sds")
subprocess.run(["rm", "-rf", recorder, root], check=True)
os.makedirs(recorder)
growing = os.path.join(recorder, "day.rec")
with open(growing, "wb") as out:
    out.write(data[: offsets[first]])
subprocess.run([rectool, "archive", "--no-progress", root, growing], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
day_file = next(os.path.join(folder, name) for folder, _, names in os.walk(root)
                for name in names if name.startswith("XX.STA..HH1.D."))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settled(pid):
    """Waits until the run takes no more processor time for a second."""
    before = cpu_seconds(pid)
    while True:
        time.sleep(1.0)
        now = cpu_seconds(pid)
        if now == before:
            return now
        before = now


run = subprocess.Popen([rectool, "archive", "--follow", "--no-progress", root, recorder],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    idle_from = settled(run.pid)
    time.sleep(period)
    idle = cpu_seconds(run.pid) - idle_from
    delays = []
    started = cpu_seconds(run.pid)
    for k in range(first, min(first + blocks, len(offsets) - 1)):
        inode = os.stat(day_file).st_ino
        with open(growing, "ab") as out:
            out.write(data[offsets[k]: offsets[k + 1]])
        written = time.monotonic()
        while os.stat(day_file).st_ino == inode and time.monotonic() - written < 60:
            time.sleep(0.005)
        delays.append(time.monotonic() - written)
        time.sleep(max(0.0, period - delays[-1]))
    used = cpu_seconds(run.pid) - started
finally:
    run.send_signal(signal.SIGTERM)
    run.wait()
per_block = used / len(delays)
print(f"{len(delays)} {statistics.median(delays):.3f} {max(delays):.3f} {per_block:.3f} "
      f"{100 * per_block / 60:.2f} {idle:.3f}")
