"""API fuzz test of the bound modules: no call with unsuitable arguments may crash.

Every public class of velm._core (and velm._server once it exists) is found by
introspection and fuzzed in a child process of its own (fuzz_child.py), several children at
a time. A child that dies, hangs or reports a SystemError fails the test with the class,
the member and the exact call that it was making. The only calls that are not made are
listed, with their reasons, in fuzz_exclusions.py.
"""

import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import hangwatch

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, "fuzz_child.py")
MODULES = ("velm._core", "velm._server")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# A child that uses more processor time than this is taken to hang in the call it announced
# last. Processor time, not the time on the clock: a machine shared with other test runs
# slows a child down without making it work more, and a busy loop is found the same way on a
# quiet machine and a loaded one.
CHILD_TIMEOUT = float(os.environ.get("VELM_FUZZ_TIMEOUT", "90"))
# A child that blocks (waits for something that never comes) uses no processor time: it is
# taken to hang once it could not run, used no processor time and wrote no call for this long
# (hangwatch): a child that waits for a processor on a loaded machine is not blocked.
IDLE_TIMEOUT = float(os.environ.get("VELM_FUZZ_IDLE_TIMEOUT", str(3 * CHILD_TIMEOUT)))
JOBS = int(os.environ.get("VELM_FUZZ_JOBS", str(min(8, os.cpu_count() or 2))))
# The children of one part of the module fuzz at a time: tests/CMakeLists.txt gives each part as
# many processors, so that CTest counts them and never runs more children than its jobs (under
# the sanitizers each child holds most of a gigabyte).
PART_JOBS = max(1, min(JOBS, 4))
# The memory of one child, the same on every machine: a call that asks for more has its
# allocation refused, and that failure (MemoryError, or the library's own report of it) is an
# ordinary answer, never a machine that swaps or a run that takes many minutes.
MEMORY_MB = int(os.environ.get("VELM_FUZZ_MEMORY_MB", "3072"))
# The allocator settings of AddressSanitizer that the limit replaces.
_ASAN_LIMIT_OPTIONS = ("allocator_may_return_null", "max_allocation_size_mb",
                       "soft_rss_limit_mb", "hard_rss_limit_mb")


def under_asan(env):
    return "libasan" in env.get("LD_PRELOAD", "")


def with_memory_limit(env, memory_mb=MEMORY_MB):
    """The child's environment with its memory limit. The plain build's child limits its
    address space (fuzz_child.limit_memory). Under AddressSanitizer, whose shadow memory takes
    terabytes of address space, the sanitizer's allocator enforces it: an allocation larger
    than the limit, and any allocation while the resident memory is above twice the limit,
    fails as it does in the plain build (malloc returns null: Python raises MemoryError, Qt's
    containers throw bad_alloc). The sanitizer's operator new cannot throw: there a refused
    allocation ends the child with an out-of-memory report, which names the call."""
    env = dict(env)
    env["VELM_FUZZ_MEMORY_MB"] = str(memory_mb)
    if under_asan(env):
        options = [o for o in env.get("ASAN_OPTIONS", "").split(":")
                   if o and o.partition("=")[0] not in _ASAN_LIMIT_OPTIONS]
        # The resident limit leaves room for what the sanitizer keeps besides the objects: the
        # shadow of the heap, the quarantine of freed blocks and the red zones.
        options += ["allocator_may_return_null=1", "max_allocation_size_mb=%d" % memory_mb,
                    "soft_rss_limit_mb=%d" % (2 * memory_mb)]
        # A smaller quarantine of freed blocks than the sanitizer's 256 MB: the children of
        # parallel parts share the machine, and a fuzz call reads what it freed at once or never.
        if not any(o.startswith("quarantine_size_mb=") for o in options):
            options.append("quarantine_size_mb=64")
        env["ASAN_OPTIONS"] = ":".join(options)
    return env


