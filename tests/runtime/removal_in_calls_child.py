"""Child process of the sweep of removals inside calls (test_removal_in_calls.py).

    removal_in_calls_child.py --list           prints "CLASS <kind>" for every kind of object
    removal_in_calls_child.py START KIND...    sweeps the kinds, from step START on

A kind is an object that a holder owns, made in a fresh project: a layer of each kind, a
layout, each kind of layout item, a page, a guide, a multiframe, the layout's parts, an
annotation, layer-tree nodes, a layer's undo stack. For every public member of the object's
class (its own and inherited, with the fuzz's plausible arguments), a discovery step calls the
member with a recorder on every signal that the class declares (read from its meta-object)
and keeps the signals that fired. Then, for every member and every signal it fired, and for
every removal of the kind (the object removed from its holder, the holder removed, the project
cleared, the object removed followed by a nested event loop, and the script's last reference
to the project dropped: the owner of the layer store and of the layout manager; for a layer
of a store of its own, the store dropped), one step connects a slot that makes the removal
once to that signal alone and calls the member again. The object must stay whole for the rest
of the slot and the call, and be gone once the script goes on. A drop whose project or store
is kept alive by a reference the kind holds (a layer-tree node keeps its tree's project) is
reported as "kept alive".

Discovery results are kept in the working folder ("<kind>.found"), so that a child started
after a crash goes on with the same steps. Each step is announced ("STEP <n> <label>") before
it is made and its outcome printed after it ("OUT <n> <outcome>"). Run it by hand to
reproduce, with freed memory filled:

    PYTHONPATH=<build>/python QT_QPA_PLATFORM=offscreen MALLOC_PERTURB_=165 \\
        GLIBC_TUNABLES=glibc.malloc.tcache_count=0 \\
        /usr/bin/python3 tests/runtime/removal_in_calls_child.py 0 VlmVectorLayer

VELM_SWEEP_REMOVALS, a regular expression, limits the steps to the removals whose names it
finds (VELM_SWEEP_REMOVALS="^drop " for the dropped projects and stores alone).
"""

import gc
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import handed_out_child  # noqa: E402
from handed_out_child import fuzz_walker  # noqa: E402

# Members that block, run an event loop or end the process; starting an edit session is kept.
BLOCKING = re.compile(r"^(exec_?|run\w*|wait\w*|blocking\w*|processEvents|fetch\w*|download\w*|"
                      r"request\w*|quit|exit|abort|fatal|sendRequest|connect\w*|"
                      r"start(?!Editing$)\w*)$")


