"""Child process of the sweep of calls on temporary receivers (test_temporary_receivers.py).

    temporary_receiver_child.py --list            prints "CLASS <name>" for every bound class
    temporary_receiver_child.py START CLASS...    sweeps the classes, from step START on

For every class and every instance method of the module that it has (its own and inherited),
one step makes a receiver, calls the method with plausible arguments, lets the receiver go,
collects garbage and then uses the result all the way: an iterator is iterated to its end, a
list, tuple, set or dictionary has each element used, an object is read through a few of its
readers, and what those readers return as an iterator or a sequence is walked in turn. The
receiver was a temporary: whatever the result still refers to must give a value or raise
RuntimeError (detached), never read freed memory. The parent runs the children with freed
memory filled (MALLOC_PERTURB_), so that a read of freed memory shows as garbage or a crash.

Each step is announced ("STEP <n> <label>") before it is made, and its outcome printed after it
("OUT <n> <outcome>"), so that the parent can name the step that brought a child down and
start the next child after it. Run it by hand to reproduce:

    PYTHONPATH=<build>/python QT_QPA_PLATFORM=offscreen MALLOC_PERTURB_=165 \\
        /usr/bin/python3 tests/runtime/temporary_receiver_child.py 0 VlmGeometry
"""

import gc
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import handed_out_child  # noqa: E402
from handed_out_child import READER_PREFIX, READERS, fuzz_walker  # noqa: E402

# How far a result is walked: nested results, items of one iterator or sequence, readers used.
DEPTH = 3
ITEMS = 2000
READS = 6
# Readers that hand out an iterator or the parts of their object, called on results as well.
WALKERS = ("vertices", "parts", "constParts", "children", "childGeometry", "rootRule",
           "parameterDefinitions", "outputDefinitions", "layoutProject")


# Geometries with parts, rings and vertices to walk; each geometry class takes the first one it reads.
WKTS = [
    "MultiPolygon (((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 2 1, 2 2, 1 1)), ((10 10, 12 10, 12 12, 10 10)))",
    "GeometryCollection (Point (1 2), LineString (0 0, 1 1), Polygon ((0 0, 1 0, 1 1, 0 0)))",
    "MultiCurve (CompoundCurve ((0 0, 1 1), CircularString (1 1, 2 2, 3 1)), LineString (5 5, 6 6))",
    "MultiSurface (CurvePolygon (CompoundCurve (CircularString (0 0, 2 0, 2 2), (2 2, 0 0))))",
    "MultiLineString ((0 0, 1 1, 2 0), (5 5, 6 6))", "MultiPoint ((1 2), (3 4))",
    "Triangle ((0 0, 1 0, 0 1, 0 0))",
    "CurvePolygon (CompoundCurve (CircularString (0 0, 2 0, 2 2), (2 2, 0 0)))",
    "Polygon ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 2 1, 2 2, 1 1))",
    "CompoundCurve ((0 0, 1 1), CircularString (1 1, 2 2, 3 1))",
    "CircularString (0 0, 1 1, 2 0)", "LineString (0 0, 1 1, 2 0)", "PointZM (1 2 3 4)",
]


def walked_recipes(m, fuzzer):
    """Receivers that hand out what the sweep walks: geometries with parts, a feature with a
    geometry, a labeling with rules, a model with parameters, a report with its project."""

    def geometry_value():
        return m.VlmGeometry.fromWkt(WKTS[0])

    def feature():
        f = m.VlmFeature()
        f.setGeometry(geometry_value())
        return f

    def labeling():
        root = m.VlmRuleBasedLabeling.Rule(None)
        root.appendChild(m.VlmRuleBasedLabeling.Rule(m.VlmPalLayerSettings(), description="r"))
        return m.VlmRuleBasedLabeling(root)

    def model():
        alg = m.VlmProcessingModelAlgorithm("model", "group")
        alg.addModelParameter(m.VlmProcessingParameterNumber("n", "N"),
                              m.VlmProcessingModelParameter("n"))
        return alg

    def geometry_of(cls):
        def make():
            g = fuzzer.construct(cls)
            if g is not None:
                for wkt in WKTS:
                    try:
                        if g.fromWkt(wkt):
                            break
                    except Exception:
                        pass
            return g
        return make

    made = {
        "VlmGeometry": geometry_value,
        "VlmFeature": feature,
        "VlmRuleBasedLabeling": labeling,
        "VlmProcessingModelAlgorithm": model,
        "VlmReport": lambda: m.VlmReport(m.VlmProject()),
    }
    for name, cls in fuzzer.classes:
        if isinstance(cls, type) and issubclass(cls, m.VlmAbstractGeometry) and name not in made:
            made[name] = geometry_of(cls)
    return made


