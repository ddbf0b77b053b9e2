"""Qt's model tester only checks a model while it is alive: PyQt5 deletes a tester that nothing
references as soon as it is made, and such a tester sees none of the changes that follow.
Here a layer model that stops counting its rows at two is run once with a kept tester (the
process aborts at the first wrong count) and once with a dropped one (nothing notices), and
every tester of the suite is checked to be kept by its test."""

import ast
import os
import pathlib
import sys

import pytest

import hangwatch

TESTS = pathlib.Path(__file__).resolve().parent.parent

BROKEN = """
from PyQt5.QtCore import QModelIndex
from PyQt5.QtTest import QAbstractItemModelTester
from velm._core import VlmMapLayerModel, VlmProject, VlmVectorLayer

class StopsAtTwo(VlmMapLayerModel):
    def rowCount(self, parent=QModelIndex()):
        return min(2, VlmMapLayerModel.rowCount(self, parent))

model = StopsAtTwo()
{make_tester}
VlmProject.instance().addMapLayers([VlmVectorLayer('Point?crs=epsg:4326', 'p%d' % i, 'memory') for i in range(3)])
print('rows', model.rowCount(), len(VlmProject.instance().mapLayers()))
VlmProject.instance().removeAllMapLayers()
"""


@pytest.mark.parametrize('make_tester, aborts', [
    ('tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)', True),
    ('QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)', False),
])
def test_only_a_kept_tester_catches_a_wrong_row_count(make_tester, aborts):
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
    done = hangwatch.run([sys.executable, '-c', BROKEN.format(make_tester=make_tester)], env=env,
                         capture_output=True, text=True, cpu=300)
    if aborts:
        assert done.returncode != 0 and 'rows' not in done.stdout
        assert 'FAIL!' in done.stderr and 'c.oldSize + (end - start + 1)' in done.stderr, done.stderr
    else:
        # the same wrong count goes unnoticed: the model shows 2 of the project's 3 layers
        assert done.returncode == 0, done.stderr
        assert done.stdout.split() == ['rows', '2', '3']


def bare_testers(path):
    """Lines of the file where a model tester is made and dropped in the same statement."""
    tree = ast.parse(path.read_text(), str(path))
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Expr) and isinstance(node.value, ast.Call):
            func = node.value.func
            name = func.attr if isinstance(func, ast.Attribute) else getattr(func, 'id', None)
            if name == 'QAbstractItemModelTester':
                found.append(node.lineno)
    return found


def test_every_tester_of_the_suite_is_kept():
    dropped = {str(p.relative_to(TESTS)): lines for p in sorted(TESTS.rglob('*.py'))
               if (lines := bare_testers(p))}
    assert dropped == {}