class World:
    """A project holding one object of a kind; `removals` maps a name to what a slot does."""

    def __init__(self, m, kind):
        from PyQt5.QtCore import QCoreApplication, QEventLoop, QTimer
        self.m = m
        self.project = p = m.VlmProject()
        self.layer = self.points("points")
        p.addMapLayer(self.layer)
        self.other = self.points("other")
        p.addMapLayer(self.other)
        self.obj = None
        self.removals = {}
        self.maker(kind.split(" ")[0])(kind)

        def spin():
            QCoreApplication.processEvents()

        def nested_loop():
            loop = QEventLoop()
            QTimer.singleShot(0, loop.quit)
            loop.exec_()

        # the first removal again, with an event loop run inside the slot
        first = next(iter(self.removals.items()))
        self.removals[first[0] + " + processEvents"] = lambda: (first[1](), spin())
        self.removals[first[0] + " + QEventLoop"] = lambda: (first[1](), nested_loop())
        # the script lets go of the project that holds the object: its last reference goes
        if not hasattr(self, "store"):
            self.removals["drop the project"] = lambda: self.drop("project", "manager")

    def drop(self, *names):
        """The script's last references to the holder (named by its attributes) go, with the
        removals that refer to it; whether the holder went is kept in `dropped`."""
        import weakref
        holder = weakref.ref(getattr(self, names[0]))
        for name in names:
            setattr(self, name, None)
        self.removals = {}
        gc.collect()
        self.dropped = holder() is None

    def maker(self, name):
        """The maker of a kind: its own, or its family's (any layout item, multiframe or
        annotation class is made from its layout or alone)."""
        own = getattr(self, "make_" + name, None)
        if own:
            return own
        m = self.m
        cls = getattr(m, name, None)
        for base, make in (("VlmLayoutMultiFrame", self.make_multiframe),
                           ("VlmLayoutItem", self.make_item),
                           ("VlmAnnotation", self.make_annotation)):
            if isinstance(cls, type) and issubclass(cls, getattr(m, base)):
                return make
        if isinstance(cls, type):
            cls()  # an abstract class raises TypeError, and is no kind
        raise LookupError("no way to make a %s for the sweep: give the kind a maker" % name)

    def points(self, name):
        m = self.m
        layer = m.VlmVectorLayer("Point?crs=epsg:4326&field=id:integer&field=name:string", name,
                                 "memory")
        features = []
        for i in range(2):
            f = m.VlmFeature(layer.fields())
            f.setAttributes([i, "f%d" % i])
            f.setGeometry(m.VlmGeometry.fromWkt("Point (%d %d)" % (i, i)))
            features.append(f)
        layer.dataProvider().addFeatures(features)
        return layer

    # ---------------------------------------------------------------- layers
    def layer_removals(self, layer):
        p = self.project
        self.removals = {"removeMapLayer": lambda: p.removeMapLayer(layer),
                         "project.clear": lambda: p.clear()}

    def make_VlmVectorLayer(self, kind):
        if kind.endswith("in a store"):
            # a store made by the script, which holds the layer alone
            self.store = store = self.m.VlmMapLayerStore()
            self.obj = layer = self.points("stored")
            store.addMapLayer(layer)
            self.removals = {"store.removeMapLayer": lambda: store.removeMapLayer(layer),
                             "drop the store": lambda: self.drop("store")}
            return
        self.obj = self.layer
        if kind.endswith("editing"):
            self.layer.startEditing()
            f = self.m.VlmFeature(self.layer.fields())
            f.setAttributes([5, "added"])
            self.layer.addFeature(f)
        self.layer_removals(self.layer)

    def make_VlmRasterLayer(self, kind):
        self.obj = self.m.VlmRasterLayer(handed_out_child.raster_path(), "r", "gdal")
        self.project.addMapLayer(self.obj)
        self.layer_removals(self.obj)

    def make_VlmMeshLayer(self, kind):
        self.obj = self.m.VlmMeshLayer("", "mesh", "mesh_memory")
        self.project.addMapLayer(self.obj)
        self.layer_removals(self.obj)

    def make_VlmPluginLayer(self, kind):
        self.obj = PluginLayer(self.m, "plugin")
        self.project.addMapLayer(self.obj)
        self.layer_removals(self.obj)

    def make_QUndoStack(self, kind):
        # a layer's or a layout's undo stack, whose own members the script calls
        if kind.endswith("layout"):
            from PyQt5.QtCore import Qt
            self.make_layout()
            m, layout = self.m, self.layout
            for i in range(3):
                layout.guides().addGuide(m.VlmLayoutGuide(
                    Qt.Horizontal, m.VlmLayoutMeasurement(10 + i), layout.pageCollection().page(0)))
            self.obj = layout.undoStack().stack()
            self.obj.undo()
            self.layout_removals({"manager.clear": lambda: self.manager.clear()})
            return
        layer = self.layer
        layer.startEditing()
        for i in range(3):
            f = self.m.VlmFeature(layer.fields())
            f.setAttributes([10 + i, "u"])
            layer.addFeature(f)
        self.obj = layer.undoStack()
        self.obj.undo()
        self.layer_removals(layer)

    # ---------------------------------------------------------------- layouts
    def make_layout(self):
        m = self.m
        self.layout = m.VlmPrintLayout(self.project)
        self.layout.initializeDefaults()
        self.layout.setName("layout")
        self.manager = self.project.layoutManager()
        self.manager.addLayout(self.layout)
        label = m.VlmLayoutItemLabel(self.layout)
        label.setText("label")
        self.layout.addLayoutItem(label)

    def layout_removals(self, own=None):
        manager, layout, p = self.manager, self.layout, self.project
        self.removals = dict(own or {})
        self.removals.update({"removeLayout": lambda: manager.removeLayout(layout),
                              "project.clear": lambda: p.clear()})

    def make_VlmPrintLayout(self, kind):
        self.make_layout()
        self.obj = self.layout
        self.layout_removals({"manager.clear": lambda: self.manager.clear()})

    def make_item(self, kind):
        self.make_layout()
        layout, m = self.layout, self.m
        cls = getattr(m, kind.split(" ")[0])
        self.obj = cls(layout)
        if isinstance(self.obj, m.VlmLayoutItemMap):
            self.obj.setLayers([self.layer])
            self.obj.setExtent(m.VlmRectangle(0, 0, 2, 2))
        if isinstance(self.obj, m.VlmLayoutNodesItem):
            from PyQt5.QtCore import QPointF
            self.obj.addNode(QPointF(1, 1), False)
        layout.addLayoutItem(self.obj)
        item = self.obj
        self.layout_removals({"removeLayoutItem": lambda: layout.removeLayoutItem(item)})

    def make_VlmReport(self, kind):
        self.make_layout()
        self.obj = report = self.m.VlmReport(self.project)
        report.setName("report")
        self.manager.addLayout(report)
        manager, p = self.manager, self.project
        self.removals = {"removeLayout": lambda: manager.removeLayout(report),
                         "manager.clear": lambda: manager.clear(),
                         "project.clear": lambda: p.clear()}

    def make_VlmLayoutItemPage(self, kind):
        self.make_layout()
        pages = self.layout.pageCollection()
        self.obj = page = pages.page(0)
        self.layout_removals({"deletePage": lambda: pages.deletePage(page)})

    def make_VlmLayoutGuide(self, kind):
        from PyQt5.QtCore import Qt
        self.make_layout()
        m, layout = self.m, self.layout
        guides = layout.guides()
        self.obj = guide = m.VlmLayoutGuide(
            Qt.Horizontal, m.VlmLayoutMeasurement(20), layout.pageCollection().page(0))
        guides.addGuide(guide)
        self.layout_removals({"removeGuide": lambda: guides.removeGuide(guide)})

    def make_multiframe(self, kind):
        self.make_layout()
        m, layout = self.m, self.layout
        frames = kind.split(" ")[0] == "VlmLayoutFrame"
        self.obj = frame = (m.VlmLayoutItemHtml if frames else getattr(m, kind.split(" ")[0]))(layout)
        layout.addMultiFrame(frame)
        box = m.VlmLayoutFrame(layout, frame)
        frame.addFrame(box)
        if frames:
            # the frame item of a multiframe
            self.obj = box
            self.layout_removals({"removeLayoutItem": lambda: layout.removeLayoutItem(box)})
        else:
            self.layout_removals({"removeMultiFrame": lambda: layout.removeMultiFrame(frame)})

    make_VlmLayoutFrame = make_multiframe

    def make_part(self, kind):
        # a part of the layout that emits for it: removing the layout is the removal
        self.make_layout()
        layout = self.layout
        self.obj = {"VlmLayoutPageCollection": layout.pageCollection,
                    "VlmLayoutGuideCollection": layout.guides,
                    "VlmLayoutModel": layout.itemsModel,
                    "VlmLayoutAtlas": layout.atlas}[kind]()
        if kind == "VlmLayoutAtlas":
            self.obj.setCoverageLayer(self.layer)
            self.obj.setEnabled(True)
        self.layout_removals({"manager.clear": lambda: self.manager.clear()})

    make_VlmLayoutPageCollection = make_VlmLayoutGuideCollection = make_part
    make_VlmLayoutModel = make_VlmLayoutAtlas = make_part

    # ---------------------------------------------------------------- annotations
    def make_annotation(self, kind):
        m, p = self.m, self.project
        manager = p.annotationManager()
        self.obj = a = getattr(m, kind)()
        manager.addAnnotation(a)
        self.removals = {"removeAnnotation": lambda: manager.removeAnnotation(a),
                         "annotations clear": lambda: manager.clear(),
                         "project.clear": lambda: p.clear()}


    # ---------------------------------------------------------------- layer tree
    def make_VlmLayerTreeGroup(self, kind):
        p = self.project
        root = p.layerTreeRoot()
        self.obj = group = root.addGroup("group")
        group.addGroup("inner")
        third = self.points("third")
        p.addMapLayer(third, False)
        group.addLayer(third)
        # "remove the layer when its node is unchecked": the group's own calls reach the node
        self.removals = {"removeChildNode": lambda: root.removeChildNode(group),
                         "removeAllChildren": lambda: root.removeAllChildren(),
                         "removeMapLayer of a child": lambda: p.removeMapLayer(third),
                         "project.clear": lambda: p.clear()}

    def make_VlmLayerTreeLayer(self, kind):
        p = self.project
        root = p.layerTreeRoot()
        group = root.addGroup("group")
        third = self.points("third")
        p.addMapLayer(third, False)
        self.obj = node = group.addLayer(third)
        group.addLayer(self.other)
        self.removals = {"removeChildNode": lambda: group.removeChildNode(node),
                         "removeAllChildren": lambda: group.removeAllChildren(),
                         "group removed": lambda: root.removeChildNode(group),
                         "removeMapLayer": lambda: p.removeMapLayer(third),
                         "project.clear": lambda: p.clear()}