class Sweep(handed_out_child.Sweep):
    delete_qobjects = False

    def __init__(self, start):
        # Every method is called, those that write beside a layer's file too (its default style
        # and metadata): the layers are made over a copy of the real data in the working folder.
        copy = os.path.join(os.getcwd(), "countries-110m.json")
        if not os.path.exists(copy):
            shutil.copyfile(os.path.join(handed_out_child.REALDATA, "countries-110m.json"), copy)
        handed_out_child.REALDATA = os.getcwd()
        super().__init__(start)
        self.recipes.update(walked_recipes(self.module, self.fuzzer))

    def methods(self, cls):
        """(name, required parameters) of every instance method of the module on cls."""
        found = []
        for name, fn in self.bound_methods(cls):
            sigs = fuzz_walker.parse_signatures(fn.__doc__, name)
            sig = next((s for s in sigs if s.has_self), None)
            if sig is not None:
                found.append((name, [p for p in sig.params if not p.optional]))
        return found

    def readers(self, value):
        """The bound readers of a wrapped object: methods of no required argument that read."""
        t = type(value)
        names = [n for n in sorted(dir(t)) if READERS.match(n)]
        names += [n for n in sorted(dir(t)) if READER_PREFIX.match(n) and n not in names][:2]
        # the iterators a result hands out are walked as well
        names += [n for n in WALKERS if hasattr(t, n) and n not in names]
        found = []
        for n in names:
            fn = getattr(t, n, None)
            if type(fn).__name__ not in ("methoddescriptor", "builtin_function_or_method"):
                continue
            sigs = fuzz_walker.parse_signatures(fn.__doc__, n)
            if sigs and sigs[0].has_self and not any(not p.optional for p in sigs[0].params):
                found.append(n)
        return found[:READS]

    def walk(self, value, depth, seen):
        """Uses value and what it hands out; returns the outcomes met ("used", "detached")."""
        outcomes = set()
        if value is None or isinstance(value, (str, bytes, int, float, complex)):
            return outcomes
        if id(value) in seen or depth > DEPTH:
            return outcomes
        seen.add(id(value))
        if isinstance(value, dict):
            items = list(value.items())[:ITEMS]
            for k, v in items:
                outcomes |= self.walk(k, depth + 1, seen) | self.walk(v, depth + 1, seen)
            return outcomes | {"used"}
        if isinstance(value, (list, tuple, set, frozenset)):
            for v in list(value)[:ITEMS]:
                outcomes |= self.walk(v, depth + 1, seen)
            return outcomes | {"used"}
        if not isinstance(value, self.sip.simplewrapper):
            return outcomes
        if self.sip.isdeleted(value):
            return {"detached"}
        repr(value)
        outcomes.add("used")
        if not self.fuzzer.is_ours(type(value)):
            return outcomes
        for n in self.readers(value):
            try:
                outcomes |= self.walk(getattr(value, n)(), depth + 1, seen)
            except RuntimeError:
                outcomes.add("detached")
            except Exception:
                pass
        if hasattr(type(value), "__next__") or hasattr(type(value), "__iter__"):
            outcomes |= self.iterate(value, depth, seen)
        return outcomes

    def chained(self, cname, cls, name, params, walker):
        """receiver.name(arguments).walker() with the receiver and the result temporaries."""
        self.fuzzer.pool.clear()
        try:
            handed = getattr(getattr(self.receiver(cname, cls), name)(
                *[self.argument(p) for p in params]), walker)()
        except RuntimeError:
            return None
        except Exception:
            return None
        gc.collect()
        return handed

    def iterate(self, value, depth, seen):
        outcomes = set()
        try:
            it = iter(value)
            for n, item in enumerate(it):
                if n >= ITEMS:
                    break
                outcomes |= self.walk(item, depth + 1, seen)
                del item
        except RuntimeError:
            outcomes.add("detached")
        except Exception:
            pass
        return outcomes

    def one(self, label, cname, cls, name, params, delete):
        if not self.announce(label):
            return
        outcome = "nocall"
        # Every step makes its receiver and arguments afresh: an argument that an earlier call
        # gave to its receiver went with that receiver (the sweep of objects given to a holder
        # covers that), and is not passed again.
        self.fuzzer.pool.clear()
        try:
            holder = self.receiver(cname, cls)
            if holder is not None:
                args = [self.argument(p) for p in params]
                try:
                    result = getattr(holder, name)(*args)
                except RuntimeError:
                    result, outcome = None, "detached"
                except Exception:
                    result, outcome = None, "refused"
                if outcome == "nocall":
                    if result is holder:
                        result = None
                    del holder
                    gc.collect()
                    found = self.walk(result, 0, set())
                    walkers = [w for w in WALKERS if hasattr(type(result), w)]
                    del result
                    gc.collect()
                    # the result itself a temporary: what it hands out is walked after it went,
                    # as in `for part in feature.geometry().parts()`
                    for w in walkers:
                        found |= self.walk(self.chained(cname, cls, name, params, w), 0, set())
                    outcome = ("used" if "used" in found else
                               "detached" if "detached" in found else "plain")
        except Exception:
            outcome = "nocall"
        print("OUT %d %s" % (self.step, outcome), flush=True)


if __name__ == "__main__":
    sys.exit(handed_out_child.main(sys.argv, Sweep, "velm-temporary-receivers"))
