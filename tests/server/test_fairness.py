"""Requests under load are served in turn: clients that keep their connections busy with tiles
each get their share of answers, and none waits for more than about one answer of every other
client. Front ends run as a user starts them, one directly and four behind nginx.

Waits are counted in answers, not in seconds: while a client waits for its answer, the answers
the other clients get in the meantime say how long it waited in units of the service time,
whatever the load of the machine."""

import http.client
import os
import subprocess
import sys
import threading

import pytest

import hangwatch

from test_nginx import free_port, nginx_over, read_output, started_front_ends

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "server_plugin.py")
TILE = "/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=0,0,100,100&WIDTH=256&HEIGHT=256"


def load(host, port, clients, total):
    """`clients` threads, each on a kept-alive connection of its own, ask for tiles one after
    the other until `total` answers have come. Returns, for each client, the answers it got and
    the most answers the other clients got while it waited for one of its own.

    Each client is connected and has had a first answer before any answer counts: a front end
    that accepts a new connection while others keep it busy may take a while to get to it, and
    that is not the order in which it serves the clients it has."""
    lock = threading.Lock()
    answered = [0]
    results = [None] * clients
    failures = []
    everyone_connected = threading.Barrier(clients)

    def client(index):
        connection = http.client.HTTPConnection(host, port, timeout=hangwatch.LAST_RESORT)
        mine, longest = 0, 0
        try:
            connection.request("GET", TILE + "&C=%d&N=first" % index)
            reply = connection.getresponse()
            if reply.status != 200 or not reply.read().startswith(b"\x89PNG"):
                failures.append((reply.status, "the first tile"))
                everyone_connected.abort()
                return
            everyone_connected.wait()
            while True:
                with lock:
                    if answered[0] >= total:
                        break
                    before = answered[0]
                connection.request("GET", TILE + "&C=%d&N=%d" % (index, mine))
                reply = connection.getresponse()
                body = reply.read()
                if reply.status != 200 or not body.startswith(b"\x89PNG"):
                    failures.append((reply.status, body[:200]))
                    break
                with lock:
                    longest = max(longest, answered[0] - before)
                    answered[0] += 1
                mine += 1
        except threading.BrokenBarrierError:
            pass  # another client failed, and said so
        except Exception as e:  # reported by the test, not lost in the thread
            failures.append(repr(e))
            everyone_connected.abort()
        finally:
            connection.close()
            results[index] = (mine, longest)

    threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        hangwatch.join(t, "a client waiting for its tiles")
    assert not failures, failures[:3]
    return results


def judge(results, clients, total):
    counts = [r[0] for r in results]
    waits = [r[1] for r in results]
    assert sum(counts) >= total
    # every client got a fair share: served in turn, each gets about total / clients
    assert min(counts) >= total / clients / 3, "answers per client: %s" % counts
    # while one waited, every other client got about one answer (a few behind nginx, where the
    # front ends answer side by side), never a crowd of them: a client served out of turn sees
    # hundreds
    assert max(waits) <= 5 * clients, "most answers others got during one wait, per client: %s" % waits


@pytest.fixture
def front_end(served):
    """One front end started as examples/server_plugin.py --port runs it; yields its port."""
    folder, _ = served
    env = dict(os.environ, VELM_SERVER_PROJECT_ROOTS=str(folder))
    process = subprocess.Popen([sys.executable, EXAMPLE, "--port", "0"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    try:
        line = read_output(process, lambda text: text.endswith("\n"))
        yield int(line.split(":")[-1])
    finally:
        process.kill()
        process.wait()
        process.stdout.close()
        process.stderr.close()


def test_eight_kept_alive_clients_on_one_front_end_are_served_in_turn(front_end):
    clients, total = 8, 8 * 60
    judge(load("127.0.0.1", front_end, clients, total), clients, total)


def test_sixteen_clients_behind_nginx_over_four_front_ends_are_served_in_turn(served, tmp_path):
    folder, _ = served
    ports = [free_port() for _ in range(4)]
    with started_front_ends(folder, ports):
        with nginx_over(ports, tmp_path) as (base, _):
            port = int(base.rstrip("/").rsplit(":", 1)[1])
            clients, total = 16, 16 * 40
            judge(load("127.0.0.1", port, clients, total), clients, total)
