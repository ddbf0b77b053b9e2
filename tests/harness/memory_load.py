#!/usr/bin/python3
"""A memory-bound load beside the tests, the kind a busy shared machine gives: PER_CORE processes
per core, each copying a buffer of MB megabytes into another and back, for SECONDS seconds; then
every process stops by itself (each one also watches the time, should this parent be killed).

Busy loops that only spin keep the processors busy but leave the memory and the caches alone:
they slow the tests far less than work that waits for memory as this does. Each process runs in
a session of its own, as independent jobs of other users do: where the kernel shares the
processors among sessions (autogroup scheduling), one session of many processes would compete
as a single job.

Usage: memory_load.py [--per-core 3] [--mb 64] [--seconds 600]
"""

import argparse
import os
import signal
import sys
import time

LONGEST = 4 * 3600


def copy_until(deadline, size):
    a = bytearray(os.urandom(1 << 20)) * (size >> 20)
    b = bytearray(len(a))
    rounds = 0
    while time.monotonic() < deadline:
        b[:] = a
        a[:] = b
        rounds += 1
    return rounds


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--per-core', type=int, default=3)
    parser.add_argument('--mb', type=int, default=64)
    parser.add_argument('--seconds', type=float, default=600)
    args = parser.parse_args(argv)
    if not 0 < args.seconds <= LONGEST:
        parser.error('--seconds must lie between 0 and %d' % LONGEST)
    count = args.per_core * (os.cpu_count() or 1)
    deadline = time.monotonic() + args.seconds
    children = []
    for _ in range(count):
        pid = os.fork()
        if pid == 0:
            code = 1
            try:
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                os.setsid()
                copy_until(deadline, args.mb << 20)
                code = 0
            finally:
                os._exit(code)
        children.append(pid)
    print('memory_load: %d processes copying %d MB each for %.0f s' % (count, args.mb, args.seconds),
          flush=True)

    def stop(signum, frame):
        for pid in children:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        sys.exit(1)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    for pid in children:
        os.waitpid(pid, 0)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
