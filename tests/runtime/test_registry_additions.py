"""A Python object given to a registry keeps its Python half, however briefly the registry's own
Python object lives.

Each registry and manager that takes ownership of what it is given is fetched, given a Python
subclass instance and dropped in one line (the registry wrapper is a temporary), the garbage
is collected, and then the library reaches the object: the override answers, or the object the
registry hands back is still the Python instance with its attributes. Each case runs in a child
with freed memory filled, since a lost Python half can end in a crash (a pure virtual reached
without its override) as well as in a wrong answer.
"""

import textwrap

import pytest

from test_handed_out_objects import PERTURBED, PYTHON, UNDER_ASAN
import hangwatch

PRELUDE = """
import gc, os, sys
from PyQt5.QtCore import QUrl
from PyQt5.QtGui import QColor
from PyQt5.QtNetwork import QNetworkProxy, QNetworkProxyFactory, QNetworkProxyQuery
from PyQt5.QtXml import QDomDocument
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from velm._core import *
calls = []
"""

# name: (classes, the one-line addition, what reaches the object afterwards, expected last line)
CASES = {
    "colour scheme": (
        'class Scheme(VlmColorScheme):\n'
        '    def schemeName(self): return "py-scheme"\n'
        '    def fetchColors(self, context="", baseColor=QColor()): return [(QColor(1, 2, 3), "c")]\n'
        '    def clone(self): return Scheme()\n',
        'VlmApplication.colorSchemeRegistry().addColorScheme(Scheme())',
        'reg = VlmApplication.colorSchemeRegistry()\n'
        'found = [s for s in reg.schemes() if s.schemeName() == "py-scheme"]\n'
        'reg.setRandomStyleColorScheme(found[0])\n'
        'print(len(found), reg.fetchRandomStyleColor().name())',
        "1 #010203"),
    "data item provider": (
        'class Items(VlmDataItemProvider):\n'
        '    def name(self): return "py-items"\n'
        '    def capabilities(self): return VlmDataProvider.File\n'
        '    def createDataItem(self, path, parentItem):\n'
        '        return VlmErrorItem(None, "made in Python", path) if path.endswith(".xyz") else None\n',
        'VlmApplication.dataItemProviderRegistry().addProvider(Items())',
        'open("a.xyz", "w").close()\n'
        'names = [p.name() for p in VlmApplication.dataItemProviderRegistry().providers()]\n'
        'item = VlmDirectoryItem(None, "d", os.getcwd())\n'
        'print("py-items" in names, sorted(c.name() for c in item.createChildren()))',
        "True ['made in Python']"),
    "plugin layer type": (
        'class LayerType(VlmPluginLayerType):\n'
        '    def createLayer(self, uri=""):\n'
        '        calls.append(uri)\n'
        '        return None\n',
        'VlmApplication.pluginLayerRegistry().addPluginLayerType(LayerType("pytype"))',
        'VlmApplication.pluginLayerRegistry().createLayer("pytype", "u"); print(calls)',
        "['u']"),
    "symbol layer type": (
        'class Meta(VlmSymbolLayerAbstractMetadata):\n'
        '    def __init__(self): super().__init__("PyMarks", "Py marks", VlmSymbol.Marker)\n'
        '    def createSymbolLayer(self, props):\n'
        '        layer = VlmSimpleMarkerSymbolLayer(); layer.setColor(QColor(4, 5, 6)); return layer\n',
        'VlmApplication.symbolLayerRegistry().addSymbolLayerType(Meta())',
        'layer = VlmApplication.symbolLayerRegistry().createSymbolLayer("PyMarks", {})\n'
        'print(layer.layerType(), layer.color().name())',
        "SimpleMarker #040506"),
    "project storage": (
        'class Storage(VlmProjectStorage):\n'
        '    def type(self): return "pystore"\n'
        '    def listProjects(self, uri): return ["one", "two"]\n'
        '    def readProject(self, uri, device, context): return False\n'
        '    def writeProject(self, uri, device, context): return False\n'
        '    def removeProject(self, uri): return False\n',
        'VlmApplication.projectStorageRegistry().registerProjectStorage(Storage())',
        's = VlmApplication.projectStorageRegistry().projectStorageFromType("pystore")\n'
        'print(type(s).__name__, s.listProjects("pystore:"))',
        "Storage ['one', 'two']"),
    "3D renderer type": (
        'class Meta3D(Vlm3DRendererAbstractMetadata):\n'
        '    def __init__(self): super().__init__("py3d"); self.tag = "kept"\n'
        '    def createRenderer(self, elem, context): return None\n',
        'VlmApplication.renderer3DRegistry().addRenderer(Meta3D())',
        'm = VlmApplication.renderer3DRegistry().rendererMetadata("py3d")\n'
        'print(type(m).__name__, getattr(m, "tag", None))',
        "Meta3D kept"),
    "authentication method": (
        'class Method(VlmAuthMethod):\n'
        '    def key(self): return "PyKept"\n'
        '    def description(self): return "kept"\n'
        '    def displayDescription(self): return "Kept in Python"\n'
        '    def clearCachedConfig(self, authcfg): pass\n'
        '    def updateMethodConfig(self, mconfig): pass\n'
        'VlmApplication.initVelm()\n',
        'VlmApplication.authManager().registerAuthMethod(Method())',
        'print(VlmApplication.authManager().authMethod("PyKept").displayDescription())',
        "Kept in Python"),
    "proxy factory": (
        'class Proxies(QNetworkProxyFactory):\n'
        '    def queryProxy(self, query=QNetworkProxyQuery()):\n'
        '        return [QNetworkProxy(QNetworkProxy.HttpProxy, "proxy.example", 3128)]\n',
        'VlmNetworkAccessManager.instance().insertProxyFactory(Proxies())',
        'f = VlmNetworkAccessManager.instance().proxyFactories()[0]\n'
        'print(type(f).__name__, f.queryProxy(QNetworkProxyQuery(QUrl("http://a.example/")))[0].hostName())',
        "Proxies proxy.example"),
    "layout of the project's layout manager": (
        'class Layout(VlmPrintLayout):\n'
        '    def __init__(self, project):\n'
        '        super().__init__(project); self.setName("py layout"); self.tag = "kept"\n',
        'VlmProject.instance().layoutManager().addLayout(Layout(VlmProject.instance()))',
        'l = VlmProject.instance().layoutManager().layoutByName("py layout")\n'
        'print(type(l).__name__, getattr(l, "tag", None))',
        "Layout kept"),
    "annotation of the project's annotation manager": (
        'class Note(VlmAnnotation):\n'
        '    def clone(self): return Note()\n'
        '    def writeXml(self, elem, doc, context): elem.appendChild(doc.createElement("PyNote"))\n'
        '    def readXml(self, elem, context): pass\n'
        '    def renderAnnotation(self, context, size): pass\n',
        'VlmProject.instance().annotationManager().addAnnotation(Note())',
        'doc = QDomDocument()\n'
        'e = VlmProject.instance().annotationManager().writeXml(doc, VlmReadWriteContext())\n'
        'print(e.firstChildElement().tagName())',
        "PyNote"),
    "plugin layer of the project": (
        'class Dots(VlmPluginLayer):\n'
        '    def __init__(self): super().__init__("dots", "py dots"); self.setValid(True); self.tag = "kept"\n'
        '    def clone(self): return Dots()\n'
        '    def createMapRenderer(self, context): return None\n',
        'VlmProject.instance().addMapLayer(Dots())',
        'l = VlmProject.instance().mapLayersByName("py dots")[0]\n'
        'print(type(l).__name__, getattr(l, "tag", None))',
        "Dots kept"),
    "plugin layer of the project's layer store": (
        'class Dots(VlmPluginLayer):\n'
        '    def __init__(self): super().__init__("dots", "stored dots"); self.setValid(True); self.tag = "kept"\n'
        '    def clone(self): return Dots()\n'
        '    def createMapRenderer(self, context): return None\n',
        'VlmProject.instance().layerStore().addMapLayer(Dots())',
        'l = VlmProject.instance().layerStore().mapLayersByName("stored dots")[0]\n'
        'print(type(l).__name__, getattr(l, "tag", None))',
        "Dots kept"),
    "server request filter": (
        'from velm import _server\n'
        'class Tag(_server.VlmServerFilter):\n'
        '    def __init__(self, iface): super().__init__(iface); self.tag = "kept"\n'
        'server = _server.VlmServer(); server.initPython()\n',
        'server.serverInterface().registerFilter(Tag(server.serverInterface()), 3)',
        'f = server.serverInterface().filters()[3][0]\n'
        'print(type(f).__name__, getattr(f, "tag", None))',
        "Tag kept"),
    # these held before: the same pattern
    "field formatter": (
        'class Shouting(VlmFieldFormatter):\n'
        '    def id(self): return "PyShouting"\n'
        '    def representValue(self, layer, fieldIndex, config, cache, value): return str(value).upper()\n',
        'VlmApplication.fieldFormatterRegistry().addFieldFormatter(Shouting())',
        'f = VlmApplication.fieldFormatterRegistry().fieldFormatter("PyShouting")\n'
        'print(f.representValue(None, 0, {}, None, "quiet"))',
        "QUIET"),
    "processing provider": (
        'class Provider(VlmProcessingProvider):\n'
        '    def id(self): return "pyprov"\n'
        '    def name(self): return "Python provider"\n'
        '    def loadAlgorithms(self): pass\n',
        'VlmApplication.processingRegistry().addProvider(Provider())',
        'print(VlmApplication.processingRegistry().providerById("pyprov").name())',
        "Python provider"),
    "renderer type": (
        'class RendererType(VlmRendererAbstractMetadata):\n'
        '    def __init__(self): super().__init__("pyRendererType", "Python renderer")\n'
        '    def createRenderer(self, elem, context):\n'
        '        calls.append(elem.tagName()); return None\n',
        'VlmApplication.rendererRegistry().addRenderer(RendererType())',
        'doc = QDomDocument(); e = doc.createElement("renderer-v2"); e.setAttribute("type", "pyRendererType")\n'
        'VlmFeatureRenderer.load(e, VlmReadWriteContext()); print(calls)',
        "['renderer-v2']"),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_registry_keeps_python_half(name, tmp_path):
    classes, add, reach, expected = CASES[name]
    code = PRELUDE + classes + add + "\ngc.collect()\n" + reach + "\n"
    child = hangwatch.run([PYTHON, "-c", code], cwd=tmp_path, capture_output=True, text=True,
                          env=dict(PERTURBED, HOME=str(tmp_path)),
                          cpu=600 if UNDER_ASAN else 120)
    assert child.returncode == 0, (child.returncode, child.stderr[-2000:])
    assert child.stdout.strip().splitlines()[-1] == expected


# A registry given an object that it holds already keeps it, registered and alive: it is not
# deleted as a refused duplicate (nor taken over a second time) while it is still registered.
TWICE = {
    "symbol layer type": (
        CASES["symbol layer type"][0] +
        'reg = VlmSymbolLayerRegistry(); m = Meta(); reg.addSymbolLayerType(m)\n'
        'print(reg.addSymbolLayerType(m), reg.createSymbolLayer("PyMarks", {}).layerType())',
        "False SimpleMarker"),
    "authentication method": (
        CASES["authentication method"][0] +
        'am = VlmAuthManager(); m = Method(); am.registerAuthMethod(m)\n'
        'print(am.registerAuthMethod(m), am.authMethod("PyKept").displayDescription())',
        "False Kept in Python"),
}


@pytest.mark.parametrize("name", sorted(TWICE))
def test_object_given_twice_stays_registered(name, tmp_path):
    code, expected = TWICE[name]
    child = hangwatch.run([PYTHON, "-c", PRELUDE + code + "\ngc.collect()\n"], cwd=tmp_path,
                          capture_output=True, text=True, env=dict(PERTURBED, HOME=str(tmp_path)),
                          cpu=600 if UNDER_ASAN else 120)
    assert child.returncode == 0, (child.returncode, child.stderr[-2000:])
    assert child.stdout.strip().splitlines()[-1] == expected
