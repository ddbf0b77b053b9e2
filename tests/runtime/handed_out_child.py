"""Child process of the sweep of handed-out objects (test_handed_out_objects.py).

    handed_out_child.py --list                  prints "CLASS <name>" for every bound class
    handed_out_child.py START CLASS...           sweeps the classes, from step START on

For every class and every instance method of the module that it has (its own and inherited)
whose signature returns an object, one step makes a temporary receiver, calls the method,
lets the receiver go, collects garbage and uses the result. A result that Python does not own
is one that its receiver hands out and keeps owning: using it must give a value or raise
RuntimeError (detached), never read freed memory. Receivers that are QObjects are swept a
second time with the receiver deleted (sip.delete) instead of let go, as the library deletes
a layer removed from its project. Each step is announced ("STEP <n> <label>") before it is
made, and its outcome printed after it ("OUT <n> <outcome>"), so that the parent can name the
step that brought a child down and start the next child after it. Run it by hand to reproduce:

    PYTHONPATH=<build>/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 tests/runtime/handed_out_child.py 0 VlmVectorLayer
"""

import faulthandler
import warnings
import gc
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fuzz"))

import fuzz_walker  # noqa: E402
from fuzz_exclusions import is_excluded  # noqa: E402

MODULE = "velm._core"
REALDATA = os.path.join(os.path.dirname(HERE), "realdata", "data")

# Calls that a temporary receiver must not make: they block, run an event loop, wait for the
# network or a process, or end the process (beyond what the fuzz exclusions list).
BLOCKING = re.compile(r"^(exec_?|run\w*|start\w*|wait\w*|blocking\w*|processEvents|fetch\w*|"
                      r"download\w*|request\w*|quit|exit|abort|fatal|sendRequest|connect\w*)$")
# Members of a result that read it without changing it: the use after the holder went.
READERS = re.compile(r"^(type|layerType|name|id|count|size|isEmpty|isValid|isNull|color|opacity|"
                     r"width|height|flags|properties|symbolType|enabled|isEnabled|extent|dump|"
                     r"text|title|description|objectName|rowCount|length|x|y|wkbType|"
                     r"numGeometries|key|value|identifier|layerId|uuid|scopeName|variableNames)$")
READER_PREFIX = re.compile(r"^(is|has|num|count|type|name)")
CONTAINER = re.compile(r"^(?:typing\.)?(?:List|Set|Dict|Iterable|Sequence)\[(.*)\]$")


def elements(result):
    if isinstance(result, dict):
        return list(result.values())
    if isinstance(result, (list, tuple, set, frozenset)):
        return list(result)
    return [result]


def raster_path():
    from osgeo import gdal
    path = os.path.abspath("handed_out.tif")
    if not os.path.exists(path):
        ds = gdal.GetDriverByName("GTiff").Create(path, 8, 6, 1, gdal.GDT_Float32)
        ds.SetGeoTransform((500000, 10, 0, 4000000, 0, -10))
        ds.GetRasterBand(1).Fill(3.0)
        ds = None
    return path


def recipes(m):
    """Receivers that a plain constructor does not make useful: layers over real files,
    symbols with their layers."""
    countries = os.path.join(REALDATA, "countries-110m.json")

    def fill():
        return m.VlmFillSymbol.createSimple({})

    def vector_layer():
        layer = m.VlmVectorLayer(countries, "nc", "ogr")
        layer.setLabeling(m.VlmVectorLayerSimpleLabeling(m.VlmPalLayerSettings()))
        diagrams = m.VlmSingleCategoryDiagramRenderer()
        diagrams.setDiagram(m.VlmPieDiagram())
        layer.setDiagramRenderer(diagrams)
        return layer

    def project():
        p = m.VlmProject()
        p.addMapLayer(vector_layer())
        return p

    return {
        "VlmVectorLayer": vector_layer,
        "VlmProject": project,
        "VlmCategorizedSymbolRenderer": lambda: m.VlmCategorizedSymbolRenderer(
            "name", [m.VlmRendererCategory("a", fill(), "a")]),
        "VlmGraduatedSymbolRenderer": lambda: m.VlmGraduatedSymbolRenderer(
            "pop", [m.VlmRendererRange(0, 1, fill(), "r")]),
        "VlmVectorLayerSimpleLabeling": lambda: m.VlmVectorLayerSimpleLabeling(
            m.VlmPalLayerSettings()),
        "VlmRasterLayer": lambda: m.VlmRasterLayer(raster_path(), "lc", "gdal"),
        "VlmFillSymbol": lambda: m.VlmFillSymbol.createSimple({}),
        "VlmLineSymbol": lambda: m.VlmLineSymbol.createSimple({}),
        "VlmMarkerSymbol": lambda: m.VlmMarkerSymbol.createSimple({}),
    }