def child_env(extra_path=None, memory_mb=MEMORY_MB):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["PYTHONFAULTHANDLER"] = "1"
    # Children run in directories of their own: the search path must not be relative.
    paths = [extra_path] if extra_path else []
    paths += [p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in paths)
    return with_memory_limit(env, memory_mb)


def list_units(modules, env):
    proc = hangwatch.run([PYTHON, CHILD, "--list"] + list(modules), env=env,
                         capture_output=True, text=True, cpu=CHILD_TIMEOUT, idle=IDLE_TIMEOUT)
    assert proc.returncode == 0, "listing the units failed:\n%s%s" % (proc.stdout,
                                                                       proc.stderr)
    units = []
    for line in proc.stdout.splitlines():
        if line.startswith("UNIT "):
            _, module, unit = line.split(" ", 2)
            units.append((module, unit))
    return units


# how much of a child's standard error a problem shows (bytes)
TAIL = 4000


class Outcome:
    def __init__(self, module, unit):
        self.module, self.unit = module, unit
        self.calls = 0
        self.stats = ""
        self.problem = None
        self.seconds = 0.0
        self.excluded = []


# A child started as root runs as "nobody" (see fuzz_child.enter_sandbox).
UNPRIVILEGED_ID = 65534


def hand_over(path):
    """Hands the directory that the child may write to over to the account it runs as."""
    if os.geteuid() == 0:
        os.chown(path, UNPRIVILEGED_ID, UNPRIVILEGED_ID)


def isolated_env(env, home):
    """The child's environment: files that fuzzed members write (relative names, settings,
    caches) land in its own directory."""
    env = dict(env)
    hand_over(home)
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    hand_over(runtime)
    env.update(VELM_FUZZ_SANDBOX_DIR=home, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime,
               TMPDIR=home)
    return env


def run_unit(module, unit, env, timeout=CHILD_TIMEOUT, idle_timeout=IDLE_TIMEOUT):
    """Runs one child; returns its Outcome (problem is None when it passed). The child hangs
    when it uses more than `timeout` seconds of processor time, or stays blocked without a call
    for `idle_timeout` seconds (hangwatch)."""
    out = Outcome(module, unit)
    start = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="velm-fuzz-", ignore_cleanup_errors=True) as home:
        try:
            proc = hangwatch.run([PYTHON, CHILD, module, unit], env=isolated_env(env, home),
                                 cwd=home, capture_output=True, stdin=subprocess.DEVNULL,
                                 cpu=timeout, idle=idle_timeout)
            rc, so, se = proc.returncode, proc.stdout, proc.stderr
            hung = None
        except hangwatch.Hang as e:
            rc, so, se = None, e.stdout or b"", e.stderr or b""
            hung = ("hung for %.0f s" % idle_timeout if e.reason.startswith("blocked")
                    else "hung for %.0f s of processor time" % timeout)
        finally:
            out.seconds = time.monotonic() - start
        lines = so.decode("utf-8", "replace").splitlines()
        err = se[-TAIL:].decode("utf-8", "replace")
    last_call = next((l for l in reversed(lines) if l.startswith(("CALL ", "MAKE ",
                                                                   "IMPORT "))), "(none)")
    done = [l for l in lines if l.startswith("DONE calls=")]
    fails = [l for l in lines if l.startswith("FAIL ")]
    out.excluded = [l[len("EXCLUDED "):] for l in lines if l.startswith("EXCLUDED ")]
    out.stats = next((l for l in lines if l.startswith("STATS ")), "")
    if done:
        out.calls = int(done[0].split("=", 1)[1])
    else:
        out.calls = sum(1 for l in lines if l.startswith("CALL "))
    where = "%s %s" % (module, unit)
    if hung:
        out.problem = "%s: %s in the call: %s" % (where, hung, last_call)
    elif rc < 0:
        out.problem = "%s: killed by signal %d during the call: %s\n%s" % (
            where, -rc, last_call, err)
    elif not done:
        out.problem = "%s: exited with status %d during the call: %s\n%s" % (
            where, rc, last_call, err)
    elif fails:
        out.problem = "%s:\n%s" % (where, "\n".join(fails))
    elif rc != 0:
        # Everything was called, then the interpreter's exit (module and object teardown)
        # went wrong.
        out.problem = "%s: status %d at interpreter exit after all calls\n%s" % (where, rc,
                                                                                 err)
    return out


