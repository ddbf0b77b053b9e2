"""The parts a long test file is split into for CTest (--velm-shard=K/N): together they run every
collected case exactly once, each function's cases spread evenly over them."""

import collections
import os
import sys
import textwrap

import pytest

import sharding
import hangwatch

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# a file of the usual shapes: stacked parameters, a parametrized fixture, a class, plain cases
EXAMPLE = '''
import pytest

@pytest.fixture(params=['gpkg', 'sqlite'])
def fmt(request):
    return request.param

@pytest.mark.parametrize('mode', ['group', 'plain'])
@pytest.mark.parametrize('kind', ['values', 'geometries', 'additions', 'deletions', 'schema'])
def test_sweep(fmt, mode, kind):
    pass

@pytest.mark.parametrize('n', range(7))
def test_chunk(n):
    pass

class TestGroup:
    @pytest.mark.parametrize('x', 'abc')
    def test_member(self, x):
        pass

    def test_plain_member(self):
        pass

def test_alone():
    pass

def test_other_alone():
    pass
'''


def ids(nodeids):
    return ['f.py::%s' % n for n in nodeids]


# (the kind varies fastest)
SWEEP = ids('test_sweep[%s-%s-%s]' % (f, k, m) for f in ('gpkg', 'sqlite') for m in ('group', 'plain')
            for k in ('values', 'geometries', 'additions', 'deletions', 'schema'))
MIXED = SWEEP + ids(['test_chunk[%d]' % n for n in range(7)] + ['Cls::test_m[a]', 'Cls::test_m[b]', 'test_alone'])


@pytest.mark.parametrize('count', [1, 2, 3, 5, 7, 40])
def test_every_case_is_in_one_part_and_each_function_is_spread_evenly(count):
    parts = sharding.assign(MIXED, count)
    assert len(parts) == len(MIXED) and all(0 <= p < count for p in parts)
    groups = collections.defaultdict(collections.Counter)
    for nodeid, part in zip(MIXED, parts):
        groups[nodeid.split('[')[0]][part] += 1
    for group, shares in groups.items():
        sizes = [shares.get(p, 0) for p in range(count)]
        assert max(sizes) - min(sizes) <= 1, (group, sizes)
    # the parts are as large as each other, within one case
    totals = collections.Counter(parts)
    sizes = [totals.get(p, 0) for p in range(count)]
    assert max(sizes) - min(sizes) <= 1, sizes


def test_a_parameter_in_step_with_the_count_is_spread_over_the_parts():
    # 5 kinds and 5 parts: dealt out in collection order, every part would hold one kind only
    parts = sharding.assign(SWEEP, 5)
    kinds = collections.defaultdict(set)
    for nodeid, part in zip(SWEEP, parts):
        kinds[part].add(nodeid.split('[')[1].split('-')[1])
    assert all(len(k) > 1 for k in kinds.values()), dict(kinds)


@pytest.mark.parametrize('text', ['0/3', '4/3', '3', 'a/b', '1/0', '-1/2'])
def test_a_malformed_shard_is_refused(text):
    with pytest.raises(ValueError):
        sharding.parse(text)


@pytest.fixture
def example(tmp_path):
    (tmp_path / 'test_example.py').write_text(EXAMPLE)

    def pytest_run(*args):
        env = dict(os.environ, PYTHONPATH=TESTS)
        env.pop('PYTEST_ADDOPTS', None)
        return hangwatch.run([sys.executable, '-m', 'pytest', '-p', 'sharding', '-p', 'no:cacheprovider',
                               '--rootdir', str(tmp_path), '--confcutdir', str(tmp_path),
                               '-q', 'test_example.py'] + list(args),
                             cwd=tmp_path, env=env, capture_output=True, text=True, cpu=120)

    def collected(*args):
        r = pytest_run('--collect-only', *args)
        assert r.returncode == 0, r.stdout + r.stderr
        return [line for line in r.stdout.splitlines() if '::' in line]

    pytest_run.collected = collected
    return pytest_run


@pytest.mark.parametrize('count, select', [(3, ()), (4, ('-k', 'sweep and gpkg or member')),
                                           (6, ('-k', 'alone'))])
def test_the_parts_of_a_run_hold_every_collected_case_once(example, count, select):
    whole = example.collected(*select)
    assert whole and len(whole) == len(set(whole))
    parts = [example.collected('--velm-shard=%d/%d' % (k, count), *select) for k in range(1, count + 1)]
    assert sorted(sum(parts, [])) == sorted(whole)
    assert max(map(len, parts)) - min(map(len, parts)) <= 1


def test_a_part_left_without_cases_passes_and_a_failing_case_still_fails(example, tmp_path):
    # 33 cases in 40 parts: the last parts are empty
    r = example('--velm-shard=40/40')
    assert r.returncode == 0, r.stdout + r.stderr
    (tmp_path / 'test_example.py').write_text(EXAMPLE + '\ndef test_failing():\n    assert False\n')
    codes = [example('--velm-shard=%d/3' % k).returncode for k in (1, 2, 3)]
    assert sorted(codes) == [0, 0, 1], codes


def test_a_malformed_shard_is_a_usage_error(example):
    r = example('--velm-shard=4/3')
    assert r.returncode == pytest.ExitCode.USAGE_ERROR and 'K must lie between 1 and N' in r.stderr
