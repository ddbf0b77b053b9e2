"""The launcher program: runs a command with default SIGINT and SIGQUIT handling."""

import os
import signal
import subprocess
import sys

import pytest

import hangwatch

LAUNCHER = os.environ.get("VELM_LAUNCHER") or os.path.join(
    os.environ.get("VELM_BUILD_DIR", "build"), "bin", "launcher")


def run(args, **kw):
    return hangwatch.run([LAUNCHER] + args, capture_output=True, cpu=120, **kw)


def ignore_int_and_quit():
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGQUIT, signal.SIG_IGN)


def test_no_command_exits_1_silently():
    r = run([])
    assert r.returncode == 1
    assert r.stdout == b"" and r.stderr == b""


@pytest.mark.parametrize("name", ["no-such-command-velm", "", "./no/such/path"])
def test_unknown_command(name):
    r = run([name])
    assert r.returncode == 127
    assert r.stderr == name.encode() + b": Command not found\n"
    assert r.stdout == b""


def test_file_that_is_not_executable(tmp_path):
    f = tmp_path / "data.txt"
    f.write_text("not a program")
    r = run([str(f)])
    assert r.returncode == 127
    assert r.stderr == str(f).encode() + b": Command not found\n"


def test_command_status_and_arguments_pass_through():
    code = "import sys; print(repr(sys.argv[1:])); sys.exit(7)"
    r = run([sys.executable, "-c", code, "", "-x", "--flag", "a b"])
    assert r.returncode == 7
    assert r.stdout.decode().strip() == repr(["", "-x", "--flag", "a b"])


def test_command_found_on_search_path():
    r = run(["sh", "-c", 'echo "$0"'])
    assert r.returncode == 0 and r.stdout == b"sh\n"


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGQUIT])
def test_ignored_signal_is_restored_to_default(sig):
    script = 'kill -%d $$; sleep 1' % int(sig)
    # control: without the launcher the command inherits the ignored disposition
    plain = hangwatch.run(["sh", "-c", script], preexec_fn=ignore_int_and_quit, cpu=120)
    assert plain.returncode == 0
    through = hangwatch.run([LAUNCHER, "sh", "-c", script], preexec_fn=ignore_int_and_quit,
                            cpu=120)
    assert through.returncode == -sig


def runs_with_default_interrupt(pid, command):
    """True once the process has become command and no longer ignores SIGINT (from /proc)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            fields = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    except OSError:
        return False
    return fields.get("Name") == command and not int(fields.get("SigIgn", "0"), 16) & (1 << (signal.SIGINT - 1))


def test_interrupt_from_the_parent_terminates_the_command():
    p = subprocess.Popen([LAUNCHER, "sleep", "300"], preexec_fn=ignore_int_and_quit)
    try:
        # the signal is sent once the command runs with the default disposition, not before
        assert hangwatch.wait_child(p, lambda: runs_with_default_interrupt(p.pid, "sleep"),
                                    "the command starting", pause=0.01)
        p.send_signal(signal.SIGINT)
        hangwatch.communicate(p, what="the interrupted command")
        assert p.returncode == -signal.SIGINT
    finally:
        if p.poll() is None:
            p.kill()
