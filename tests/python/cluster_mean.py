"""The per-channel mean of a directory of recordings, computed from a lazy
array on a LocalCluster of two worker processes, against NumPy's mean of
the samples read at once. Exits with 0 when they are equal and no read ran
in this process. A script of its own, since the workers of the distributed
scheduler import the main module again.

Usage: cluster_mean.py DIRECTORY
"""

import sys

import numpy as np


def main(directory):
    # pylint: disable=import-outside-toplevel
    from dask.distributed import Client, LocalCluster, get_task_stream

    import rectool

    with rectool.open_many(directory) as timeline:
        lazy = timeline.to_xarray(chunks="file", fill=np.nan)
        samples = np.concatenate([segment.data for segment in timeline.read()])
    expected = samples.astype(np.float64).mean(axis=0)
    here = []  # reads in this process, which should be none
    rectool._core.read_parts = lambda *args: here.append(args)  # pylint: disable=protected-access
    with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                      local_directory=directory) as cluster, Client(cluster) as client:
        with get_task_stream(client) as stream:
            means = lazy.mean("time").compute()
    workers = {task["worker"] for task in stream.data}
    print(f"means {means.values.tolist()}, NumPy {expected.tolist()}; "
          f"{len(stream.data)} tasks on {len(workers)} workers, {len(here)} reads here")
    return 0 if np.array_equal(means.values, expected) and not here and workers else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
