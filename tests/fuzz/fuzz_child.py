"""Child process of the API fuzz test.

    fuzz_child.py --list MODULE...     prints "UNIT <module> <unit>" for every unit
    fuzz_child.py MODULE UNIT          fuzzes one unit ("<module>" or a class name)

Each call is announced on standard output ("CALL <n> <call>") before it is made, so the
last line names the call that crashed or hung the process. A finished run prints
"DONE calls=<n>" followed by a summary; failures that do not crash (SystemError) are
listed as "FAIL ..." lines and make the exit status 1. Run it by hand to reproduce a
failure of the test:

    PYTHONPATH=<build>/python QT_QPA_PLATFORM=offscreen \
        /usr/bin/python3 tests/fuzz/fuzz_child.py velm._core VlmPythonRunner
"""

import faulthandler
import importlib
import importlib.util
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fuzz_walker  # noqa: E402


def install_hooks(counter):
    # PyQt5 aborts the process when a Python reimplementation of a virtual raises while the
    # default excepthook is installed; with a hook of our own the library receives the
    # virtual's failure value, which is the path under test.
    def excepthook(exc_type, exc_value, exc_tb):
        counter["excepthook"] += 1

    def unraisablehook(unraisable):
        counter["unraisable"] += 1

    sys.excepthook = excepthook
    sys.unraisablehook = unraisablehook


# The unprivileged account that a child run as root switches to ("nobody").
UNPRIVILEGED_ID = 65534

# Landlock (Linux 5.13 and later): the file system rights that the sandbox takes away
# everywhere but in the child's own directory. Reading and executing stay allowed.
_LL_WRITE_FILE, _LL_REMOVE_DIR, _LL_REMOVE_FILE = 1 << 1, 1 << 4, 1 << 5
_LL_MAKE = sum(1 << b for b in range(6, 13))  # char, dir, reg, sock, fifo, block, sym
_LL_REFER, _LL_TRUNCATE = 1 << 13, 1 << 14


def _landlock(writable):
    """Restricts the process (and its children) so that it can create, change or remove
    files only beneath the directories in `writable` (and write to the devices in /dev).
    Returns False when the kernel has no landlock."""
    import ctypes
    import struct
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall.restype = ctypes.c_long
    abi = libc.syscall(444, None, ctypes.c_size_t(0), ctypes.c_uint32(1))
    if abi < 1:
        return False
    handled = _LL_WRITE_FILE | _LL_REMOVE_DIR | _LL_REMOVE_FILE | _LL_MAKE
    if abi >= 2:
        handled |= _LL_REFER
    if abi >= 3:
        handled |= _LL_TRUNCATE
    attr = ctypes.create_string_buffer(struct.pack("=Q", handled))
    ruleset = libc.syscall(444, attr, ctypes.c_size_t(len(attr.raw)), ctypes.c_uint32(0))
    if ruleset < 0:
        return False
    try:
        rules = [(d, handled) for d in writable]
        rules.append(("/dev", _LL_WRITE_FILE | (handled & _LL_TRUNCATE)))
        for path, rights in rules:
            fd = os.open(path, os.O_PATH | os.O_CLOEXEC)
            try:
                rule = ctypes.create_string_buffer(struct.pack("=Qi", rights, fd))
                if libc.syscall(445, ctypes.c_int(ruleset), ctypes.c_int(1), rule,
                                ctypes.c_uint32(0)) != 0:
                    return False
            finally:
                os.close(fd)
        if libc.prctl(38, 1, 0, 0, 0) != 0:  # PR_SET_NO_NEW_PRIVS
            return False
        return libc.syscall(446, ctypes.c_int(ruleset), ctypes.c_uint32(0)) == 0
    finally:
        os.close(ruleset)


def enter_sandbox():
    # A fuzzed member may act on the file system with whatever path it ends up with, and
    # objects navigate: a directory object moved up to "/" and then told to remove itself
    # recursively wipes every file the process may write. Before it imports anything the
    # child therefore (1) moves into a directory of its own (the test passes one in
    # VELM_FUZZ_SANDBOX_DIR), (2) lets landlock confine every file change to it, and
    # (3) when started as root, becomes the unprivileged "nobody" as well.
    home = os.environ.get("VELM_FUZZ_SANDBOX_DIR")
    if not home:
        import tempfile
        home = tempfile.mkdtemp(prefix="velm-fuzz-")
        os.environ["VELM_FUZZ_SANDBOX_DIR"] = home
        if os.geteuid() == 0:
            os.chown(home, UNPRIVILEGED_ID, UNPRIVILEGED_ID)
    os.chdir(home)
    confined = _landlock([home])
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(UNPRIVILEGED_ID)
        os.setuid(UNPRIVILEGED_ID)
        if os.geteuid() == 0 or os.getuid() == 0:
            sys.exit("fuzz_child: could not give up root")
    elif not confined and os.environ.get("VELM_FUZZ_UNSANDBOXED") != "1":
        sys.exit("fuzz_child: no file system sandbox: the kernel has no landlock and the "
                 "process is not root (set VELM_FUZZ_UNSANDBOXED=1 to fuzz unconfined)")


def limit_memory():
    # A call that asks the library for an absurd allocation fails that allocation, the same
    # way on every machine, instead of making the machine swap. AddressSanitizer reserves
    # terabytes of address space for its shadow memory: under it the parent sets the limit in
    # the sanitizer's allocator options instead (test_api_fuzz.with_memory_limit).
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        return
    import resource
    limit = int(os.environ.get("VELM_FUZZ_MEMORY_MB", "3072")) << 20
    hard = resource.getrlimit(resource.RLIMIT_AS)[1]
    if hard != resource.RLIM_INFINITY:
        limit = min(limit, hard)
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def list_units(modules):
    for name in modules:
        if importlib.util.find_spec(name.rpartition(".")[0] or name) is None:
            continue
        try:
            if importlib.util.find_spec(name) is None:
                continue
        except ModuleNotFoundError:
            continue
        fz = fuzz_walker.Fuzzer(name, fuzz_walker.Recorder(open(os.devnull, "w")))
        for unit in fz.units():
            print("UNIT %s %s" % (name, unit))


def run(module_name, unit):
    counter = {"excepthook": 0, "unraisable": 0}
    install_hooks(counter)
    limit_memory()
    out = sys.stdout
    rec = fuzz_walker.Recorder(out)
    rec.note("IMPORT %s" % module_name)
    module = importlib.import_module(module_name)
    rec.note("MAKE application")
    app = fuzz_walker.make_application(module, unit)
    fz = fuzz_walker.Fuzzer(module_name, rec)
    try:
        fz.run_unit(unit)
    except BaseException:
        # A fault of the harness itself (the excepthook above is silent): say so loudly.
        import traceback
        rec.note("HARNESS ERROR")
        traceback.print_exc(file=sys.stderr)
        return 3
    rec.note("DONE calls=%d" % rec.calls)
    rec.note("STATS raised=%s excepthook=%d unraisable=%d" % (
        ",".join("%s:%d" % kv for kv in sorted(rec.raised.items())),
        counter["excepthook"], counter["unraisable"]))
    for e in rec.excluded:
        rec.note("EXCLUDED %s" % e)
    for f in rec.failures:
        rec.note("FAIL %s" % f)
    rec.note("EXITING")
    del fz, app
    return 1 if rec.failures else 0


def main(argv):
    faulthandler.enable()
    enter_sandbox()
    if len(argv) >= 2 and argv[1] == "--list":
        list_units(argv[2:])
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    return run(argv[1], argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