class PluginLayer:
    """A Python plug-in layer kind, made on first use (the module is imported by then)."""

    def __new__(cls, m, name):
        if not hasattr(PluginLayer, "kind"):
            class Dots(m.VlmPluginLayer):
                def __init__(self, name):
                    super().__init__("dots", name)
                    self.setValid(True)

                def clone(self):
                    return Dots(self.name())
            PluginLayer.kind = Dots
        return PluginLayer.kind(name)


# The classes of the module whose objects holders own: every class derived from one of these
# is a kind of the sweep (one that the binding cannot make, an abstract one, is left out).
FAMILIES = ("VlmMapLayer", "VlmLayout", "VlmReport", "VlmLayoutItem", "VlmLayoutGuide",
            "VlmLayoutMultiFrame", "VlmAnnotation", "VlmLayerTreeNode")
# Classes of those families that are no kind, and why.
NOT_KINDS = {
    "VlmAuxiliaryLayer": "held by a layer's auxiliary storage, not by a holder a slot empties",
    "VlmLayout": "holders take print layouts and reports, which are kinds",
    "VlmLayerTree": "the project's root node, which no holder removes",
    "VlmLayerTreeNode": "the tree takes groups and layer nodes only, which are kinds",
}
# Kinds beyond one per class: a variant (after a space), or an object that emits for its holder
# (a layout's parts, undo stacks), whose removal is its holder's.
MORE_KINDS = ["VlmVectorLayer editing", "VlmVectorLayer in a store", "QUndoStack", "QUndoStack of a layout",
              "VlmLayoutPageCollection", "VlmLayoutGuideCollection", "VlmLayoutModel",
              "VlmLayoutAtlas"]


