"""The example's HTTP front ends behind nginx, with the configuration the example ships: two
front ends on loopback ports, nginx on a third, a few requests through it."""

import concurrent.futures
import contextlib
import os
import re
import shutil
import socket
import subprocess
import threading
from xml.etree import ElementTree

import pytest

from test_http import SMUGGLED, fetch

import hangwatch

CONF = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "server_nginx.conf")
MAP = "?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=0,0,100,100&WIDTH=64&HEIGHT=64"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx over two front ends: its base URL, the ports of the requests each front end
    answered, the front ends, and the event that lets requests with HOLD=1 go on (a front end
    holds them before they reach the server library, so that the others are not held), and
    the event that tells that one has been held; `process` is nginx's."""

    def __init__(self, base, answered, front_ends, held, release, process):
        self.base, self.answered, self.front_ends = base, answered, front_ends
        self.held, self.release, self.process = held, release, process

    def wait_held(self):
        """Waits until a request with HOLD=1 is held; it hung (hangwatch) when neither nginx
        nor the other threads of this process (the front ends) work towards it."""
        me = threading.get_native_id()
        nginx = hangwatch.tree_usage(self.process.pid)

        def look():
            (threads, running), (workers, busy) = hangwatch.threads_usage(me), nginx()
            return threads + workers, running or busy
        judge = hangwatch.Judge(look)
        while not self.held.wait(hangwatch.POLL):
            reason = judge.check()
            if reason:
                raise hangwatch.Hang("nginx", reason, "the held request reaching a front end")


@contextlib.contextmanager
def running_nginx(vlm_server, iface, example, tmp_path, workers=None, read_timeout=None):
    """The shipped configuration with the ports of this test; with workers, a master process and
    that many worker processes, which the kernel hands new connections to in turn (reuseport);
    read_timeout replaces nginx's time limit for a front end's answer."""
    if not (shutil.which("nginx") or os.access("/usr/sbin/nginx", os.X_OK)):
        pytest.skip("nginx is not installed (scripts/deps installs it)")
    iface.serviceRegistry().registerService(example.MapService(iface))
    answered = {}
    held, release = threading.Event(), threading.Event()

    class Counting(example.RequestHandler):
        def _handle(self, method):
            port = self.server.server_address[1]
            answered[port] = answered.get(port, 0) + 1
            if "HOLD=1" in self.path:
                held.set()
                # running_nginx sets release on every way out
                release.wait()
            super()._handle(method)

    handler = type("Handler", (Counting,), {"vlm_server": vlm_server})
    front_ends = []
    for _ in range(2):
        httpd = example.HTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=httpd.serve_forever, daemon=True).start()
        front_ends.append(httpd)
    try:
        with nginx_over([h.server_address[1] for h in front_ends], tmp_path, workers, read_timeout) as (base, process):
            yield Nginx(base, answered, front_ends, held, release, process)
    finally:
        release.set()
        for httpd in front_ends:
            httpd.shutdown()
            httpd.server_close()


