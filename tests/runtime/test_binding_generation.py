"""The accelerated binding generator writes exactly what Debian's sip-build writes."""

import os
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'scripts'))

import sipcheck  # noqa: E402


def test_accelerated_generation_is_identical_to_sip_build():
    # The whole sip tree of the project, generated both ways.
    proc = subprocess.run([sys.executable, os.path.join(ROOT, 'scripts', 'sipcheck.py')],
                          capture_output=True, text=True, timeout=1700)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert 'identical' in proc.stdout


@pytest.mark.parametrize('change', ['byte', 'missing', 'extra'])
def test_comparison_finds_every_kind_of_difference(tmp_path, change):
    a, b = tmp_path / 'a', tmp_path / 'b'
    for d in (a, b):
        (d / 'sub').mkdir(parents=True)
        (d / 'sub' / 'part.cpp').write_bytes(b'int x = 1;\n')
        (d / 'sip.h').write_bytes(b'#define X\n')
    if change == 'byte':
        (b / 'sub' / 'part.cpp').write_bytes(b'int x = 2;\n')
    elif change == 'missing':
        (b / 'sip.h').unlink()
    else:
        (b / 'sub' / 'other.cpp').write_bytes(b'\n')
    assert sipcheck.compare_trees(str(a), str(a)) == []
    assert len(sipcheck.compare_trees(str(a), str(b))) == 1
