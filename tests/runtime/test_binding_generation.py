"""The accelerated binding generator writes exactly what Debian's sip-build writes.

By default the generators are compared on a small module (generator_tree/_core.sip) that goes
through every look-up the accelerator replaces; with VELM_SIPCHECK_FULL=1 (CI sets it) the
whole tree of the project is compared as well, and the small module must go through every
code path of the accelerator that the whole tree goes through. The whole tree's plain output is
recorded (generator_tree/plain_outputs.json) with a digest of what the plain generator read: while
those inputs are unchanged, the accelerated output is compared with the record.
"""

import os
import json
import shutil
import subprocess
import sys
import warnings

import pytest

import hangwatch

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIPCHECK = os.path.join(ROOT, 'scripts', 'sipcheck.py')
sys.path.insert(0, os.path.join(ROOT, 'scripts'))

import sipcheck  # noqa: E402
import sipfast  # noqa: E402

FULL = os.environ.get('VELM_SIPCHECK_FULL') == '1'
RECORD = os.path.join(ROOT, 'tests', 'runtime', 'generator_tree', 'plain_outputs.json')
STAND_IN = 'is compared with the recorded plain output'

# The accelerator's code paths that generating this project's bindings goes through. The
# others in sipfast.PATHS are kept for inputs that sip 6.7 never gives it here.
REACHED = {
    'index rebuilt', 'index caught up', 'index front insertion',
    'enum found', 'class found', 'external class passed over',
    'mapped type by name', 'mapped type by template', 'mapped type not found', 'typedef found',
    'pool name with own bytes', 'pool name sharing a tail',
    'scope enum checked', 'scope variable checked', 'scope class checked',
    'name new', 'name cached',
    'imported class pruned', 'imported class kept for the hierarchy',
    'virtual handler new', 'virtual handler shared', 'visible member hidden',
    'python outputs forked',
}


def _sipcheck(tree, *extra):
    # the generators of every binding run at once: their processor time together
    return hangwatch.run([sys.executable, SIPCHECK, '--tree', str(tree)] + list(extra),
                         capture_output=True, text=True, cpu=2400 * hangwatch.SCALE)


def _check(tree, paths, *extra):
    proc = _sipcheck(tree, '--paths', paths, *extra)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert 'identical' in proc.stdout
    with open(paths) as f:
        return {line.strip() for line in f if line.strip()}, proc.stdout


@pytest.fixture(scope='module')
def reduced(tmp_path_factory):
    """The small module in a copy of the project's sip settings, generated both ways and its
    plain output recorded: the tree and the paths of the accelerator it went through."""
    tree = tmp_path_factory.mktemp('tree')
    for name in ('pyproject.toml', 'project.py'):
        shutil.copy(os.path.join(ROOT, name), tree / name)
    (tree / 'core').mkdir()
    shutil.copy(os.path.join(ROOT, 'tests', 'runtime', 'generator_tree', '_core.sip'),
                tree / 'core' / '_core.sip')
    paths, _out = _check(tree, str(tree / 'paths.txt'), '--bindings', '_core',
                         '--record', str(tree / 'record.json'))
    return tree, paths


def test_reduced_tree_is_generated_alike_through_every_path(reduced):
    _tree, paths = reduced
    assert REACHED <= set(sipfast.PATHS)
    assert REACHED <= paths, sorted(REACHED - paths)


@pytest.mark.parametrize('change', [None, 'recorded file differs', 'file not recorded',
                                    'input changed', 'record of another binding'])
def test_recorded_plain_output_stands_in_only_for_the_same_inputs(reduced, tmp_path, change):
    # each case runs in a copy elsewhere: the record names neither the tree nor its own folder
    tree = tmp_path / 'elsewhere'
    shutil.copytree(reduced[0], tree)
    record = tree / 'record.json'
    kept = json.loads(record.read_text())
    assert set(kept) == {'_core'} and kept['_core']['files']
    part = sorted(f for f in kept['_core']['files'] if f.endswith('.cpp'))[0]
    if change == 'recorded file differs':
        kept['_core']['files'][part] = '0' * 64
    elif change == 'file not recorded':
        del kept['_core']['files'][part]
    elif change == 'input changed':
        with open(tree / 'core' / '_core.sip', 'a') as f:
            f.write('// one more line\n')
    elif change == 'record of another binding':
        kept = {'_server': kept['_core']}
    record.write_text(json.dumps(kept))
    proc = _sipcheck(tree, '--bindings', '_core', '--recorded', str(record))
    plain_ran = '_core took' in proc.stdout and ' s plain' in proc.stdout
    if change in ('recorded file differs', 'file not recorded'):
        # only the accelerated generator ran, and its output is not the record
        assert proc.returncode == 1, proc.stdout + proc.stderr
        assert os.path.join('_core', part) in proc.stdout.split('differ:')[1]
        assert STAND_IN in proc.stdout and not plain_ran
    else:
        assert proc.returncode == 0, proc.stdout + proc.stderr
        assert 'identical' in proc.stdout
        # the plain generator runs exactly when the record is not for these inputs
        assert (STAND_IN in proc.stdout) == (change is None), proc.stdout
        assert plain_ran == (change is not None), proc.stdout