@contextlib.contextmanager
def nginx_over(ports, tmp_path, workers=None, read_timeout=None):
    """nginx with the shipped configuration over front ends on the ports given, listening on a
    port of its own; yields (its base URL, its process). With workers, a master process and that
    many worker processes, which the kernel hands new connections to in turn (reuseport);
    read_timeout replaces nginx's time limit for a front end's answer."""
    binary = shutil.which("nginx") or ("/usr/sbin/nginx" if os.access("/usr/sbin/nginx", os.X_OK) else None)
    if not binary:
        pytest.skip("nginx is not installed (scripts/deps installs it)")
    text = open(CONF).read()
    upstream = re.search(r"upstream velm_map_server \{.*?\}", text, re.S).group(0)
    servers = "".join("    server 127.0.0.1:%d;\n" % port for port in ports)
    text = text.replace(upstream, re.sub(r"(    server 127\.0\.0\.1:\d+;\n)+", lambda m: servers, upstream))
    listen = free_port()
    text = re.sub(r"listen 127\.0\.0\.1:\d+;", "listen 127.0.0.1:%d%s;" % (listen, " reuseport" if workers else ""), text)
    if read_timeout:
        text, n = re.subn(r"proxy_read_timeout \w+;", "proxy_read_timeout %s;" % read_timeout, text)
        assert n == 1
    (tmp_path / "velm_server.conf").write_text(text)
    # a main configuration of the least nginx needs around it, everything under tmp_path
    (tmp_path / "nginx.conf").write_text(
        ("user root;\n" if workers and os.geteuid() == 0 else "")
        + "events {}\nhttp {\n  access_log off;\n"
        "  client_body_temp_path body; proxy_temp_path proxy; fastcgi_temp_path fastcgi;\n"
        "  uwsgi_temp_path uwsgi; scgi_temp_path scgi;\n  include velm_server.conf;\n}\n")
    processes = "worker_processes %d;" % workers if workers else "master_process off;"
    process = subprocess.Popen(
        [binary, "-p", str(tmp_path), "-c", str(tmp_path / "nginx.conf"), "-e", str(tmp_path / "error.log"),
         "-g", "daemon off; %s pid %s;" % (processes, tmp_path / "nginx.pid")],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        # nginx runs as it is installed, without the sanitizer runtime of an instrumented suite
        env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"})

    def listening():
        try:
            # one look of a loop that wait_child judges
            socket.create_connection(("127.0.0.1", listen), timeout=1).close()
            return True
        except OSError:
            return False

    try:
        # nginx hangs when it stays blocked or busy without listening (hangwatch)
        if not hangwatch.wait_child(process, listening, "nginx starting"):
            pytest.fail("nginx stopped: %s" % process.stderr.read().decode())
        yield "http://127.0.0.1:%d/" % listen, process
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stderr.close()


@pytest.fixture
def nginx(vlm_server, iface, served, example, tmp_path):
    """nginx over two front ends; yields (nginx's base URL, the ports of the requests each
    front end answered)."""
    with running_nginx(vlm_server, iface, example, tmp_path) as running:
        yield running.base, running.answered


def test_front_ends_behind_nginx(nginx, served):
    base, answered = nginx
    replies = [fetch(base + MAP + "&N=%d" % i) for i in range(6)]
    assert {r[0] for r in replies} == {200}
    assert all(r[1]["Content-Type"] == "image/png" and r[2].startswith(b"\x89PNG") for r in replies)
    assert len({r[2] for r in replies}) == 1
    # nginx spreads the requests over both front ends
    assert len(answered) == 2 and sum(answered.values()) == 6

    status, headers, body = fetch(base + "?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=nothere&BBOX=0,0,1,1&WIDTH=9&HEIGHT=9")
    assert status == 400 and headers["Content-Type"].startswith("text/xml")
    assert ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException").get("code") == "LayerNotDefined"

    status, _, body = fetch(base, data=MAP[1:].encode())  # a POST goes through with its body
    assert status == 200 and body == replies[0][2]


def raw_request(base, payload, timeout=hangwatch.LAST_RESORT):
    """Sends payload as it is to nginx; returns (status, headers, body) of its answer."""
    host, port = base.split("//")[1].rstrip("/").split(":")
    with socket.create_connection((host, int(port)), timeout=timeout) as s:
        s.sendall(payload)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:])
    return int(lines[0].split()[1]), headers, body


