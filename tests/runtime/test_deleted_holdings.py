"""A manager or registry forgets what is deleted behind its back.

A print layout or report stored in a project's layout manager, an annotation in its annotation
manager, a map layer in its layer store (and layer tree), a processing provider in a registry and an authentication method in the
authentication manager are deleted by the user (``deleteLater()`` and the event loop, or
``sip.delete``): the holder no longer lists the object, announces the removal as a removal
does, and neither reading the holder afterwards nor the end of the process (the project's
destructor) touches the freed object. Each idiom runs in a child with freed memory filled
(MALLOC_PERTURB_, glibc's cache of small freed blocks off); a crash at exit is a crash.
"""

import textwrap

import pytest

from test_handed_out_objects import PERTURBED, PYTHON, UNDER_ASAN
import hangwatch

PRELUDE = """
import gc, os, sys
from PyQt5 import sip
from PyQt5.QtCore import QEventLoop
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from velm._core import *

def deleted_later(obj):
    # waits for the deferred deletion itself, not for some time
    loop = QEventLoop()
    obj.destroyed.connect(loop.quit)
    obj.deleteLater()
    loop.exec_()

def layout(project, name):
    result = VlmPrintLayout(project)
    result.initializeDefaults()
    result.setName(name)
    return result

def watch(signals):
    seen = []
    for signal in signals:
        signal.connect(lambda *args, s=signal: seen.append(args))
    return seen
"""

LAYOUTS = """
p = VlmProject()
m = p.layoutManager()
seen = []
m.layoutAboutToBeRemoved.connect(lambda n: seen.append(("about", n)))
m.layoutRemoved.connect(lambda n: seen.append(("removed", n)))
kept = layout(p, "kept")
gone = layout(p, "first name")
m.addLayout(kept); m.addLayout(gone)
gone.setName("gone")
"""

IDIOMS = {
    "layout deleted later": (
        LAYOUTS + 'deleted_later(gone); del gone; gc.collect()\n'
        'print([l.name() for l in m.layouts()], [l.name() for l in m.printLayouts()],'
        ' m.layoutByName("gone"), seen)',
        "['kept'] ['kept'] None [('about', 'gone'), ('removed', 'gone')]"),
    "layout deleted by sip, project written and ended": (
        LAYOUTS + 'sip.delete(gone); del gone; gc.collect()\n'
        'assert p.write(os.path.abspath("p.vlm"))\n'
        'print([l.name() for l in m.layouts()], m.generateUniqueTitle(), seen,'
        ' open("p.vlm").read().count("<Layout "))',
        "['kept'] Layout 1 [('about', 'gone'), ('removed', 'gone')] 1"),
    "layout deleted by sip, then the manager cleared": (
        LAYOUTS + 'sip.delete(gone); m.clear(); print(m.layouts(), len(seen))', "[] 4"),
    "layout deleted by sip, its project deleted": (
        LAYOUTS + 'sip.delete(gone); del gone, kept, m; sip.delete(p); gc.collect(); print("ended")',
        "ended"),
    "report deleted by sip": (
        'p = VlmProject(); m = p.layoutManager(); r = VlmReport(p); r.setName("r")\n'
        'seen = watch([m.layoutRemoved]); m.addLayout(r); sip.delete(r); gc.collect()\n'
        'print(m.layouts(), m.layoutByName("r"), seen)', "[] None [('r',)]"),
    "annotation deleted later": (
        'p = VlmProject(); am = p.annotationManager(); seen = watch([am.annotationRemoved])\n'
        'a = VlmTextAnnotation(); b = VlmTextAnnotation(); am.addAnnotation(a); am.addAnnotation(b)\n'
        'deleted_later(a); del a; gc.collect()\n'
        'print(len(am.annotations()), am.annotations()[0] is b, seen, len(am.cloneAnnotations()))',
        "1 True [()] 1"),
    "annotation deleted by sip, project ended": (
        'p = VlmProject(); am = p.annotationManager(); a = VlmTextAnnotation(); am.addAnnotation(a)\n'
        'sip.delete(a); gc.collect(); assert p.write(os.path.abspath("p.vlm"))\n'
        'print(am.annotations(), open("p.vlm").read().count("TextAnnotationItem"))', "[] 0"),
    "map layer deleted by sip leaves the layer tree": (
        'p = VlmProject(); kept = VlmVectorLayer("Point?crs=EPSG:4326", "kept", "memory")\n'
        'gone = VlmVectorLayer("Point?crs=EPSG:4326", "gone", "memory"); p.addMapLayers([kept, gone])\n'
        'sip.delete(gone); del gone; gc.collect(); assert p.write(os.path.abspath("p.vlm"))\n'
        'print([l.name() for l in p.mapLayers().values()],'
        ' [n.name() for n in p.layerTreeRoot().children()], "gone" in open("p.vlm").read())',
        "['kept'] ['kept'] False"),
    "processing provider deleted by sip": (
        'class Provider(VlmProcessingProvider):\n'
        '    def id(self): return "gone"\n'
        '    def name(self): return "gone"\n'
        '    def loadAlgorithms(self): pass\n'
        'reg = VlmProcessingRegistry(); seen = watch([reg.providerRemoved])\n'
        'prov = Provider(); assert reg.addProvider(prov); sip.delete(prov); del prov; gc.collect()\n'
        'print(reg.providers(), reg.providerById("gone"), reg.algorithms(), seen)',
        "[] None [] [('gone',)]"),
    "authentication method deleted by sip": (
        'class Method(VlmAuthMethod):\n'
        '    def key(self): return "PyGone"\n'
        '    def description(self): return "gone"\n'
        '    def displayDescription(self): return "gone"\n'
        '    def clearCachedConfig(self, authcfg): pass\n'
        '    def updateMethodConfig(self, mconfig): pass\n'
        'am = VlmAuthManager(); method = Method(); assert am.registerAuthMethod(method)\n'
        'sip.delete(method); del method; gc.collect()\n'
        'print(am.authMethod("PyGone"), "PyGone" in am.authMethodsKeys()); del am; gc.collect()',
        "None False"),
}


@pytest.mark.parametrize("name", sorted(IDIOMS))
def test_deleted_object_is_forgotten(name, tmp_path):
    code, expected = IDIOMS[name]
    child = hangwatch.run([PYTHON, "-c", PRELUDE + textwrap.dedent(code)], cwd=tmp_path,
                          capture_output=True, text=True, env=PERTURBED,
                          cpu=600 if UNDER_ASAN else 120)
    assert child.returncode == 0, (child.returncode, child.stderr[-2000:])
    assert child.stdout.strip().splitlines()[-1] == expected
