"""The CPU time of a process, for the benchmarks that run programs."""
import os


def cpu_seconds(pid):
    """Time a process's threads have run, in seconds: the scheduler's own
    count in nanoseconds (/proc/PID/task/*/schedstat), where the user and
    system times of /proc/PID/stat come in clock ticks, 10 ms each, too
    coarse for a program that runs 1 % of the time."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9
