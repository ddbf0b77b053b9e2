"""Layers made, used and dropped inside tasks' run() on the task manager's workers: the
wrappers of the objects each task makes stay its own (a provider wrapped on a worker at the
address of one deleted there before is not detached later by the main thread), nothing
crashes on any thread, plain and with freed memory filled."""

import os
import sys

import pytest

import hangwatch

SCRIPT = r'''
import sys
from PyQt5.QtCore import QCoreApplication
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmTask, VlmTaskManager, VlmVectorLayer

app = QCoreApplication(sys.argv)
failures = []


class MakesALayer(VlmTask):
    def run(self):
        try:
            for _ in range(4):
                layer = VlmVectorLayer('Point?crs=EPSG:4326&field=n:integer', 'made here', 'memory')
                provider = layer.dataProvider()
                feature = VlmFeature(layer.fields())
                feature.setAttributes([1])
                feature.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(1, 2)))
                ok, _ = provider.addFeatures([feature])
                if not ok or provider.featureCount() != 1 or layer.featureCount() != 1:
                    failures.append('wrong count')
                del provider, feature, layer
        except Exception as e:  # a detached wrapper raises RuntimeError
            failures.append(repr(e))
            return False
        return True


manager = VlmTaskManager()
done = []
manager.taskAboutToBeDeleted.connect(done.append)
ids = [manager.addTask(MakesALayer('task %d' % n)) for n in range(TASKS)]
while len(done) < len(ids):
    app.processEvents()
print('failures', len(failures), failures[:3])
sys.exit(1 if failures else 0)
'''


@pytest.mark.parametrize('filled', [False, True], ids=['plain', 'freed-memory-filled'])
def test_layers_made_and_dropped_in_tasks(filled):
    env = dict(os.environ)
    if filled:
        env.update(MALLOC_PERTURB_='165', GLIBC_TUNABLES='glibc.malloc.tcache_count=0')
    for run in range(12):
        proc = hangwatch.run([sys.executable, '-c', SCRIPT.replace('TASKS', '50')], capture_output=True,
                             text=True, cpu=120 * hangwatch.SCALE, env=env)
        assert proc.returncode == 0, 'run %d: %s%s' % (run, proc.stdout[-2000:], proc.stderr[-2000:])
        assert 'failures 0' in proc.stdout