class Sweep:
    # QObject receivers are swept a second time, deleted instead of let go
    delete_qobjects = True

    def __init__(self, start):
        self.fuzzer = fuzz_walker.Fuzzer(MODULE, fuzz_walker.Recorder(open(os.devnull, "w")))
        self.module = self.fuzzer.module
        from PyQt5 import sip
        from PyQt5.QtCore import QObject
        self.sip, self.QObject = sip, QObject
        self.recipes = recipes(self.module)
        self.start = start
        self.step = 0

    def classes(self):
        return [(n, c) for n, c in self.fuzzer.classes
                if not issubclass(c, BaseException) and not self.fuzzer.is_application(c)]

    def receiver(self, name, cls):
        recipe = self.recipes.get(name)
        return recipe() if recipe else self.fuzzer.construct(cls)

    def bound_methods(self, cls):
        """(name, method) of the instance methods of the module that cls has (its own and
        inherited) and that a sweep may call."""
        found = []
        for name in sorted(dir(cls)):
            if name.startswith("_") or BLOCKING.match(name):
                continue
            owner = next((k for k in cls.__mro__ if name in k.__dict__), None)
            if owner is None or not self.fuzzer.is_ours(owner):
                continue
            if is_excluded(MODULE, "%s.%s" % (owner.__qualname__, name), cls):
                continue
            if type(owner.__dict__[name]).__name__ != "methoddescriptor":
                continue
            found.append((name, getattr(owner, name)))
        return found

    def methods(self, cls):
        """(name, arguments) of the instance methods of the module that return an object."""
        found = []
        for name, fn in self.bound_methods(cls):
            for line in (fn.__doc__ or "").splitlines():
                sig = fuzz_walker.parse_signatures(line, name)
                if not sig or not sig[0].has_self or "->" not in line:
                    continue
                ret = line.rsplit("->", 1)[1].strip().strip("'\"")
                # a container of objects: its elements are what is handed out
                inner = CONTAINER.match(ret)
                if inner:
                    ret = fuzz_walker.split_top_level(inner.group(1))[-1].strip("'\"")
                target = self.fuzzer.resolve(ret)
                if (not isinstance(target, type) or self.fuzzer.is_enum(target)
                        or target.__module__ == "builtins"):
                    continue
                found.append((name, [p for p in sig[0].params if not p.optional]))
                break
        return found

    def argument(self, param):
        # index arguments: the first item is the one that exists
        return 0 if param.type == "int" else self.fuzzer.plausible(param.type, depth=1)

    def use(self, result):
        """Reads the result through a few of its readers; returns what happened."""
        repr(result)
        if self.sip.isdeleted(result):
            return "detached"
        names = [n for n in sorted(dir(type(result))) if READERS.match(n)]
        names += [n for n in sorted(dir(type(result)))
                  if READER_PREFIX.match(n) and n not in names][:2]
        used = 0
        for n in names[:4]:
            fn = getattr(type(result), n, None)
            if type(fn).__name__ not in ("methoddescriptor", "builtin_function_or_method"):
                continue
            sigs = fuzz_walker.parse_signatures(fn.__doc__, n)
            if sigs and not any(not p.optional for p in sigs[0].params) and sigs[0].has_self:
                try:
                    getattr(result, n)()
                except RuntimeError:
                    return "detached"
                except Exception:
                    pass
                used += 1
        return "kept" if used else "unread"

    def announce(self, label):
        """Counts a step; announces it and returns True unless it comes before the start."""
        self.step += 1
        if self.step <= self.start:
            return False
        print("STEP %d %s" % (self.step, label), flush=True)
        return True

    def one(self, label, cname, cls, name, params, delete):
        if not self.announce(label):
            return
        outcome = "nocall"
        try:
            holder = self.receiver(cname, cls)
            if holder is not None:
                args = [self.argument(p) for p in params]
                try:
                    result = getattr(holder, name)(*args)
                except Exception:
                    result = None
                items = [r for r in elements(result)
                         if isinstance(r, self.sip.simplewrapper) and r is not holder]
                borrowed = [r for r in items if not self.sip.ispyowned(r)]
                if not items:
                    outcome = "plain"
                elif not borrowed:
                    outcome = "owned"
                else:
                    del result, items
                    if delete:
                        self.sip.delete(holder)
                    del holder
                    gc.collect()
                    outcomes = []
                    for r in borrowed[:8]:
                        try:
                            outcomes.append(self.use(r))
                        except RuntimeError:
                            outcomes.append("detached")
                    outcome = ("kept" if "kept" in outcomes else
                               "detached" if "detached" in outcomes else outcomes[0])
                    del borrowed, r
                    gc.collect()
        except Exception as e:
            outcome = "nocall"
        print("OUT %d %s" % (self.step, outcome), flush=True)

    def run(self, names):
        wanted = set(names)
        for cname, cls in self.classes():
            if cname not in wanted:
                continue
            deletable = self.delete_qobjects and issubclass(cls, self.QObject)
            for name, params in self.methods(cls):
                self.one("%s.%s" % (cname, name), cname, cls, name, params, False)
                if deletable:
                    self.one("%s.%s deleted" % (cname, name), cname, cls, name, params, True)
        print("DONE", flush=True)


def main(argv, sweep_type=Sweep, name="velm-handed-out"):
    faulthandler.enable()
    warnings.simplefilter("ignore")
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication([name])  # noqa: F841
    if argv[1] == "--list":
        sweep = sweep_type(0)
        for cname, cls in sweep.classes():
            print("CLASS %s" % cname)
        return 0
    sweep = sweep_type(int(argv[1]))
    sweep.run(argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
