"""Sweeps of what a wrapper gives once the library deleted its object.

Two directions, each over every bound class, each step in a child process whose freed memory
is filled (MALLOC_PERTURB_), so that a read of freed memory shows as a changed value or a
crash instead of a plausible old value:

    replaced   a part that its holder replaces: `old = holder.x()`, `holder.setX(new)` (or
               `changeX(0, new)`, `deleteX(0)` ...), then `old` is read, and read again once
               the holder is gone too.
    given      an object given to a holder (made once by a constructor and once by the
               library: clone() or a factory): the holder takes it over (the object's wrapper
               no longer owns it), the holder is dropped, then the object is read.

The outcome of a step is the value the object gave before (same) or RuntimeError (detached);
a changed value or a child that died is a fault. The child prints "STEP <n> <label>" before a
step and "OUT <n> <outcome>" after it, so that the parent (the batched run of the sweep of
handed-out objects) names the step that ended a child and goes on after it. By hand:

    PYTHONPATH=<build>/python QT_QPA_PLATFORM=offscreen MALLOC_PERTURB_=165 \\
        VELM_OWNERSHIP_DIRECTION=replaced /usr/bin/python3 tests/runtime/ownership_sweep.py 0 VlmFillSymbol
"""

import faulthandler
import gc
import os
import re
import sys
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fuzz"))
sys.path.insert(0, HERE)

MODULE = "velm._core"
CHILD = os.path.abspath(__file__)
# The environment variable that names the direction a child sweeps.
DIRECTION = "VELM_OWNERSHIP_DIRECTION"

# Reader members: what a step compares before and after.
READERS = re.compile(r"^(type|layerType|name|id|count|size|isEmpty|isValid|isNull|color|opacity|"
                     r"width|height|symbolType|enabled|isEnabled|dump|text|title|description|"
                     r"rowCount|length|wkbType|numGeometries|key|identifier|scopeName|"
                     r"variableNames|asWkt|bandCount|ruleKey|label|filterExpression|"
                     r"minimumValue|maximumValue|renderingPass|outputUnit|style)$")
# Calls that a step never makes: they block, run an event loop, wait for something outside,
# or end the process.
BLOCKING = re.compile(r"^(exec_?|run\w*|start\w*|wait\w*|blocking\w*|processEvents|fetch\w*|"
                      r"download\w*|request\w*|quit|exit|abort|fatal|sendRequest|connect\w*|"
                      r"save\w*|write\w*|export\w*|print\w*|render(?!er)\w*)$")
# Members that replace or drop the part at an index: the getter is the member named by the rest.
INDEXED = re.compile(r"^(change|replace|delete|remove|take)([A-Z]\w*?)(At)?$")
FACTORY = re.compile(r"^(create\w*|default\w*|from\w*|clone)$")


def plain(value):
    """A comparable form of a reader's result: plain values as they are, wrappers by type."""
    if isinstance(value, (str, int, float, bool, type(None), bytes)):
        return value
    if isinstance(value, (list, tuple)):
        return tuple(plain(v) for v in value[:20])
    if isinstance(value, dict):
        return tuple(sorted((str(k), plain(v)) for k, v in list(value.items())[:20]))
    name = type(value).__name__
    if name in ("QColor",):
        return value.name(value.HexArgb)
    if name in ("QSize", "QSizeF"):
        return (value.width(), value.height())
    return name


class Detached(Exception):
    pass


def handed_out_raster():
    import handed_out_child
    return handed_out_child.raster_path()


