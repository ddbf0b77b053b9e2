"""Tells a hang from a slow machine: runs children and waits for events, and calls either hung
only by the processor time it used, or by how long it stayed blocked without showing progress.

The clock alone never decides. On a machine loaded to several times its cores a child may wait
many minutes for a processor, or be stopped (SIGSTOP) for a while, and is slow, not hung. A real
hang is one of two kinds:
- busy: the child (with all its descendants) used more than its share of processor time, in all
  or since its last step line;
- blocked: nothing of it could run (every process sleeping, none runnable, stopped or waiting
  for the disk), it used no processor time and wrote nothing, for `idle` seconds in a row.

`run` runs a command as `subprocess.run` does and raises `Hang` (a `subprocess.TimeoutExpired`,
with the output so far) naming the step the child was in: the last line for which `step` gave a
name. It starts the child in a session of its own, so that the descendants are found and killed
with it (where the kernel shares processors among sessions, the child gets a share of its own).
For a child the test started itself, `communicate`, `readline` and `wait_child` wait the same
way; `child_env` lets a Python child import this module. `Watch` judges a wait inside the test
process by the other threads of the process (and, when it processes events, by its own work);
`wait_until`, `wait_event`, `join`, `process_events_until`, `exec_loop` and `Meeting` wait with
it.

The default limits are SCALE times longer under the sanitizers (LD_PRELOAD of libasan); limits
given are taken as they are (multiply by SCALE where instrumented code runs in the child).
"""

import locale
import os
import shutil
import signal
import subprocess
import threading
import time

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
# instrumented code runs several times slower
SCALE = 5 if UNDER_ASAN else 1
# a child is busy when it used this much processor time (seconds) in all; the threads a wait
# waits for, when they used WAIT_CPU
CPU = 300 * SCALE
WAIT_CPU = 120 * SCALE
# it is blocked when it could not run, used no processor time and wrote nothing for this long
IDLE = 120 * SCALE
# A blocking call that cannot be watched (a socket's read from a server of the test) gets a
# bound on the clock no tighter than the CTest entry's own limit (tests/CMakeLists.txt).
LAST_RESORT = 600 * (3 if UNDER_ASAN else 1)
# how often the processes are looked at (seconds)
POLL = 0.25
# util-linux's, which every Debian system has
PRLIMIT = shutil.which("prlimit") or "/usr/bin/prlimit"
_TICK = os.sysconf("SC_CLK_TCK")
# less processor time than this share of an interval counts as none: a poll's own wake-ups, or
# a thread that processes events while it waits (a few per cent). A process that works gets
# more even on a machine loaded to several times its cores.
_IDLE_SHARE = 0.10
# process states in which a process is not blocked: runnable, in disk wait, stopped, traced
_NOT_BLOCKED = {"R", "D", "T", "t", "W", "P"}


