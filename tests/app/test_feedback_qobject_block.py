"""The QObject members that every bound QObject class of the task and locator framework
carries: Python-defined signals and slots, the overridable QObject virtuals and the
re-exposed protected members."""

import pytest
from PyQt5.QtCore import QEvent, QTimerEvent, pyqtSignal, pyqtSlot

from velm._core import (VlmFeedback, VlmLocator, VlmLocatorAutomaticModel,
                        VlmLocatorFilter, VlmLocatorModel, VlmLocatorProxyModel,
                        VlmProxyProgressTask, VlmTask, VlmTaskManager, VlmVectorLayer,
                        VlmMapLayerStore, VlmMapLayerStyleManager, VlmMapLayerLegend,
                        VlmMapSettings, VlmMapRendererSequentialJob, VlmMapRendererParallelJob,
                        VlmMapRendererCustomPainterJob, VlmMapRendererCache, VlmMapRendererTask,
                        VlmPointLocator, VlmSnappingUtils, VlmLayerTree, VlmLayerTreeModel,
                        VlmLegendModel, VlmLayerTreeRegistryBridge, VlmProject, VlmMapLayerModel,
                        VlmMapLayerProxyModel, VlmSimpleLegendNode, VlmWmsLegendNode, VlmSymbolLegendNode,
                        VlmLegendSymbolItem, VlmDefaultVectorLayerLegend)
from taskutil import qapp  # noqa: F401


class PlainTask(VlmTask):
    def run(self):
        return True


class PlainFilter(VlmLocatorFilter):
    def clone(self):
        return PlainFilter()

    def name(self):
        return 'plain'

    def displayName(self):
        return 'Plain'

    def fetchResults(self, string, context, feedback):
        pass

    def triggerResult(self, result):
        pass


_keep = []


FACTORIES = {
    'VlmFeedback': (VlmFeedback, lambda cls: cls()),
    'VlmTask': (PlainTask, lambda cls: cls()),
    'VlmTaskManager': (VlmTaskManager, lambda cls: cls()),
    'VlmProxyProgressTask': (VlmProxyProgressTask, lambda cls: cls('p')),
    'VlmLocatorFilter': (PlainFilter, lambda cls: cls()),
    'VlmLocator': (VlmLocator, lambda cls: cls()),
    'VlmLocatorModel': (VlmLocatorModel, lambda cls: cls()),
    'VlmLocatorAutomaticModel': (VlmLocatorAutomaticModel, lambda cls: cls(_keep.append(VlmLocator()) or _keep[-1])),
    'VlmLocatorProxyModel': (VlmLocatorProxyModel, lambda cls: cls()),
    'VlmVectorLayer': (VlmVectorLayer, lambda cls: cls('none', 'l', 'memory')),
    'VlmMapLayerStore': (VlmMapLayerStore, lambda cls: cls()),
    'VlmMapLayerStyleManager': (VlmMapLayerStyleManager, lambda cls: cls(_keep.append(VlmVectorLayer('none', 'l', 'memory')) or _keep[-1])),
    'VlmMapLayerLegend': (VlmMapLayerLegend, lambda cls: cls()),
    'VlmMapRendererSequentialJob': (VlmMapRendererSequentialJob, lambda cls: cls(VlmMapSettings())),
    'VlmMapRendererParallelJob': (VlmMapRendererParallelJob, lambda cls: cls(VlmMapSettings())),
    'VlmMapRendererCustomPainterJob': (VlmMapRendererCustomPainterJob, lambda cls: cls(VlmMapSettings(), None)),
    'VlmMapRendererCache': (VlmMapRendererCache, lambda cls: cls()),
    'VlmMapRendererTask': (VlmMapRendererTask, lambda cls: cls(VlmMapSettings(), 'unused.png')),
    'VlmPointLocator': (VlmPointLocator, lambda cls: cls(_keep.append(VlmVectorLayer('Point', 'l', 'memory')) or _keep[-1])),
    'VlmSnappingUtils': (VlmSnappingUtils, lambda cls: cls()),
    'VlmLayerTreeModel': (VlmLayerTreeModel, lambda cls: cls(_keep.append(VlmLayerTree()) or _keep[-1])),
    'VlmLegendModel': (VlmLegendModel, lambda cls: cls(_keep.append(VlmLayerTree()) or _keep[-1])),
    'VlmLayerTreeRegistryBridge': (VlmLayerTreeRegistryBridge, lambda cls: cls(_keep.append(VlmLayerTree()) or _keep[-1], _keep.append(VlmProject()) or _keep[-1])),
    'VlmMapLayerModel': (VlmMapLayerModel, lambda cls: cls()),
    'VlmMapLayerProxyModel': (VlmMapLayerProxyModel, lambda cls: cls()),
    'VlmSimpleLegendNode': (VlmSimpleLegendNode, lambda cls: cls(None, 'label')),
    'VlmWmsLegendNode': (VlmWmsLegendNode, lambda cls: cls(None)),
    'VlmSymbolLegendNode': (VlmSymbolLegendNode, lambda cls: cls(None, VlmLegendSymbolItem())),
    'VlmDefaultVectorLayerLegend': (VlmDefaultVectorLayerLegend, lambda cls: cls(_keep.append(VlmVectorLayer('Point', 'l', 'memory')) or _keep[-1])),
}


@pytest.mark.parametrize('name', sorted(FACTORIES))
def test_qobject_block(qapp, name, excepthook):
    base, make = FACTORIES[name]

    class Sub(base):
        pinged = pyqtSignal(str)

        def __init__(self, *args):
            super().__init__(*args)
            self.seen = []

        @pyqtSlot(str)
        def onPing(self, text):
            self.seen.append(('slot', text, self.sender() is self))

        def timerEvent(self, e):
            self.seen.append('timer')
            super().timerEvent(e)

        def customEvent(self, e):
            self.seen.append('custom')

        def event(self, e):
            if e.type() == QEvent.Type(QEvent.User + 7):
                raise ValueError('refused')
            return super().event(e)

        def connectNotify(self, signal):
            self.seen.append(('connect', bytes(signal.methodSignature()).decode()))

    obj = make(Sub)
    # signals and slots defined in Python are known to the meta-object
    assert obj.metaObject().indexOfSignal('pinged(QString)') >= 0
    assert obj.metaObject().indexOfSlot('onPing(QString)') >= 0
    assert obj.inherits(name)
    obj.pinged.connect(obj.onPing)
    assert ('connect', 'pinged(QString)') in obj.seen
    obj.pinged.emit('hi')
    assert ('slot', 'hi', True) in obj.seen
    assert obj.receivers(obj.pinged) == 1
    with pytest.raises(TypeError):
        obj.receivers(42)
    assert obj.sender() is None
    assert obj.senderSignalIndex() == -1
    # the protected virtual, bound and through the class
    obj.timerEvent(QTimerEvent(1))
    assert obj.seen.count('timer') == 1
    base.timerEvent(obj, QTimerEvent(1))
    assert obj.seen.count('timer') == 1
    # the library's event dispatch reaches the Python reimplementations
    qapp.sendEvent(obj, QEvent(QEvent.Type(QEvent.User + 1)))
    assert 'custom' in obj.seen
    assert qapp.sendEvent(obj, QEvent(QEvent.Type(QEvent.User + 7))) is False
    assert excepthook and excepthook[-1][0] is ValueError
    with pytest.raises(TypeError):
        obj.isSignalConnected(None)