class Walker:
    def __init__(self, start):
        import fuzz_walker
        from fuzz_exclusions import is_excluded
        from PyQt5 import sip
        from PyQt5.QtCore import QObject
        import handed_out_child
        self.fw = fuzz_walker
        self.is_excluded = is_excluded
        self.fuzzer = fuzz_walker.Fuzzer(MODULE, fuzz_walker.Recorder(open(os.devnull, "w")))
        self.m = self.fuzzer.module
        self.sip, self.QObject = sip, QObject
        self.recipes = handed_out_child.recipes(self.m)
        self.keep = []
        self.recipes.update(self.raster_recipes())
        self.start, self.step = start, 0
        self.ours = [c for _, c in self.fuzzer.classes if not issubclass(c, BaseException)]

    def raster_recipes(self):
        """Raster renderers over the band of a layer that stays alive for the whole run."""
        m = self

        def provider():
            if not m.keep:
                m.keep.append(m.m.VlmRasterLayer(handed_out_raster(), "r", "gdal"))
            return m.keep[0].dataProvider()

        shapes = ((1,), (1, 1, 1), (1, []), ())
        made = {}
        for _, c in self.fuzzer.classes:
            if isinstance(c, type) and issubclass(c, self.m.VlmRasterRenderer):
                def make(c=c):
                    for args in shapes:
                        try:
                            return c(provider(), *args)
                        except Exception:
                            continue
                    return None
                made[c.__name__] = make
        return made

    # ------------------------------------------------------------ discovery
    def classes(self):
        return [(n, c) for n, c in self.fuzzer.classes
                if not issubclass(c, BaseException) and not self.fuzzer.is_application(c)]

    def signatures(self, cls, name):
        """(owner, signatures) of an instance method of the module, or (None, [])."""
        if name.startswith("_") or BLOCKING.match(name):
            return None, []
        owner = next((k for k in cls.__mro__ if name in k.__dict__), None)
        if owner is None or not self.fuzzer.is_ours(owner):
            return None, []
        if self.is_excluded(MODULE, "%s.%s" % (owner.__qualname__, name), cls):
            return None, []
        if type(owner.__dict__[name]).__name__ != "methoddescriptor":
            return None, []
        fn = getattr(owner, name)
        return owner, [s for s in self.fw.parse_signatures(fn.__doc__, name) if s.has_self]

    def bound_type(self, annotation):
        """The module's class that an argument annotation names (Optional[...] too), or None."""
        t = annotation.strip().strip("'\"")
        if t.startswith("Optional[") and t.endswith("]"):
            t = t[9:-1].strip().strip("'\"")
        target = self.fuzzer.resolve(t)
        if isinstance(target, type) and self.fuzzer.is_ours(target) and not self.fuzzer.is_enum(target):
            return target
        return None

    def returns(self, cls, name):
        """The module's class that a zero-argument (or index) reader returns, or None."""
        fn = getattr(cls, name, None)
        for line in (getattr(fn, "__doc__", None) or "").splitlines():
            if line.strip().startswith(name + "(") and "->" in line:
                return self.bound_type(line.rsplit("->", 1)[1])
        return None

    # ------------------------------------------------------------ objects
    def receiver(self, name, cls):
        recipe = self.recipes.get(name)
        return recipe() if recipe else self.fuzzer.construct(cls)

    def concrete(self, cls):
        """Classes of the module that derive from cls, cls first, most used ones ahead."""
        subs = [c for c in self.ours if issubclass(c, cls) and c is not cls]
        return [cls] + sorted(subs, key=lambda c: c.__qualname__)[:12]

    def constructed(self, cls):
        """An instance of cls (or a subclass) made by a Python constructor of the module's
        class itself (not a Python subclass), owned by Python; or None."""
        for c in self.concrete(cls):
            recipe = self.recipes.get(c.__name__)
            if recipe:
                try:
                    obj = recipe()
                    if isinstance(obj, cls) and self.sip.ispycreated(obj) and self.sip.ispyowned(obj):
                        return obj
                except Exception:
                    pass
            attempts = [()] + [tuple(self.fuzzer.plausible(p.type, depth=1) for p in s.params)
                               for s in self.fw.parse_signatures(c.__doc__, c.__name__)]
            for args in attempts:
                try:
                    obj = c(*args)
                except Exception:
                    continue
                if self.sip.ispyowned(obj):
                    return obj
        return None

    def library_made(self, cls):
        """An instance of cls (or a subclass) that the library made and Python owns: a
        factory's or a clone(); or None."""
        for c in self.concrete(cls):
            recipe = self.recipes.get(c.__name__)
            if recipe:
                try:
                    obj = recipe()
                    if isinstance(obj, cls) and not self.sip.ispycreated(obj) and self.sip.ispyowned(obj):
                        return obj
                except Exception:
                    pass
            for name in sorted(c.__dict__):
                if not FACTORY.match(name) or name == "clone":
                    continue
                fn = c.__dict__[name]
                if type(fn).__name__ != "builtin_function_or_method":
                    continue
                for s in self.fw.parse_signatures(fn.__doc__, name):
                    if s.has_self:
                        continue
                    try:
                        obj = getattr(c, name)(*[self.fuzzer.plausible(p.type, depth=1)
                                                 for p in s.params if not p.optional])
                    except Exception:
                        continue
                    if (isinstance(obj, cls) and not self.sip.ispycreated(obj)
                            and self.sip.ispyowned(obj)):
                        return obj
            made = self.constructed(c)
            clone = getattr(made, "clone", None)
            if clone is not None:
                try:
                    obj = clone()
                except Exception:
                    obj = None
                if (isinstance(obj, cls) and isinstance(obj, self.sip.simplewrapper)
                        and not self.sip.ispycreated(obj) and self.sip.ispyowned(obj)):
                    return obj
        return None

    def fingerprint(self, obj):
        """The values of the object's readers; raises Detached for a detached wrapper."""
        if self.sip.isdeleted(obj):
            raise Detached()
        found = {"__type__": type(obj).__name__}
        for n in sorted(dir(type(obj))):
            if not READERS.match(n) or len(found) > 6:
                continue
            fn = getattr(type(obj), n, None)
            if type(fn).__name__ not in ("methoddescriptor", "builtin_function_or_method"):
                continue
            sigs = self.fw.parse_signatures(fn.__doc__, n)
            if not sigs or not sigs[0].has_self or any(not p.optional for p in sigs[0].params):
                continue
            try:
                found[n] = plain(getattr(obj, n)())
            except RuntimeError as e:
                if "deleted" in str(e):
                    raise Detached()
                found[n] = "RuntimeError"
            except Exception as e:
                found[n] = type(e).__name__
        return found

    def compare(self, obj, before):
        try:
            after = self.fingerprint(obj)
        except Detached:
            return "detached"
        if after == before:
            return "same"
        changed = sorted(k for k in before if after.get(k) != before[k])
        return "changed:%s" % ",".join("%s=%r->%r" % (k, before[k], after.get(k)) for k in changed)[:300]

    # ------------------------------------------------------------ steps
    def one(self, label, body):
        self.step += 1
        if self.step <= self.start:
            return
        print("STEP %d %s" % (self.step, label), flush=True)
        try:
            outcome = body()
        except Exception:
            outcome = "nocall"
        gc.collect()
        print("OUT %d %s" % (self.step, outcome), flush=True)

    # direction: a part its holder replaces
    def replacements(self, cls):
        """(mutator, getter, getter args, mutator args as a function of the new value, type)"""
        found = []
        for name in sorted(dir(cls)):
            owner, sigs = self.signatures(cls, name)
            if not sigs:
                continue
            m = re.match(r"^set([A-Z]\w*)$", name)
            if m:
                getter = m.group(1)[0].lower() + m.group(1)[1:]
                for s in sigs:
                    required = [p for p in s.params if not p.optional]
                    if len(required) != 1:
                        continue
                    t = self.bound_type(required[0].type)
                    if t is None or self.returns(cls, getter) is None:
                        continue
                    _, gsigs = self.signatures(cls, getter)
                    if gsigs and not any(not p.optional for p in gsigs[0].params):
                        found.append((name, getter, (), lambda new: (new,), t))
                        break
                continue
            m = INDEXED.match(name)
            if not m:
                continue
            stem = m.group(2)
            for getter in (stem[0].lower() + stem[1:], stem[0].lower() + stem[1:] + "At"):
                _, gsigs = self.signatures(cls, getter)
                if not gsigs or self.returns(cls, getter) is None:
                    continue
                gparams = [p for p in gsigs[0].params if not p.optional]
                if [p.type for p in gparams] != ["int"]:
                    continue
                for s in sigs:
                    required = [p for p in s.params if not p.optional]
                    if not required or required[0].type != "int":
                        continue
                    rest = [self.bound_type(p.type) for p in required[1:]]
                    if len(rest) > 1 or None in rest:
                        continue
                    t = rest[0] if rest else None
                    found.append((name, getter, (0,),
                                  (lambda new: (0, new)) if t else (lambda new: (0,)), t))
                    break
                break
        return found

    def replace_step(self, cname, cls, mutator, getter, gargs, margs, t, variant):
        holder = self.receiver(cname, cls)
        if holder is None:
            return "nocall"
        try:
            old = getattr(holder, getter)(*gargs)
        except Exception:
            return "nopart"
        if old is None and t is not None:
            # no part yet: the holder is given one first, which it then replaces
            first = self.constructed(t) or self.library_made(t)
            if first is None:
                return "nopart"
            try:
                getattr(holder, mutator)(*margs(first))
                old = getattr(holder, getter)(*gargs)
            except Exception:
                return "nopart"
            del first
        if not isinstance(old, self.sip.simplewrapper) or self.sip.ispyowned(old):
            return "nopart"
        before = self.fingerprint(old)
        new = None
        if t is not None:
            new = (self.library_made(t) if variant == "library" else self.constructed(t))
            if new is None:
                return "nocall"
        # a setter that copies the new value into the part the old reference points at
        # (`setX(const X &)`) gives that reference the new value: the holder assigned it
        given = self.fingerprint(new) if new is not None else None
        if given is not None:
            given = dict(given, __type__=before["__type__"])
        try:
            getattr(holder, mutator)(*margs(new))
        except Exception:
            return "refused" if self.compare(old, before) in ("same", "detached") else "changed"
        del new
        gc.collect()
        outcome = self.compare(old, before)
        if outcome.startswith("changed") and given is not None and self.compare(old, given) == "same":
            outcome, before = "assigned", given
        if outcome.startswith("changed"):
            return outcome
        del holder
        gc.collect()
        gone = self.compare(old, before)
        if gone.startswith("changed"):
            return gone + " (holder gone)"
        return outcome

    def run_replaced(self, names):
        wanted = set(names)
        for cname, cls in self.classes():
            if cname not in wanted:
                continue
            for mutator, getter, gargs, margs, t in self.replacements(cls):
                for variant in (("library", "constructed") if t else ("none",)):
                    self.one("%s.%s %s" % (cname, mutator, variant),
                             lambda: self.replace_step(cname, cls, mutator, getter, gargs,
                                                       margs, t, variant))

    # direction: an object given to a holder
    def takers(self, cls):
        """(member, signature, index of the argument, its type) for every instance method
        and constructor of cls with an argument of a bound class."""
        found = []
        members = [(None, self.fw.parse_signatures(cls.__doc__, cls.__name__))]
        members += [(name, self.signatures(cls, name)[1]) for name in sorted(dir(cls))]
        for name, sigs in members:
            for s in sigs[:3]:
                for i, p in enumerate(s.params):
                    t = self.bound_type(p.type)
                    if t is not None and t is not cls:
                        found.append((name, s, i, t))
                        break
        return found

    def give_step(self, cname, cls, member, sig, index, t, variant):
        obj = self.library_made(t) if variant == "library" else self.constructed(t)
        if obj is None:
            return "nocall"
        before = self.fingerprint(obj)
        args = []
        for i, p in enumerate(sig.params):
            if i == index:
                args.append(obj)
            elif p.optional:
                break
            else:
                args.append(0 if p.type == "int" else self.fuzzer.plausible(p.type, depth=1))
        if member is None:
            holder = cls(*args)
        else:
            holder = self.receiver(cname, cls)
            if holder is None:
                return "nocall"
            getattr(holder, member)(*args)
        if self.sip.isdeleted(obj):
            return "detached"
        if self.sip.ispyowned(obj):
            return "kept"
        del args
        gc.collect()
        if isinstance(holder, self.QObject) and self.sip.ispyowned(holder):
            self.sip.delete(holder)
        del holder
        gc.collect()
        return self.compare(obj, before)

    def run_given(self, names):
        wanted = set(names)
        for cname, cls in self.classes():
            if cname not in wanted:
                continue
            for member, sig, index, t in self.takers(cls):
                for variant in ("library", "constructed"):
                    self.one("%s.%s(%s) %s" % (cname, member or "__init__", sig.params[index].name,
                                              variant),
                             lambda: self.give_step(cname, cls, member, sig, index, t, variant))


def child(argv):
    faulthandler.enable()
    warnings.simplefilter("ignore")
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication(["velm-ownership"])  # noqa: F841
    if argv[1] == "--list":
        for name, _ in Walker(0).classes():
            print("CLASS %s" % name)
        return 0
    walker = Walker(int(argv[1]))
    getattr(walker, "run_" + os.environ[DIRECTION])(argv[2:])
    print("DONE", flush=True)
    return 0


# ------------------------------------------------------------------ the parent's side
def child_env(direction):
    """The children's environment: the direction, freed memory filled, the module found from
    any folder."""
    path = os.pathsep.join(os.path.abspath(p) for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p)
    # glibc fills a freed block only when it does not keep it in its per-thread cache: without
    # the cache every freed block is filled, and a read of freed memory no longer finds the old
    # values still there
    tunables = ":".join(t for t in (os.environ.get("GLIBC_TUNABLES"), "glibc.malloc.tcache_count=0") if t)
    return dict(os.environ, MALLOC_PERTURB_="165", QT_QPA_PLATFORM="offscreen", PYTHONPATH=path,
                GLIBC_TUNABLES=tunables, **{DIRECTION: direction})


if __name__ == "__main__":
    sys.exit(child(sys.argv))