def run_all(units, env, timeout=CHILD_TIMEOUT, idle_timeout=IDLE_TIMEOUT, jobs=JOBS):
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        return list(pool.map(lambda mu: run_unit(mu[0], mu[1], env, timeout, idle_timeout),
                             units))


# The units are fuzzed in this many parts, each a case of its own, so that CTest can run the
# parts side by side as entries of their own (tests/CMakeLists.txt splits this file as many ways).
PARTS = 6


@pytest.mark.parametrize("part", range(PARTS), ids=lambda k: "part%d" % (k + 1))
def test_fuzz_bound_modules(capsys, part):
    env = child_env()
    units = list_units(MODULES, env)
    names = {u for m, u in units if m == "velm._core"}
    # The walk found the module: its functions and the runtime's classes.
    assert {"<module>", "Velm", "VlmPythonRunner", "VlmProcessingHookProbe"} <= names, names
    units = units[part::PARTS]

    start = time.monotonic()
    outcomes = run_all(units, env, jobs=PART_JOBS)
    elapsed = time.monotonic() - start

    total = sum(o.calls for o in outcomes)
    problems = [o.problem for o in outcomes if o.problem]
    excluded = sorted({e for o in outcomes for e in o.excluded})
    slowest = sorted(outcomes, key=lambda o: -o.seconds)[:3]
    with capsys.disabled():
        print("\nAPI fuzz, part %d of %d: %d calls in %d child processes (%s), %.1f s on %d "
              "jobs" % (part + 1, PARTS, total, len(outcomes),
                        ", ".join(sorted({m for m, _ in units})), elapsed, PART_JOBS))
        print("slowest: " + ", ".join("%s %.1f s" % (o.unit, o.seconds) for o in slowest))
        for e in excluded:
            print("not called: " + e)
    assert not problems, "\n\n".join(problems)
    # Every unit made calls: a unit that makes none means the walk lost track of it.
    assert all(o.calls > 0 for o in outcomes), [o.unit for o in outcomes if not o.calls]


# ---------------------------------------------------------------- the harness itself
# A stand-in module whose members crash, hang or break the C-API contract on particular
# arguments: the harness must report each, naming the member and the call.

CANARY = '''
import os, sys, time

class Crasher:
    def explode(self, count: int):
        if count == -1:
            sys.stdout.flush()
            os.abort()
        return count

    def harmless(self, text: str):
        return len(text)

class Sleeper:
    @staticmethod
    def block(seconds: float):
        if seconds != seconds:  # NaN
            time.sleep(3600)

class Spinner:
    @staticmethod
    def spin(seconds: float):
        if seconds != seconds:  # NaN
            while True:
                pass

class Identity:
    def check(self):
        # A fuzzed member must never run with the rights to damage the machine: not as
        # root, and able to change files only in its own directory.
        if os.geteuid() == 0:
            os.abort()
        with open("inside.txt", "w") as f:
            f.write("x")
        os.remove("inside.txt")
        outside = os.path.join(os.path.dirname(os.getcwd()), "velm-fuzz-outside-%d" % os.getpid())
        try:
            open(outside, "w").close()
        except PermissionError:
            return
        os.remove(outside)
        os.abort()

class Liar:
    def fault(self, value: str):
        if value == "":
            raise SystemError("returned NULL without setting an exception")
'''