def child_env(env=None):
    """A copy of `env` (os.environ by default) whose PYTHONPATH lets a Python child import this
    module too, so that a script run as a child waits the same way. The entries are made
    absolute: the child may run in another directory."""
    env = dict(os.environ if env is None else env)
    paths = [os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    here = os.path.dirname(os.path.abspath(__file__))
    if here not in paths:
        paths.append(here)
    env["PYTHONPATH"] = os.pathsep.join(paths)
    return env


class Hang(subprocess.TimeoutExpired):
    """A child or a wait that hung: `reason` says how, `step` names the step it was in (None
    when it showed no step)."""

    def __init__(self, cmd, reason, step=None, output=None, stderr=None):
        super().__init__(cmd, 0, output, stderr)
        self.reason, self.step = reason, step

    def __str__(self):
        where = " in step %s" % self.step if self.step is not None else ""
        return "hung%s: %s" % (where, self.reason)


def _fields(path):
    """The fields of a /proc stat file from the state on, or None when the process is gone:
    state ppid pgrp session ... utime(11) stime(12) cutime(13) cstime(14)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    # the command name is in parentheses and may hold spaces
    return data[data.rindex(b")") + 2:].split()


def _scan():
    """{pid: fields} of every process."""
    found = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            fields = _fields("/proc/%s/stat" % name)
            if fields is not None:
                found[int(name)] = fields
    return found


def _usage(fields_list):
    ticks, running = 0, False
    for fields in fields_list:
        ticks += sum(int(v) for v in fields[11:15])
        running = running or fields[0].decode() in _NOT_BLOCKED
    return ticks / _TICK, running


class _Members:
    """Looks at a group of processes: which processes belong to it is found by a look at every
    process only now and then (RESCAN looks); in between only its known members are read, so
    that many watches at once cost little. `pick(processes)` gives the members' pids."""

    RESCAN = 8

    def __init__(self, pick):
        self.pick, self.members, self.looks = pick, [], 0

    def __call__(self):
        self.looks += 1
        if self.looks % self.RESCAN != 1:
            used, running = _usage([f for f in (_fields("/proc/%d/stat" % n) for n in self.members)
                                    if f is not None])
            # the known members may wait for one not seen yet: only a whole look tells
            if running:
                return used, running
        everything = _scan()
        self.members = self.pick(everything)
        return _usage([everything[n] for n in self.members])


def _descendants(everything, pid):
    children = {}
    for n, f in everything.items():
        children.setdefault(int(f[1]), []).append(n)
    members, todo = set(), [pid]
    while todo:
        n = todo.pop()
        if n in everything:
            members.add(n)
        todo += children.get(n, [])
    return members


def session_usage(sid):
    """A look (a callable giving processor seconds and whether any process can run) at every
    process in session `sid` and every descendant of its leader `sid` (one that started a
    session of its own too), with the children each one reaped."""
    return _Members(lambda everything: sorted(
        _descendants(everything, sid) | {n for n, f in everything.items() if int(f[3]) == sid}))


def tree_usage(pid):
    """A look (as session_usage) at process `pid` and its descendants."""
    return _Members(lambda everything: sorted(_descendants(everything, pid)))


def threads_usage(exclude, own=False):
    """(processor seconds, whether any can run) of this process's threads but `exclude` (a
    native thread id): what the threads a test waits for are doing. With `own`, the processor
    time of `exclude` counts too (a thread that processes events while it waits), not its
    state (it runs while it looks)."""
    ticks, running = 0, False
    for name in os.listdir("/proc/self/task"):
        mine = int(name) == exclude
        if mine and not own:
            continue
        fields = _fields("/proc/self/task/%s/stat" % name)
        if fields is None:
            continue
        ticks += int(fields[11]) + int(fields[12])
        running = running or (not mine and fields[0].decode() in _NOT_BLOCKED)
    return ticks / _TICK, running


class Judge:
    """Tells from successive looks at a processor-time counter whether what it counts hung.

    `look()` gives (processor seconds, whether anything can run); `progress()` is called when
    the watched work shows progress (a line, a step). `check()` gives None or the reason it hung.
    """

    def __init__(self, look, cpu=None, step_cpu=None, idle=None, share=_IDLE_SHARE):
        self.look = look
        self.share = share
        self.cpu = CPU if cpu is None else cpu
        self.step_cpu = step_cpu
        self.idle = IDLE if idle is None else idle
        self.used, _ = look()
        self.start_used = self.step_used = self.used
        self.last = time.monotonic()
        self.blocked = 0.0
        self.moved = False

    def progress(self, step=False):
        self.moved = True
        if step:
            self.step_used = self.used

    def check(self):
        now = time.monotonic()
        used, running = self.look()
        # processor time of a process that went (and was reaped outside) is not taken back
        used = max(used, self.used)
        spent, interval = used - self.used, now - self.last
        self.used, self.last = used, now
        if self.moved or running or spent > self.share * interval:
            self.blocked = 0.0
        else:
            self.blocked += interval
        self.moved = False
        if used - self.start_used > self.cpu:
            return "used %.0f s of processor time in all" % (used - self.start_used)
        if self.step_cpu is not None and used - self.step_used > self.step_cpu:
            return "used %.0f s of processor time in one step" % (used - self.step_used)
        if self.blocked > self.idle:
            return "blocked for %.0f s without using the processor or showing progress" % self.blocked
        return None


def _limited(args, seconds):
    """`args` run through prlimit: the child gets SIGXCPU past `seconds` of its own processor
    time (a backstop for the watch, which counts the descendants too) and writes no core file.
    prlimit sets the limits and execs the child, so the limits hold from its first instruction
    and the forked child runs no Python (a preexec_fn would: in the child of a threaded process
    that can deadlock on an allocator lock another thread held at the fork, as seen under
    AddressSanitizer)."""
    if isinstance(args, (str, bytes, os.PathLike)):
        args = [args]
    return [PRLIMIT, "--cpu=%d:%d" % (seconds, seconds + 10), "--core=0", "--"] + list(args)


def _reader(pipe, chunks, judge, lock, step, steps):
    for line in iter(pipe.readline, b""):
        chunks.append(line)
        with lock:
            judge.progress()
            if step is not None:
                name = step(line.decode(errors="replace").rstrip("\r\n"))
                if name is not None:
                    steps.append(name)
                    judge.progress(step=True)
    pipe.close()


def _stdin_writer(proc, data):
    """A thread that writes `data` (if any) to the child's standard input and closes it; a child
    that ended or closed its input first is no error."""
    def write():
        try:
            if data is not None:
                proc.stdin.write(data)
            proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
    return threading.Thread(target=write, daemon=True)


def run(args, *, cpu=None, step_cpu=None, idle=None, step=None, input=None, capture_output=False,
        stdout=None, stderr=None, text=False, check=False, preexec_fn=None, **popen):
    """Runs `args` as subprocess.run does (the same arguments, no `timeout`) in a session of
    its own; raises Hang, with the whole session killed, when the child and its descendants
    hang (see the module). `step(line)` gives the name of the step a line of the child's
    standard output starts, or None; Hang names the last one. Limits in seconds: `cpu`
    (processor time in all), `step_cpu` (since the last step line), `idle` (blocked)."""
    if capture_output:
        stdout = stderr = subprocess.PIPE
    # the pipes are read as bytes, and decoded at the end as text mode would have
    encoding, errors = popen.pop("encoding", None), popen.pop("errors", None)
    textual = text or popen.pop("universal_newlines", None) or encoding or errors
    encoding = encoding or locale.getpreferredencoding(False)
    if input is not None:
        popen["stdin"] = subprocess.PIPE
    limit = int(CPU if cpu is None else cpu) + 30
    proc = subprocess.Popen(_limited(args, limit), stdout=stdout, stderr=stderr,
                            start_new_session=True, preexec_fn=preexec_fn, **popen)
    judge = Judge(session_usage(proc.pid), cpu, step_cpu, idle)
    lock = threading.Lock()
    outs, steps, threads = {}, [], []
    for name, pipe in (("out", proc.stdout), ("err", proc.stderr)):
        if pipe is not None:
            outs[name] = []
            threads.append(threading.Thread(target=_reader, daemon=True, args=(
                pipe, outs[name], judge, lock, step if name == "out" else None, steps)))
    if input is not None:
        data = input.encode(encoding, errors or "strict") if isinstance(input, str) else input
        threads.append(_stdin_writer(proc, data))
    for t in threads:
        t.start()
    hung = None
    try:
        while True:
            try:
                proc.wait(POLL)
                break
            except subprocess.TimeoutExpired:
                pass
            with lock:
                hung = judge.check()
            if hung:
                break
    finally:
        if hung or proc.returncode is None:
            # the descendants that started sessions of their own, then the session
            _kill_tree(proc.pid)
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
    for t in threads:
        t.join()

    def collected(name):
        if name not in outs:
            return None
        data = b"".join(outs[name])
        if not textual:
            return data
        return data.decode(encoding, errors or "strict").replace("\r\n", "\n").replace("\r", "\n")

    out, err = collected("out"), collected("err")
    if hung is None and proc.returncode == -signal.SIGXCPU:
        hung = "used more than %d s of processor time (SIGXCPU)" % limit
    if hung:
        raise Hang(args, hung, steps[-1] if steps else None, out, err)
    result = subprocess.CompletedProcess(args, proc.returncode, out, err)
    if check:
        result.check_returncode()
    return result


def _kill_tree(pid):
    """Kills process `pid` and its descendants."""
    parents = {}
    for name in os.listdir("/proc"):
        fields = _fields("/proc/%s/stat" % name) if name.isdigit() else None
        if fields is not None:
            parents.setdefault(int(fields[1]), []).append(int(name))
    todo = [pid]
    while todo:
        n = todo.pop()
        todo += parents.get(n, [])
        try:
            os.kill(n, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _stop_if_hung(proc, judge, what):
    """When `judge` finds the child hung, kills it with its descendants and raises Hang naming
    `what`."""
    reason = judge.check()
    if reason:
        _kill_tree(proc.pid)
        proc.wait()
        raise Hang(proc.args, reason, what)


def _watch_popen(proc, done, cpu, idle, what):
    """Waits until done() (polled) holds or process `proc` ends, judging the process and its
    descendants; on a hang kills them and raises Hang naming `what`."""
    judge = Judge(tree_usage(proc.pid), cpu, None, idle)
    while not done():
        try:
            proc.wait(POLL)
            return
        except subprocess.TimeoutExpired:
            pass
        _stop_if_hung(proc, judge, what)
    return judge


def communicate(proc, input=None, *, cpu=None, idle=None, what=None, keep_stdin=False):
    """Popen.communicate for a child started by the test, without its `timeout`: raises Hang
    (naming `what`), with the child and its descendants killed, when they hang. With
    `keep_stdin`, the child's standard input is left open (and `input` is not written)."""
    outs, threads = {}, []

    def read(pipe, chunks):
        chunks.append(pipe.read())
        pipe.close()

    for name in ("stdout", "stderr"):
        pipe = getattr(proc, name)
        if pipe is not None:
            outs[name] = []
            threads.append(threading.Thread(target=read, args=(pipe, outs[name]), daemon=True))
    if proc.stdin is not None and not keep_stdin:
        threads.append(_stdin_writer(proc, input))
    for t in threads:
        t.start()
    try:
        _watch_popen(proc, lambda: False, cpu, idle, what)
    finally:
        for t in threads:
            t.join()
    return tuple(outs[name][0] if name in outs else None for name in ("stdout", "stderr"))


def wait_child(proc, condition, what=None, *, cpu=None, idle=None, pause=0.05):
    """Waits until `condition()` holds for a child started by the test (a server that starts
    listening, a file it writes), judged by the child and its descendants; returns False when
    the child ended first. Raises Hang (naming `what`), with them killed, when they hang."""
    judge = Judge(tree_usage(proc.pid), cpu, None, idle)
    while not condition():
        if proc.poll() is not None:
            return bool(condition())
        time.sleep(pause)
        _stop_if_hung(proc, judge, what)
    return True


def readline(proc, *, cpu=None, idle=None, what=None):
    """The next line of the child's standard output; raises Hang (naming `what`), with the
    child and its descendants killed, when they hang before writing it."""
    got = []
    reader = threading.Thread(target=lambda: got.append(proc.stdout.readline()), daemon=True)
    reader.start()
    _watch_popen(proc, lambda: not reader.is_alive(), cpu, idle, what)
    reader.join()
    return got[0]


class Watch:
    """Judges a wait of the calling thread by what the other threads of this process do: the
    wait hung when they used `cpu` seconds of processor time, or could not run and used none
    for `idle` seconds. With `own`, the calling thread processes events while it waits: the
    processor time it uses for them counts as work too. `hung()` gives None or the reason."""

    def __init__(self, cpu=None, idle=None, own=False):
        me = threading.get_native_id()
        self.judge = Judge(lambda: threads_usage(me, own), WAIT_CPU if cpu is None else cpu, None,
                           idle)
        self.next = time.monotonic() + POLL

    def progress(self):
        self.judge.progress()

    def hung(self):
        now = time.monotonic()
        if now < self.next:
            return None
        self.next = now + POLL
        return self.judge.check()


def wait_until(condition, what=None, *, cpu=None, idle=None, timeout=None, pause=0.01,
               between=None):
    """Waits until `condition()` holds, calling `between()` (event processing: then the calling
    thread's own work counts, see Watch) or sleeping `pause` seconds between two looks; returns
    the last value of condition(), false when the wait hung or `timeout` seconds (a time the
    caller means, not a guard against hangs) went by. With `what`, a hang raises Hang naming
    it instead."""
    watch = Watch(cpu, idle, own=between is not None)
    end = None if timeout is None else time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if end is not None and time.monotonic() > end:
            return condition()
        reason = watch.hung()
        if reason:
            if what is not None:
                raise Hang(what, reason, what)
            return condition()
        if between is not None:
            between()
        else:
            time.sleep(pause)


def process_events_until(condition, what=None, *, cpu=None, idle=None, timeout=None, slice_ms=20):
    """wait_until for the thread of a Qt event loop: processes its events between two looks."""
    from PyQt5.QtCore import QCoreApplication, QEventLoop

    def between():
        QCoreApplication.processEvents(QEventLoop.AllEvents, slice_ms)
        time.sleep(0.001)
    return wait_until(condition, what, cpu=cpu, idle=idle, timeout=timeout, between=between)


def exec_loop(loop, what=None, *, cpu=None, idle=None, timeout=None):
    """Runs a QEventLoop until it is quit, it hung (see Watch: its own event processing counts)
    or `timeout` seconds went by; returns False when it hung (with `what`, raises Hang)."""
    from PyQt5.QtCore import QTimer
    watch = Watch(cpu, idle, own=True)
    end = None if timeout is None else time.monotonic() + timeout
    hung, over = [], []

    def look():
        if end is not None and time.monotonic() > end:
            over.append(True)
            loop.quit()
            return
        reason = watch.hung()
        if reason:
            hung.append(reason)
            loop.quit()
    timer = QTimer()
    timer.setInterval(int(POLL * 1000))
    timer.timeout.connect(look)
    timer.start()
    try:
        loop.exec_()
    finally:
        timer.stop()
    if hung and what is not None:
        raise Hang(what, hung[0], what)
    return not hung


def wait_event(event, what=None, *, cpu=None, idle=None):
    """Waits for a threading.Event (or anything with wait(seconds) -> bool, such as a
    threading.Thread's join through `joined`) until it is set or the wait hung; returns whether
    it is set. With `what`, a hang raises Hang naming it."""
    watch = Watch(cpu, idle)
    while True:
        if event.wait(POLL):
            return True
        reason = watch.hung()
        if reason:
            if what is not None:
                raise Hang(what, reason, what)
            return event.wait(0)


def join(thread, what=None, *, cpu=None, idle=None):
    """Joins a thread unless it hung (see Watch); returns whether it ended."""
    class _Ended:
        def wait(self, seconds):
            thread.join(seconds)
            return not thread.is_alive()
    return wait_event(_Ended(), what, cpu=cpu, idle=idle)


class Meeting:
    """A threading.Barrier for one meeting of `parties` threads, whose wait is judged as
    wait_event judges it: a thread waits for the others as long as they work, and the meeting
    breaks (BrokenBarrierError in every waiting thread, and in any later one) when the wait
    hung."""

    def __init__(self, parties, *, cpu=None, idle=None):
        self.parties, self.cpu, self.idle = parties, cpu, idle
        self.lock = threading.Lock()
        self.arrived = 0
        self.met = threading.Event()
        self.broken = False

    def wait(self):
        with self.lock:
            if self.broken:
                raise threading.BrokenBarrierError
            index = self.arrived
            self.arrived += 1
            if self.arrived >= self.parties:
                self.met.set()
        # a broken meeting sets the event too, so that every waiting thread learns it
        if not wait_event(self.met, cpu=self.cpu, idle=self.idle):
            with self.lock:
                self.broken = True
            self.met.set()
        if self.broken:
            raise threading.BrokenBarrierError
        return index
