"""The geometry validator thread: results through errorFound, direct runs, the static
validation, and stopping or dropping a running validator."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QCoreApplication, QEventLoop, QThread

from velm._core import VlmGeometry, VlmGeometryValidator, VlmPointXY

import hangwatch

BOWTIE = VlmGeometry.fromWkt('Polygon ((0 0, 10 10, 10 0, 0 10, 0 0))')


@pytest.fixture(scope='module')
def app():
    return QCoreApplication.instance() or QCoreApplication([])


def big_invalid():
    pts = ', '.join('%d %d' % (i, (i * 7919) % 500) for i in range(400))
    return VlmGeometry.fromWkt('LineString (%s)' % pts)


def test_run_in_calling_thread_emits_errors(app):
    v = VlmGeometryValidator(BOWTIE)
    assert isinstance(v, QThread)
    seen = []
    v.errorFound.connect(lambda e: seen.append(e))
    v.run()
    assert seen and isinstance(seen[0], VlmGeometry.Error) and seen[0].hasWhere()
    # The slot received a copy that outlives the run and the validator.
    assert sip.ispyowned(seen[0])
    text = seen[0].what()
    del v
    gc.collect()
    assert seen[0].what() == text and text


def test_thread_delivers_errors_to_the_main_thread(app):
    v = VlmGeometryValidator(geometry=BOWTIE, errors=[VlmGeometry.Error('x')], method=VlmGeometry.ValidatorGeos)
    seen = []
    v.errorFound.connect(lambda e: seen.append(e.what()))
    loop = QEventLoop()
    v.finished.connect(loop.quit)
    v.start()
    hangwatch.exec_loop(loop)
    assert hangwatch.wait_until(lambda: v.wait(100))
    QCoreApplication.processEvents()
    assert len(seen) == 1


def test_static_validation_and_bad_arguments(app):
    errors = VlmGeometryValidator.validateGeometry(BOWTIE, VlmGeometry.ValidatorGeos)
    assert len(errors) == 1 and isinstance(errors[0], VlmGeometry.Error)
    assert VlmGeometryValidator.validateGeometry(geometry=VlmGeometry.fromWkt('Point (1 1)')) == []
    with pytest.raises(TypeError):
        VlmGeometryValidator(None)
    with pytest.raises(TypeError):
        VlmGeometryValidator(BOWTIE, [5])
    v = VlmGeometryValidator(BOWTIE, None)
    v.addError(VlmGeometry.Error('y', VlmPointXY(1, 1)))


def test_stop_and_drop_while_running(app):
    for _ in range(5):
        v = VlmGeometryValidator(big_invalid())
        v.start()
        v.stop()
        assert hangwatch.wait_until(lambda v=v: v.wait(100))
    for _ in range(5):
        v = VlmGeometryValidator(big_invalid())
        v.start()
        del v
        gc.collect()
