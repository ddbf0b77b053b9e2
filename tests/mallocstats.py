"""Native memory in use in this process, as glibc's allocator counts it (mallinfo2: the bytes
of every arena's blocks in use plus those mapped on their own), for tests that look for memory
kept per operation. Python's own small objects live in its arenas outside these counts, so
what grows here is what the native libraries allocate and keep.

Under AddressSanitizer the allocator is ASan's and these counts say nothing: `USABLE` is false.
"""

import ctypes
import gc
import os


class _Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


_libc = ctypes.CDLL("libc.so.6")
_libc.mallinfo2.restype = _Mallinfo2

USABLE = "libasan" not in os.environ.get("LD_PRELOAD", "")


def in_use():
    """The native bytes in use, after a garbage collection."""
    gc.collect()
    info = _libc.mallinfo2()
    return info.uordblks + info.hblkhd


def kept_per_round(step, rounds, warmup=20):
    """The native bytes that each call of step(i) keeps, averaged over `rounds` calls after
    `warmup` calls (caches, pools and first-use allocations settle in those)."""
    for i in range(warmup):
        step(i)
    before = in_use()
    for i in range(rounds):
        step(i)
    return (in_use() - before) / rounds
