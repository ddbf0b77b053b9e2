"""Runs one share of a test file's cases: `--velm-shard=K/N` keeps the Kth of N parts of what was
collected, so that CTest can run a long file as N entries side by side. The N parts together hold
every collected case exactly once, whatever the cases are.

The cases of each test function (its parametrized variants) are dealt out in turn over the parts,
in an order fixed by a hash of their ids: each part gets an even share of every function, and a
parameter whose values cost more than others does not end up whole in one part. The turn goes on
from one function to the next, so that the parts left with one case more differ from function to
function.

tests/conftest.py loads these hooks; a pytest run elsewhere loads them with `-p sharding`.
"""

import hashlib

import pytest

_OPTION = '--velm-shard'
# how many cases the session collected before its part was taken
_COLLECTED = pytest.StashKey[int]()


def parse(text):
    """(K, N) from "K/N", with 1 <= K <= N; ValueError otherwise."""
    try:
        k, n = (int(part) for part in text.split('/'))
    except ValueError:
        raise ValueError('a shard is written K/N, not %r' % text) from None
    if not 1 <= k <= n:
        raise ValueError('shard %d/%d: K must lie between 1 and N' % (k, n))
    return k, n


def _key(nodeid):
    return hashlib.sha1(nodeid.encode()).hexdigest()


def assign(nodeids, count):
    """The part (0 .. count - 1) of each id, in the order of `nodeids`."""
    groups = {}
    for nodeid in nodeids:
        # the variants of a function share the id up to their parameters
        groups.setdefault(nodeid.split('[', 1)[0], []).append(nodeid)
    part, turn = {}, 0
    for members in groups.values():
        for nodeid in sorted(members, key=_key):
            part[nodeid] = turn % count
            turn += 1
    return [part[nodeid] for nodeid in nodeids]


def pytest_addoption(parser):
    parser.addoption(_OPTION, metavar='K/N', default=None,
                     help='run only the Kth of N parts of the collected tests')


def pytest_configure(config):
    text = config.getoption(_OPTION)
    if text is not None:
        try:
            parse(text)
        except ValueError as e:
            raise pytest.UsageError('%s: %s' % (_OPTION, e))


# after every other selection (-k, -m, deselection), so that the parts split what would run
@pytest.hookimpl(trylast=True)
def pytest_collection_modifyitems(config, items):
    text = config.getoption(_OPTION)
    if text is None:
        return
    k, n = parse(text)
    config.stash[_COLLECTED] = len(items)
    parts = assign([item.nodeid for item in items], n)
    kept = [item for item, part in zip(items, parts) if part == k - 1]
    left = [item for item, part in zip(items, parts) if part != k - 1]
    if left:
        config.hook.pytest_deselected(items=left)
    items[:] = kept


def pytest_sessionfinish(session, exitstatus):
    # a part that got no case (a file with fewer cases than parts) has nothing to fail
    if exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED and session.config.stash.get(_COLLECTED, 0) > 0:
        session.exitstatus = pytest.ExitCode.OK
