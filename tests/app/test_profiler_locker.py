import threading
import time

import pytest
from PyQt5.QtCore import QReadWriteLock

from velm._core import VlmReadWriteLocker, VlmRuntimeProfiler

import hangwatch


def test_mode_values():
    assert (VlmReadWriteLocker.Read, VlmReadWriteLocker.Write, VlmReadWriteLocker.Unlocked) == (0, 1, 2)


def test_locker_modes():
    lock = QReadWriteLock()
    locker = VlmReadWriteLocker(lock, VlmReadWriteLocker.Unlocked)
    assert lock.tryLockForWrite()
    lock.unlock()
    locker.changeMode(VlmReadWriteLocker.Write)
    assert not lock.tryLockForRead()
    locker.changeMode(VlmReadWriteLocker.Read)
    assert lock.tryLockForRead()
    lock.unlock()
    assert not lock.tryLockForWrite()
    locker.unlock()
    assert lock.tryLockForWrite()
    lock.unlock()
    locker.changeMode(mode=VlmReadWriteLocker.Write)
    del locker
    assert lock.tryLockForWrite()
    lock.unlock()


def test_locker_refuses_none():
    with pytest.raises(TypeError):
        VlmReadWriteLocker(None, VlmReadWriteLocker.Read)


def test_locker_keeps_lock_alive_and_copy_releases_once():
    lock = QReadWriteLock()
    locker = VlmReadWriteLocker(lock, VlmReadWriteLocker.Write)
    copy = VlmReadWriteLocker(locker)
    del lock
    del locker
    import gc
    gc.collect()
    del copy  # releases the single acquisition once; a double unlock would warn or abort


def test_waiting_locker_does_not_block_python():
    lock = QReadWriteLock()
    writer = VlmReadWriteLocker(lock, VlmReadWriteLocker.Write)
    acquired = threading.Event()
    entering = threading.Event()

    def other():
        entering.set()
        locker = VlmReadWriteLocker(lock, VlmReadWriteLocker.Write)
        acquired.set()
        del locker

    t = threading.Thread(target=other)
    t.start()
    assert hangwatch.wait_event(entering)
    # The other thread goes on to wait inside the constructor while this one keeps running
    # Python: the interpreter switches threads many times during the loop, and a constructor
    # that kept the interpreter lock while it waits would stop this thread for good.
    counter = 0
    while counter < 2000000:
        counter += 1
    assert not acquired.is_set()
    writer.unlock()
    hangwatch.join(t)
    assert acquired.is_set()


def test_profiler_records_and_copies():
    p = VlmRuntimeProfiler()
    p.beginGroup(name='g')
    p.start(name='x')
    time.sleep(0.02)
    p.end()
    p.endGroup()
    p.start('y')
    p.end()
    total = p.totalTime()
    assert total >= 0.015
    copy = VlmRuntimeProfiler(p)
    copy.clear()
    assert copy.totalTime() == 0
    assert p.totalTime() == total
    p.clear()
    assert p.totalTime() == 0
    with pytest.raises(TypeError):
        p.start()