# One case a binding, each in a CTest entry of its own (tests/CMakeLists.txt): each is one run of
# the plain generator, which cannot be split, beside the accelerated one.
@pytest.mark.skipif(not FULL, reason='the whole tree is compared in CI (VELM_SIPCHECK_FULL=1)')
@pytest.mark.parametrize('binding', sipcheck._bindings(ROOT))
def test_whole_tree_is_generated_alike(binding, tmp_path):
    paths, out = _check(ROOT, str(tmp_path / 'paths.txt'), '--bindings', binding,
                        '--recorded', RECORD)
    if STAND_IN not in out:
        # still compared, with the plain generator: the record only saves its run
        warnings.warn('the recorded plain output of %s is for other inputs; refresh it with '
                      'scripts/sipcheck.py --record %s' % (binding, os.path.relpath(RECORD, ROOT)))
    # a path that only the whole tree reaches would go unchecked by the quick comparison, which
    # goes through every path of REACHED
    assert paths <= REACHED, sorted(paths - REACHED)


CLASH = """%%Module(name=velm._core, call_super_init=True, keyword_arguments="All")
%%Import QtCore/QtCoremod.sip
class VlmClash
{
%%TypeHeaderCode
#include "vlmclash.h"
%%End
  public:
%s
};
"""


@pytest.mark.parametrize('members, refused', [
    ('    enum Kind { A };\n    enum Kind2 { Kind };', True),
    ('    int Value;\n    enum Kind { Value };', True),
    ('    enum Kind { Value };\n    int Value;', False),
    ('    static const int Limit;\n    int Limit;', False),
    ('    class Inner\n    {\n    };\n    enum Kind { Inner };', True),
    ('    class Inner\n    {\n    };\n    int Inner;', False),
    ('    int Inner;\n    class Inner\n    {\n    };', True),
    ('    class Inner\n    {\n    public:\n        int Inner2;\n    };\n    int Inner2;', False),
    ('    %Property(name=size, get=count)\n    int count() const;\n    int size() const;', True),
    # a class named (as a super-class) before it is defined, and only then given its scope
    ('    class User : VlmClash::Later\n    {\n    };\n    class Later\n    {\n    };\n'
     '    enum Kind { Later };', True),
])
def test_names_in_a_scope_are_checked_alike(tmp_path, members, refused):
    # the accelerated check of Python names in a scope refuses what the plain one refuses,
    # and only that
    for name in ('pyproject.toml', 'project.py'):
        shutil.copy(os.path.join(ROOT, name), tmp_path / name)
    (tmp_path / 'core').mkdir()
    (tmp_path / 'core' / '_core.sip').write_text(CLASH % members)
    outs = [str(tmp_path / 'plain'), str(tmp_path / 'fast')]
    procs = [subprocess.Popen(cmd + ['--no-compile', '--quiet', '--build-dir', out, '--enable', '_core'],
                              cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
             for cmd, out in zip((sipcheck._plain_command(), sipcheck._fast_command()), outs)]
    (plain, plain_code), (fast, fast_code) = [(hangwatch.communicate(p, what=what)[0], p.returncode)
                                              for p, what in zip(procs, ('plain', 'accelerated'))]
    assert (plain_code != 0) == refused, plain
    if refused:
        assert 'there is already' in plain
    assert (fast_code, fast) == (plain_code, plain)
    if not refused:
        assert sipcheck.compare_trees(outs[0], outs[1], outs[0], outs[1]) == []


@pytest.mark.parametrize('change', [None, 'byte', 'missing', 'extra', 'other directory'])
def test_comparison_finds_every_kind_of_difference(tmp_path, change):
    # each side's files name its own output directory, which is not a difference
    a, b = tmp_path / 'a', tmp_path / 'bb'

    def part(own, value):
        return b'#line 1 "%s/sub/part.cpp"\nint x = %d;\n' % (os.fsencode(str(own)), value)

    for d in (a, b):
        (d / 'sub').mkdir(parents=True)
        (d / 'sub' / 'part.cpp').write_bytes(part(d, 1))
        (d / 'sip.h').write_bytes(b'#define X\n')
    if change == 'byte':
        (b / 'sub' / 'part.cpp').write_bytes(part(b, 2))
    elif change == 'missing':
        (b / 'sip.h').unlink()
    elif change == 'extra':
        (b / 'sub' / 'other.cpp').write_bytes(b'\n')
    elif change == 'other directory':
        # naming the other side's directory where each names its own is a difference
        (b / 'sub' / 'part.cpp').write_bytes(part(a, 1))
    differ = sipcheck.compare_trees(str(a), str(b), str(a), str(b))
    assert len(differ) == (0 if change is None else 1), differ
    if change is None:
        # compared as they are, the files name different directories
        assert sipcheck.compare_trees(str(a), str(b)) == ['sub/part.cpp']