@pytest.mark.parametrize("payload, status", [
    # a body over the front end's limit, refused by nginx before it reaches a front end
    (b"POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: %d\r\n\r\n" % (17 * 1024 * 1024), 413),
    # an HTTP/1.1 request without its Host header
    (b"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 400),
    # a request line nginx cannot parse at all
    (b"GARBAGE\r\n\r\n", 400),
    (b"GET /\x01 HTTP/1.1\r\nHost: x\r\n\r\n", 400),
    # a header line over nginx's 8 kB buffers
    (b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Big: " + b"a" * 9000 + b"\r\n\r\n", 400),
    # a URI over nginx's 8 kB buffers
    (b"GET /?" + b"a" * 9000 + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 414),
    # a request line of an HTTP version nginx does not speak
    (b"GET / HTTP/2.0\r\nHost: x\r\nConnection: close\r\n\r\n", 505),
    # what could be read two ways (request smuggling): two lengths, the chunked coding twice;
    # the bytes after them are a request of their own that must not be answered
    (b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: %d\r\n\r\n" % len(SMUGGLED) + SMUGGLED, 400),
    (b"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + SMUGGLED, 400),
    (b"GET / HTTP/1.1\r\n\r\n" + SMUGGLED, 400),
    # a transfer coding nginx does not know
    (b"POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: gzip\r\n\r\n", 501),
], ids=["body-too-large", "no-host", "garbage-line", "control-in-uri", "header-too-large", "uri-too-long", "http-2.0",
        "lengths-differ", "chunked-twice", "no-host-then-request", "other-coding"])
def test_what_nginx_refuses_itself_is_an_ogc_report(nginx, payload, status):
    base, answered = nginx
    got, headers, body = raw_request(base, payload)
    assert got == status
    # one answer for the connection: nothing after it
    assert b"HTTP/1." not in body
    assert headers["Content-Type"].startswith("text/xml")
    error = ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException")
    assert error.get("code") == "NoApplicableCode" and error.text
    assert not answered


def test_the_upstream_sends_each_request_to_the_least_busy_front_end():
    text = open(CONF).read()
    upstream = re.search(r"upstream velm_map_server \{(.*?)\}", text, re.S).group(1)
    assert re.search(r"^\s*least_conn;", upstream, re.M)
    # the counts are shared by nginx's worker processes
    assert re.search(r"^\s*zone velm_map_server \w+;", upstream, re.M)


def test_no_request_goes_to_a_busy_front_end_whichever_worker_takes_it(vlm_server, iface, served, example, tmp_path):
    """One request holds a front end; with four nginx workers taking the next connections in
    turn, every one of them sends the plain requests that follow to the idle front end."""
    with running_nginx(vlm_server, iface, example, tmp_path, workers=4) as nginx:
        held = concurrent.futures.ThreadPoolExecutor(1)
        try:
            slow = held.submit(fetch, nginx.base + MAP + "&HOLD=1")
            nginx.wait_held()
            (busy, _), = nginx.answered.items()
            replies = [fetch(nginx.base + MAP + "&N=%d" % i) for i in range(24)]
            assert {r[0] for r in replies} == {200}
            assert nginx.answered[busy] == 1, "%d of 24 requests went to the busy front end" % (nginx.answered[busy] - 1)
        finally:
            nginx.release.set()
            assert slow.result()[0] == 200
            held.shutdown()


def ogc_report(headers, body):
    assert headers["Content-Type"].startswith("text/xml")
    error = ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException")
    return error.get("code"), error.text


def test_no_front_end_to_reach_is_an_ogc_report(vlm_server, iface, served, example, tmp_path):
    with running_nginx(vlm_server, iface, example, tmp_path) as nginx:
        for httpd in nginx.front_ends:  # both front ends stop listening
            httpd.shutdown()
            httpd.server_close()
        status, headers, body = fetch(nginx.base + MAP)
        assert status == 502
        assert ogc_report(headers, body) == ("NoApplicableCode", "The map server is not available")


def test_a_front_end_that_does_not_answer_in_time_is_an_ogc_report(vlm_server, iface, served, example, tmp_path):
    with running_nginx(vlm_server, iface, example, tmp_path, read_timeout="1s") as nginx:
        status, headers, body = fetch(nginx.base + MAP + "&HOLD=1")
        nginx.release.set()
        assert status == 504
        assert ogc_report(headers, body) == ("NoApplicableCode", "The map server did not answer in time")


START = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "server_front_ends.sh")


def read_output(process, until):
    """The process's output, read as it comes, until until(text) holds; fails when the process
    ends first or hangs (hangwatch: blocked or busy without writing). The front ends share one
    pipe and may write their lines in pieces, so the text is read as a whole, not line by line."""
    import selectors
    text = ""
    judge = hangwatch.Judge(hangwatch.tree_usage(process.pid))
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ)
        while not until(text):
            while not selector.select(hangwatch.POLL):
                reason = judge.check()
                if reason:
                    pytest.fail("no answer from the start script (%s); output so far: %r" % (reason, text))
            judge.progress()
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                pytest.fail("the start script ended: %r %s" % (text, process.stderr.read().decode()))
            text += chunk.decode(errors="replace")
    return text


@contextlib.contextmanager
def started_front_ends(folder, ports, env=None):
    """Runs the start script with front ends on `ports` serving `folder`, and yields its output
    once every front end serves; then stops the script and waits until it has ended."""
    env = dict(os.environ if env is None else env, VELM_SERVER_PROJECT_ROOTS=str(folder))
    process = subprocess.Popen(["bash", START] + [str(p) for p in ports], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    try:
        yield read_output(process, lambda text: len(re.findall(r"serving on 127\.0\.0\.1:\d+", text)) == len(ports))
    finally:
        process.terminate()
        try:
            # the script waits for its front ends, however long they take to stop
            hangwatch.wait_child(process, lambda: False, "the start script stopping its front ends")
        finally:
            process.stdout.close()
            process.stderr.close()


def test_started_front_ends_run_with_two_malloc_arenas(served):
    folder, _ = served
    ports = [free_port(), free_port()]
    env = dict(os.environ)
    env.pop("MALLOC_ARENA_MAX", None)
    pids = {}
    with started_front_ends(folder, ports, env) as text:
        for pid, port in re.findall(r"front end (\d+) on port (\d+)", text):
            pids[int(port)] = int(pid)
        assert sorted(pids) == sorted(ports)
        for port, pid in pids.items():
            with open("/proc/%d/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
            assert [e for e in environment if e.startswith(b"MALLOC_ARENA_MAX=")] == [b"MALLOC_ARENA_MAX=2"]
            assert os.readlink("/proc/%d/exe" % pid).startswith("/usr/bin/python3")
            status, headers, body = fetch("http://127.0.0.1:%d/" % port + MAP)
            assert status == 200 and body.startswith(b"\x89PNG")
    # the script stops its front ends and waits for them before it ends
    assert not [pid for pid in pids.values() if os.path.exists("/proc/%d" % pid)]


@pytest.mark.parametrize("environment, message", [
    ({"VELM_MAP_RENDER_TIME_LIMIT": "soon"}, "VELM_MAP_RENDER_TIME_LIMIT must be a number of seconds above 0: 'soon'"),
    ({"VELM_MAP_MAX_LAYERS": "0"}, "VELM_MAP_MAX_LAYERS must be a whole number of layers, at least 1: '0'"),
])
def test_the_start_script_fails_with_the_reason_when_its_front_ends_cannot_start(served, environment, message):
    folder, _ = served
    ports = [free_port(), free_port()]
    env = dict(os.environ, VELM_SERVER_PROJECT_ROOTS=str(folder), **environment)
    process = subprocess.Popen(["bash", START] + [str(p) for p in ports], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    out, err = hangwatch.communicate(process, what="the start script with front ends that cannot start")
    assert process.returncode == 1
    err = err.decode()
    assert err.count("server_plugin.py: " + message + "\n") == 2
    for pid, port in re.findall(r"front end (\d+) on port (\d+)", out.decode()):
        assert "front end %s on port %s ended with status 1" % (pid, port) in err
    assert "Traceback" not in err


def test_the_start_script_keeps_the_front_ends_that_started(served):
    """One port is taken already: that front end says so and ends, the other one serves, and the
    script runs until that one ends too."""
    import signal
    folder, _ = served
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        busy, free = taken.getsockname()[1], free_port()
        env = dict(os.environ, VELM_SERVER_PROJECT_ROOTS=str(folder))
        process = subprocess.Popen(["bash", START, str(busy), str(free)], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env)
        try:
            text = read_output(process, lambda text: "serving on 127.0.0.1:%d" % free in text)
            status, _, body = fetch("http://127.0.0.1:%d/" % free + MAP)
            assert status == 200 and body.startswith(b"\x89PNG")
            serving = int(re.search(r"front end (\d+) on port %d" % free, text).group(1))
            os.kill(serving, signal.SIGTERM)
            out, err = hangwatch.communicate(process, what="the start script after its front ends ended")
        finally:
            if process.poll() is None:
                process.terminate()
                hangwatch.communicate(process, what="the start script stopping its front ends")
    err = err.decode()
    assert process.returncode != 0
    assert "server_plugin.py: cannot listen on 127.0.0.1:%d: Address already in use\n" % busy in err
    assert re.search(r"front end \d+ on port %d ended with status 1\n" % busy, err)
    assert "front end %d on port %d ended with status 143\n" % (serving, free) in err


def test_the_start_script_reports_front_ends_that_end_together(served):
    """Both front ends end by a signal while the script is stopped, so that it finds them ended
    at once: bash's wait hands back one of them and counts the other as seen already. The script
    reports each one all the same, and ends with the status of a failed one."""
    import signal
    folder, _ = served
    ports = [free_port(), free_port()]
    env = dict(os.environ, VELM_SERVER_PROJECT_ROOTS=str(folder))
    process = subprocess.Popen(["bash", START] + [str(p) for p in ports], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    stopped = False
    try:
        text = read_output(process, lambda text: len(re.findall(r"serving on 127\.0\.0\.1:\d+", text)) == 2)
        pids = {int(port): int(pid) for pid, port in re.findall(r"front end (\d+) on port (\d+)", text)}
        assert sorted(pids) == sorted(ports)
        os.kill(process.pid, signal.SIGSTOP)
        stopped = True
        for pid in pids.values():
            os.kill(pid, signal.SIGTERM)

        def state(pid):
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rpartition(")")[2].split()[0]
        # the front ends have ended, and wait to be reaped by the stopped script
        assert hangwatch.wait_child(process, lambda: all(state(pid) == "Z" for pid in pids.values()),
                                    "the front ends ending")
        os.kill(process.pid, signal.SIGCONT)
        stopped = False
        out, err = hangwatch.communicate(process, what="the start script after its front ends ended")
    finally:
        if stopped:
            os.kill(process.pid, signal.SIGCONT)
        if process.poll() is None:
            process.terminate()
            hangwatch.communicate(process, what="the start script stopping its front ends")
    err = err.decode()
    assert process.returncode == 143, err
    for port, pid in pids.items():
        assert "front end %d on port %d ended with status 143\n" % (pid, port) in err, err
    assert "unbound variable" not in err and "no such job" not in err, err


@pytest.mark.parametrize("host", [b"", b"Host: maps.example.org\r\n"], ids=["no host", "host"])
def test_an_http_1_0_request_is_answered_directly_and_behind_nginx_alike(vlm_server, iface, served, example, tmp_path, host):
    """HTTP/1.0 needs no Host header (load balancers' health checks send none); nginx speaks
    HTTP/1.1 to the front ends, so it must send one of its own."""
    with running_nginx(vlm_server, iface, example, tmp_path) as nginx:
        request = b"GET /" + MAP.encode() + b" HTTP/1.0\r\n" + host + b"\r\n"
        direct = "http://127.0.0.1:%d/" % nginx.front_ends[0].server_address[1]
        replies = [raw_request(base, request) for base in (direct, nginx.base)]
        for status, headers, body in replies:
            assert status == 200 and headers["Content-Type"] == "image/png" and body.startswith(b"\x89PNG")
        assert replies[0][2] == replies[1][2]
        # (the one through nginx reached a front end: nginx did not answer it itself)
        assert sum(nginx.answered.values()) == 2
