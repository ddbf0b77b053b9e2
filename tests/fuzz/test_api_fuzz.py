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

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, "fuzz_child.py")
MODULES = ("velm._core", "velm._server")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# A child that runs longer than this is taken to hang in the call it announced last.
CHILD_TIMEOUT = float(os.environ.get("VELM_FUZZ_TIMEOUT", "90"))
JOBS = int(os.environ.get("VELM_FUZZ_JOBS", str(min(8, os.cpu_count() or 2))))


def child_env(extra_path=None):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["PYTHONFAULTHANDLER"] = "1"
    # Children run in directories of their own: the search path must not be relative.
    paths = [extra_path] if extra_path else []
    paths += [p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in paths)
    return env


def list_units(modules, env):
    proc = subprocess.run([PYTHON, CHILD, "--list"] + list(modules), env=env,
                          capture_output=True, text=True, timeout=CHILD_TIMEOUT)
    assert proc.returncode == 0, "listing the units failed:\n%s%s" % (proc.stdout,
                                                                       proc.stderr)
    units = []
    for line in proc.stdout.splitlines():
        if line.startswith("UNIT "):
            _, module, unit = line.split(" ", 2)
            units.append((module, unit))
    return units


def tail(path, limit=4000):
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        size = f.tell()
        f.seek(max(0, size - limit))
        return f.read().decode("utf-8", "replace")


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


def run_unit(module, unit, env, timeout=CHILD_TIMEOUT):
    """Runs one child; returns its Outcome (problem is None when it passed)."""
    out = Outcome(module, unit)
    start = time.monotonic()
    with tempfile.TemporaryFile() as so, tempfile.NamedTemporaryFile() as se, \
            tempfile.TemporaryDirectory(prefix="velm-fuzz-",
                                        ignore_cleanup_errors=True) as home:
        try:
            proc = subprocess.Popen([PYTHON, CHILD, module, unit],
                                    env=isolated_env(env, home), cwd=home, stdout=so,
                                    stderr=se, stdin=subprocess.DEVNULL)
            try:
                rc = proc.wait(timeout=timeout)
                hung = False
            except subprocess.TimeoutExpired:
                proc.kill()
                rc = proc.wait()
                hung = True
        finally:
            out.seconds = time.monotonic() - start
        so.seek(0)
        lines = so.read().decode("utf-8", "replace").splitlines()
        err = tail(se.name)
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
        out.problem = "%s: hung for %.0f s in the call: %s" % (where, timeout, last_call)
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


def run_all(units, env, timeout=CHILD_TIMEOUT):
    with ThreadPoolExecutor(max_workers=max(1, JOBS)) as pool:
        return list(pool.map(lambda mu: run_unit(mu[0], mu[1], env, timeout), units))


def test_fuzz_bound_modules(capsys):
    env = child_env()
    units = list_units(MODULES, env)
    names = {u for m, u in units if m == "velm._core"}
    # The walk found the module: its functions and the runtime's classes.
    assert {"<module>", "Velm", "VlmPythonRunner", "VlmProcessingHookProbe"} <= names, names

    start = time.monotonic()
    outcomes = run_all(units, env)
    elapsed = time.monotonic() - start

    total = sum(o.calls for o in outcomes)
    problems = [o.problem for o in outcomes if o.problem]
    excluded = sorted({e for o in outcomes for e in o.excluded})
    slowest = sorted(outcomes, key=lambda o: -o.seconds)[:3]
    with capsys.disabled():
        print("\nAPI fuzz: %d calls in %d child processes (%s), %.1f s on %d jobs" % (
            total, len(outcomes), ", ".join(sorted({m for m, _ in units})), elapsed, JOBS))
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
                                           "Sleeper"]
    # Only the sleeper's child runs into its time-out; it has long enough to reach the call
    # that blocks even on a loaded machine, the others have the normal time
    sleeper = [u for u in units if u[1] == "Sleeper"]
    outcomes = {o.unit: o for o in run_all([u for u in units if u not in sleeper], env)}
    outcomes.update({o.unit: o for o in run_all(sleeper, env, timeout=20)})

    crash = outcomes["Crasher"].problem
    assert crash is not None and "killed by signal 6" in crash
    assert "Crasher>.explode(-1)" in crash

    hang = outcomes["Sleeper"].problem
    assert hang is not None and "hung" in hang
    assert "Sleeper.block(nan)" in hang

    lie = outcomes["Liar"].problem
    assert lie is not None and "SystemError" in lie and "Liar.fault" in lie
    assert outcomes["<module>"].problem is None
    # Not root, and the own directory is writable.
    assert outcomes["Identity"].problem is None and outcomes["Identity"].calls > 0