def kinds(m):
    """The kinds of the sweep: one per class of the families that the module can make, and
    the others."""
    found = []
    for name in sorted(dir(m)):
        cls = getattr(m, name)
        if (not isinstance(cls, type) or name in NOT_KINDS or
                not any(issubclass(cls, getattr(m, f)) for f in FAMILIES)):
            continue
        try:
            World(m, name)
        except TypeError as e:
            if "abstract" in str(e):
                continue
        except Exception:
            pass
        # made, or a failure the sweep's step reports
        found.append(name)
    return found + MORE_KINDS

# The members of a class that is not the module's own: an undo stack is PyQt5's.
FOREIGN_MEMBERS = {"QUndoStack": [("undo", []), ("redo", []), ("setIndex", [0]),
                                  ("setIndex", [3]), ("setClean", []), ("clear", [])]}


# Second arguments of a member: a plausible argument is the value most objects hold already.
OTHER_VALUES = {"bool": False, "int": 2, "float": 0.5, "str": "b", "QString": "b"}


class Sweep(handed_out_child.Sweep):

    def __init__(self, start):
        super().__init__(start)
        from PyQt5.QtCore import QCoreApplication, QObject
        self.app = QCoreApplication
        self.qobject_methods = QObject.staticMetaObject.methodCount()

    def classes(self):
        return [(k, None) for k in kinds(self.module)]

    def signals(self, obj):
        """The names of the signals the object's class declares beyond QObject's."""
        from PyQt5.QtCore import QMetaMethod
        mo = obj.metaObject()
        names = []
        for i in range(self.qobject_methods, mo.methodCount()):
            method = mo.method(i)
            if method.methodType() == QMetaMethod.Signal:
                name = bytes(method.name()).decode()
                if name not in names and hasattr(obj, name):
                    names.append(name)
        return names

    def members(self, kind, obj):
        """(label, name, arguments) of every public member of the object's class."""
        foreign = FOREIGN_MEMBERS.get(kind.split(" ")[0])
        if foreign:
            return [("%s%s" % (n, a), n, a) for n, a in foreign]
        found = []
        for name, fn in self.bound_methods(type(obj)):
            if BLOCKING.match(name):
                continue
            sigs = fuzz_walker.parse_signatures(fn.__doc__, name)
            sig = next((s for s in sigs if s.has_self), None)
            if sig is None:
                continue
            required = [p for p in sig.params if not p.optional]
            try:
                args = [self.argument(p) for p in required]
            except Exception:
                continue
            found.append((name, name, args))
            # the other value of each switch and number, for setters that emit on a change
            other = [OTHER_VALUES.get(p.type, a) for p, a in zip(required, args)]
            if other != args:
                found.append((name + "#2", name, other))
        return found

    def bound_methods(self, cls):
        # the start of an edit session is a member like any other here
        saved = handed_out_child.BLOCKING
        handed_out_child.BLOCKING = BLOCKING
        try:
            return super().bound_methods(cls)
        finally:
            handed_out_child.BLOCKING = saved

    def settle(self, world):
        """What the script does after the call: goes on with a call into the module, runs the
        event loop once, drops the world."""
        try:
            self.module.vlmDoubleNear(0.0, 0.0)
            self.app.processEvents()
        finally:
            project = world.project
            world.__dict__.clear()
            del world
            try:
                if project is not None:
                    project.clear()
            except RuntimeError:
                pass
            del project
            gc.collect()
            self.app.processEvents()

    def discover(self, kind, index, label, name, args, found):
        if not self.announce("discover %s.%s" % (kind, label)):
            return
        outcome = "none"
        try:
            world = World(self.module, kind)
            fired = []
            for s in self.signals(world.obj):
                getattr(world.obj, s).connect(lambda *a, s=s: fired.append(s) if s not in fired else None)
            try:
                getattr(world.obj, name)(*args)
            except Exception:
                pass
            if fired:
                outcome = "fired"
                with open(found, "a") as f:
                    f.write(json.dumps([index, fired]) + "\n")
            self.settle(world)
        except Exception as e:
            outcome = "setup failed: %s" % e
        print("OUT %d %s" % (self.step, outcome), flush=True)

    def remove_in(self, kind, label, name, args, signal, removal):
        if not self.announce("%s.%s %s -> %s" % (kind, label, signal, removal)):
            return
        outcome = "nofire"
        try:
            world = World(self.module, kind)
            obj, act = world.obj, world.removals[removal]
            ran, whole = [], []

            def slot(*a):
                if ran:
                    return
                ran.append(1)
                try:
                    act()
                except RuntimeError:
                    pass
                # the object stays whole for the rest of the slot, a nested event loop too
                try:
                    obj.metaObject().className()
                    whole.append(not self.sip.isdeleted(obj))
                except RuntimeError:
                    whole.append(False)

            getattr(obj, signal).connect(slot)
            try:
                getattr(obj, name)(*args)
            except Exception:
                pass
            dropped = getattr(world, "dropped", True)
            self.settle(world)
            if ran and not all(whole):
                outcome = "deleted in the slot"
            elif ran and not dropped:
                outcome = "kept alive"
            elif ran:
                outcome = "deleted" if self.sip.isdeleted(obj) else "kept"
            del obj
            gc.collect()
        except Exception as e:
            outcome = "setup failed: %s" % e
        print("OUT %d %s" % (self.step, outcome), flush=True)

    def run(self, names):
        for kind in names:
            found = os.path.abspath("%s.found" % kind.replace(" ", "_"))
            try:
                world = World(self.module, kind)
            except Exception as e:
                print("STEP %d setup %s" % (self.step + 1, kind), flush=True)
                print("OUT %d setup failed: %s" % (self.step + 1, e), flush=True)
                continue
            members = self.members(kind, world.obj)
            only = re.compile(os.environ.get("VELM_SWEEP_REMOVALS", ""))
            removals = [r for r in world.removals if only.search(r)]
            self.settle(world)
            # a child that starts at this kind's discovery makes it anew
            if self.step >= self.start and os.path.exists(found):
                os.remove(found)
            for index, (label, name, args) in enumerate(members):
                self.discover(kind, index, label, name, args, found)
            fired = {}
            if os.path.exists(found):
                with open(found) as f:
                    for line in f:
                        index, signals = json.loads(line)
                        fired[index] = signals
            for index, (label, name, args) in enumerate(members):
                for signal in fired.get(index, []):
                    for removal in removals:
                        self.remove_in(kind, label, name, args, signal, removal)
        print("DONE", flush=True)


if __name__ == "__main__":
    sys.exit(handed_out_child.main(sys.argv, Sweep, "velm-removal-in-calls"))
