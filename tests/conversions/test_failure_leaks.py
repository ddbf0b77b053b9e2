"""Failed conversions free what they built: the memory lost under valgrind does not grow with
the number of failed conversions (what is lost at all is the interpreter's own at exit)."""

import os
import re
import shutil
import sys

import pytest

import hangwatch

SCRIPT = r'''
import sys
from velm._core import VlmConversionProbe as P, VlmConversionProbeValue as V
n = int(sys.argv[1])
def run():
    items = [V(1), V(2), 'x']
    cases = ((P.values, items), (P.valueVector, items), (P.stringSet, ['a', 1]),
             (P.valueMap, {'a': V(1), 'b': 2}), (P.int64Set, [1, 2 ** 70]),
             (P.rings, [[V(1)], [V(2), 3]]), (P.namedColors, [('a', 'b')]),
             (P.sources, {'a': [V(1)], 'b': [None]}), (P.idValueMap, {1: V(1), 'x': V(2)}))
    for _ in range(n):
        for f, a in cases:
            try:
                f(a)
            except (TypeError, OverflowError):
                pass
run()
'''


def lost_bytes(count):
    env = dict(os.environ, PYTHONMALLOC='malloc')
    result = hangwatch.run(
        ['valgrind', '--leak-check=full', '--show-leak-kinds=definite,indirect',
         sys.executable, '-c', SCRIPT, str(count)],
        env=env, capture_output=True, text=True, cpu=300)
    assert result.returncode == 0, result.stderr[-2000:]
    lost = 0
    for kind in ('definitely', 'indirectly'):
        m = re.search(kind + r' lost: ([\d,]+) bytes', result.stderr)
        if m:
            lost += int(m.group(1).replace(',', ''))
    return lost


@pytest.mark.skipif(shutil.which('valgrind') is None, reason='valgrind is not installed')
@pytest.mark.skipif('libasan' in os.environ.get('LD_PRELOAD', ''),
                    reason='valgrind cannot run a process that preloads AddressSanitizer')
def test_failed_conversions_do_not_leak():
    assert lost_bytes(200) == lost_bytes(10)