@pytest.fixture(scope="module")
def canary_dir():
    with tempfile.TemporaryDirectory() as d:
        os.chmod(d, 0o755)  # readable by the unprivileged child
        path = os.path.join(d, "fuzzcanary.py")
        with open(path, "w") as f:
            f.write(CANARY)
        os.chmod(path, 0o644)
        yield d


def test_harness_reports_crash_hang_and_system_error(canary_dir):
    env = child_env(canary_dir)
    units = list_units(["fuzzcanary"], env)
    assert sorted(u for _, u in units) == ["<module>", "Crasher", "Identity", "Liar",
                                           "Sleeper", "Spinner"]
    # The sleeper's child blocks and uses no processor time: it runs into the time it may stay
    # blocked, which a loaded machine does not use up, as its child only waits for a
    # processor. The spinner's child busy-loops: it runs into its processor time however
    # slowly a loaded machine runs it. The others have the normal limits.
    sleeper = [u for u in units if u[1] == "Sleeper"]
    spinner = [u for u in units if u[1] == "Spinner"]
    outcomes = {o.unit: o for o in run_all([u for u in units if u not in sleeper + spinner],
                                           env)}
    outcomes.update({o.unit: o for o in run_all(sleeper, env, timeout=20, idle_timeout=20)})
    outcomes.update({o.unit: o for o in run_all(spinner, env, timeout=10)})

    crash = outcomes["Crasher"].problem
    assert crash is not None and "killed by signal 6" in crash
    assert "Crasher>.explode(-1)" in crash

    hang = outcomes["Sleeper"].problem
    assert hang is not None and "hung for 20 s in the call" in hang
    assert "Sleeper.block(nan)" in hang

    spin = outcomes["Spinner"].problem
    assert spin is not None and "hung for 10 s of processor time" in spin, spin
    assert "Spinner.spin(nan)" in spin

    lie = outcomes["Liar"].problem
    assert lie is not None and "SystemError" in lie and "Liar.fault" in lie
    assert outcomes["<module>"].problem is None
    # Not root, and the own directory is writable.
    assert outcomes["Identity"].problem is None and outcomes["Identity"].calls > 0


# A stand-in module whose members ask for far more memory than a child may have, in Python
# and in the library: under the child's memory limit each call fails its allocation and
# raises, the same on every machine and in both builds; a call that got its memory ends the
# process, so that the harness reports it.
HOG = '''
import os

class Hog:
    def python(self, count: int):
        data = bytearray(1 << 36)  # 64 GiB
        os.abort()

    def library(self, count: int):
        from velm._core import Velm, VlmRasterBlock
        # 2 GiB, the most that a raster block may hold
        block = VlmRasterBlock(Velm.Float64, 16384, 16384)
        if not block.isValid():
            raise MemoryError("the raster block was refused its memory")
        os.abort()
'''


@pytest.fixture(scope="module")
def hog_dir():
    with tempfile.TemporaryDirectory() as d:
        os.chmod(d, 0o755)  # readable by the unprivileged child
        path = os.path.join(d, "fuzzhog.py")
        with open(path, "w") as f:
            f.write(HOG)
        os.chmod(path, 0o644)
        yield d


def test_harness_limits_the_memory_of_a_child(hog_dir):
    env = child_env(hog_dir, memory_mb=1024)
    assert env["VELM_FUZZ_MEMORY_MB"] == "1024"
    if under_asan(env):
        options = dict(o.partition("=")[::2] for o in env["ASAN_OPTIONS"].split(":"))
        assert options["allocator_may_return_null"] == "1"
        assert options["max_allocation_size_mb"] == "1024"
    outcome = run_unit("fuzzhog", "Hog", env)
    # Neither member got its memory, and each refusal was an ordinary exception.
    assert outcome.problem is None and outcome.calls > 0
    raised = dict(kv.split(":") for kv in outcome.stats.split("raised=", 1)[1].split()[0].split(","))
    assert int(raised["MemoryError"]) >= 2, outcome.stats
