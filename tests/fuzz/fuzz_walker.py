"""Introspective API fuzzer of the bound modules.

Finds every public class, method, static method, function, enumeration and attribute of a
module by introspection and calls each with unsuitable arguments. The caller only has to
survive: a call may return anything or raise any ordinary Python exception, but it must not
crash or abort the process, and it must not raise SystemError (the interpreter's sign that
a C function returned an error without an exception, or the other way round).

One "unit" is fuzzed per child process (see fuzz_child.py): a class with its enumerations
and attributes, or "<module>" for the module-level functions, enumerations, constants and
exception classes. Before each call the walker writes a line that names it to standard
output, flushed, so that the parent can name the call that brought a child down.

What is called, for every callable:
- each signature that its docstring lists (sip prepends them), first with plausible
  arguments derived from the annotated types, then with one argument at a time replaced by
  an unsuitable value: values of the right type that are hostile (NaN, infinities, empty and
  huge strings, negative and huge integers, out-of-range enumeration values, null and
  hostile instances) and values of wrong types (None, objects of other bound classes, ...);
- wrong argument counts, unknown and duplicate keywords, all arguments by keyword;
- instance methods bound to a default instance, to hostile subclass instances whose every
  reimplementable method raises or returns a wrong type (so library calls of virtuals meet
  failing reimplementations), and unbound through the class with a missing or wrong self;
- after everything else, once more on an instance whose C++ object was deleted.
Attributes are read and written (with unsuitable values) and deleted, through an instance
and through the class. Strings that a member may take as a file name are all relative and
stay inside the working directory: the test runs each child in a directory of its own,
with HOME and the XDG directories pointing into it. Calls per member are capped (deterministic sampling) so that the run
stays fast as the module grows.
"""

import builtins
import copy
import gc
import importlib
import math
import os
import pickle
import random
import re
import sys
import types

from fuzz_exclusions import is_excluded

# ------------------------------------------------------------------ tunables
# Calls per member beyond which the argument variants are sampled.
MAX_CALLS_PER_MEMBER = int(os.environ.get("VELM_FUZZ_MAX_CALLS", "120"))
# Other bound classes whose default instances serve as wrong-typed arguments of a unit.
OTHER_CLASS_SAMPLE = int(os.environ.get("VELM_FUZZ_OTHER_CLASSES", "6"))
SEED = os.environ.get("VELM_FUZZ_SEED", "velm")

# Huge strings: 256 KiB, or 32 KiB under AddressSanitizer, where the work that grows faster
# than the length (regular expressions compiled from such a pattern) takes many minutes.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
HUGE_LEN = int(os.environ.get("VELM_FUZZ_HUGE_LEN", str(1 << 15 if UNDER_ASAN else 1 << 18)))

# Names that are never walked: interpreter machinery, not API of the bindings.
SKIPPED_ATTRS = frozenset((
    "__module__", "__dict__", "__weakref__", "__doc__", "__qualname__", "__new__",
    "__init_subclass__", "__subclasshook__", "__class_getitem__", "__getattribute__",
    "__getattr__", "__setattr__", "__delattr__", "__dir__", "__slots__", "__annotations__",
    "__abstractmethods__", "__firstlineno__", "__static_attributes__",
    "staticMetaObject",
))

_TOP_LEVEL_SEP = re.compile(r"[\[\](),]")


# ------------------------------------------------------------------ output
class Recorder:
    """Writes each call before it is made and counts the calls and their outcomes."""

    def __init__(self, out):
        self.out = out
        self.calls = 0
        self.raised = {}
        self.failures = []
        self.excluded = []
        self.last_label = None

    def note(self, text):
        self.out.write(text + "\n")
        self.out.flush()

    def call(self, label, fn, /, *args, **kwargs):
        """Makes one call; returns (ok, result)."""
        self.calls += 1
        try:
            self.out.write("CALL %d %s\n" % (self.calls, label))
            self.out.flush()
        except Exception as e:
            # The previous call returned normally but left an exception set, which the
            # interpreter raised at the next operation (a C function that does so breaks
            # the C-API contract, like a SystemError).
            self.failures.append("%s returned with an exception still set: %s: %s" % (
                self.last_label, type(e).__name__, e))
            self.out.write("CALL %d %s\n" % (self.calls, label))
            self.out.flush()
        self.last_label = label
        try:
            result = fn(*args, **kwargs)
        except SystemError as e:
            # A C function that returned an error without an exception (or a result with an
            # exception set): a fault of the binding code, never an acceptable answer.
            self.failures.append("%s raised SystemError: %s" % (label, e))
            return False, None
        except (Exception, SystemExit) as e:
            name = type(e).__name__
            self.raised[name] = self.raised.get(name, 0) + 1
            return False, e
        return True, result


def short(value, limit=48):
    """A short printable description of an argument."""
    if isinstance(value, str) and len(value) > limit:
        return "<str of %d chars %r...>" % (len(value), value[:8])
    if isinstance(value, (list, tuple, dict)) and len(value) > 8:
        return "<%s of %d items>" % (type(value).__name__, len(value))
    try:
        text = repr(value)
    except Exception as e:  # a hostile or deleted object
        text = "<%s: repr raised %s>" % (type(value).__name__, type(e).__name__)
    if len(text) > limit:
        text = text[:limit] + "..."
    return text


def describe(name, args, kwargs):
    parts = [short(a) for a in args]
    parts += ["%s=%s" % (k, short(v)) for k, v in kwargs.items()]
    return "%s(%s)" % (name, ", ".join(parts))


# ------------------------------------------------------------------ signatures
class Param:
    __slots__ = ("name", "type", "optional")

    def __init__(self, name, type_, optional):
        self.name = name
        self.type = type_
        self.optional = optional


class Signature:
    __slots__ = ("params", "has_self")

    def __init__(self, params, has_self):
        self.params = params
        self.has_self = has_self


def split_top_level(text):
    """Splits at the commas that are not inside brackets or parentheses."""
    parts, depth, start = [], 0, 0
    for m in _TOP_LEVEL_SEP.finditer(text):
        c = m.group()
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        elif depth == 0:
            parts.append(text[start:m.start()])
            start = m.end()
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


def parse_signatures(doc, name):
    """Returns the signatures of `name` found in a sip docstring (one per overload)."""
    if not isinstance(doc, str) or not doc:
        return []
    sigs = []
    prefix = name + "("
    for line in doc.splitlines():
        line = line.strip()
        if not line.startswith(prefix):
            continue
        # The parameter list ends at the parenthesis that closes the first one.
        depth, end = 0, -1
        for i in range(len(name), len(line)):
            c = line[i]
            if c in "([":
                depth += 1
            elif c in ")]":
                depth -= 1
                if depth == 0:
                    end = i
                    break
        if end < 0:
            continue
        rest = line[end + 1:].strip()
        if rest and not rest.startswith("->"):
            continue
        params, has_self = [], False
        for p in split_top_level(line[len(prefix):end]):
            if p == "self":
                has_self = True
                continue
            if p.startswith("*"):
                continue
            optional = "=" in p
            decl = p.split("=", 1)[0].strip()
            pname, _, ptype = decl.partition(":")
            params.append(Param(pname.strip(), ptype.strip() or "Any", optional))
        sigs.append(Signature(params, has_self))
    return sigs


def python_signatures(fn):
    """Signatures of a plain Python function (the harness's own test module uses them)."""
    import inspect
    try:
        sig = inspect.signature(fn)
    except (TypeError, ValueError):
        return []
    params, has_self = [], False
    for i, p in enumerate(sig.parameters.values()):
        if i == 0 and p.name == "self":
            has_self = True
            continue
        if p.kind in (p.VAR_POSITIONAL, p.VAR_KEYWORD):
            continue
        ann = p.annotation
        ptype = getattr(ann, "__name__", "Any") if ann is not p.empty else "Any"
        params.append(Param(p.name, ptype, p.default is not p.empty))
    return [Signature(params, has_self)]


# ------------------------------------------------------------------ the fuzzer
class Fuzzer:
    def __init__(self, module_name, recorder):
        self.module_name = module_name
        self.module = importlib.import_module(module_name)
        self.rec = recorder
        self.pool = {}          # class -> default instance (or None when none can be made)
        self.hostile = {}       # class -> list of hostile subclass instances
        self.keep = []          # objects kept alive for the whole run
        self.hostile_cache = {} # annotation -> hostile values of that type
        self.qt_modules = []
        for m in ("QtCore", "QtGui", "QtWidgets", "QtXml", "QtNetwork", "QtSql",
                  "QtPrintSupport", "QtSvg"):
            try:
                self.qt_modules.append(importlib.import_module("PyQt5." + m))
            except ImportError:
                pass
        try:
            from PyQt5 import sip
        except ImportError:
            import sip
        self.sip = sip
        self.classes = list(self.bound_classes())

    # ------------------------------------------------------------ discovery
    def is_ours(self, obj):
        return isinstance(obj, type) and getattr(obj, "__module__", None) == self.module_name

    def bound_classes(self):
        """Every public class of the module, nested classes included, in a stable order."""
        seen = set()
        stack = [(n, getattr(self.module, n)) for n in sorted(dir(self.module))
                 if not n.startswith("_")]
        found = []
        while stack:
            name, obj = stack.pop(0)
            if not self.is_ours(obj) or id(obj) in seen:
                continue
            seen.add(id(obj))
            if self.is_enum(obj):
                continue
            found.append((name, obj))
            for k in sorted(obj.__dict__):
                if not k.startswith("_"):
                    stack.append((name + "." + k, obj.__dict__[k]))
        return sorted(found, key=lambda t: t[0])

    def units(self):
        """The names of the units of this module: "<module>" and each class.

        "<module>" is left out for a module without module-level members besides its classes
        (velm._server has no functions, constants or enumerations of its own)."""
        classes = [name for name, cls in self.classes if not issubclass(cls, BaseException)]
        top = {name for name, _ in self.classes if "." not in name}
        has_members = any(not n.startswith("_") and n not in top for n in dir(self.module))
        return (["<module>"] if has_members else []) + classes

    @staticmethod
    def is_enum(obj):
        t = type(obj)
        return isinstance(obj, type) and (t.__name__ == "enumtype" or
                                          any(b.__name__ == "Enum" and b.__module__ == "enum"
                                              for b in obj.__mro__))

    def resolve(self, dotted):
        """The class named by an annotation (our module first, then PyQt5), or None."""
        dotted = dotted.strip()
        if dotted.startswith("PyQt5."):
            dotted = dotted.split(".", 2)[-1] if dotted.count(".") >= 2 else dotted
        for root in [self.module] + self.qt_modules:
            obj = root
            for part in dotted.split("."):
                obj = getattr(obj, part, None)
                if obj is None:
                    break
            if obj is not None:
                return obj
        return getattr(builtins, dotted, None)

    # ------------------------------------------------------------ instances
    def is_application(self, cls):
        try:
            from PyQt5.QtCore import QCoreApplication
        except ImportError:
            return False
        return isinstance(cls, type) and issubclass(cls, QCoreApplication)

    def construct(self, cls, label=None):
        """A default instance of cls: the first constructor that succeeds with plausible
        arguments. Abstract classes are instantiated through a plain Python subclass."""
        if self.is_application(cls):
            from PyQt5.QtCore import QCoreApplication
            app = QCoreApplication.instance()
            return app if isinstance(app, cls) else None
        target = cls
        try:
            target = type(cls.__name__ + "FuzzSub", (cls,), {})
        except TypeError:
            pass
        attempts = [((), {})]
        for sig in parse_signatures(cls.__doc__, cls.__name__):
            attempts.append((tuple(self.plausible(p.type, depth=1) for p in sig.params), {}))
        for args, kwargs in attempts:
            for t in (cls, target):
                if t is target and target is cls:
                    continue
                self.rec.note("MAKE %s" % describe(label or t.__qualname__, args, kwargs))
                try:
                    return t(*args, **kwargs)
                except SystemError as e:
                    self.rec.failures.append("%s raised SystemError: %s" % (
                        describe(t.__qualname__, args, kwargs), e))
                except Exception:
                    pass
        return None

    def instance_of(self, cls):
        if cls not in self.pool:
            self.pool[cls] = None  # guards against recursion through constructor arguments
            self.pool[cls] = self.construct(cls)
        return self.pool[cls]

    def hostile_instances(self, cls):
        """Instances of subclasses whose every reimplementable method raises, or returns
        an object of the wrong type."""
        if cls in self.hostile:
            return self.hostile[cls]
        self.hostile[cls] = []
        if self.is_application(cls) or not self.is_ours(cls) or self.is_enum(cls):
            return []
        names = [k for k, v in cls.__dict__.items()
                 if not k.startswith("__") and callable(v) and not isinstance(v, type)]

        def raising(*args, **kwargs):
            raise RuntimeError("hostile reimplementation")

        def wrong_type(*args, **kwargs):
            return object()

        made = []
        for tag, impl in (("Raising", raising), ("WrongType", wrong_type)):
            try:
                sub = type(cls.__name__ + tag, (cls,), {n: impl for n in names})
            except TypeError:
                continue
            obj = None
            attempts = [()] + [tuple(self.plausible(p.type, depth=1) for p in sig.params)
                               for sig in parse_signatures(cls.__doc__, cls.__name__)]
            for args in attempts:
                self.rec.note("MAKE %s" % describe(sub.__qualname__, args, {}))
                try:
                    obj = sub(*args)
                    break
                except Exception:
                    continue
            if obj is not None:
                made.append(obj)
        self.hostile[cls] = made
        return made

    # ------------------------------------------------------------ argument tables
    def plausible(self, ptype, depth=0):
        """A value of the annotated type that a caller would pass."""
        t = ptype.strip()
        if t.startswith("Optional[") and t.endswith("]"):
            return self.plausible(t[9:-1], depth)
        if t.startswith("Union[") and t.endswith("]"):
            return self.plausible(split_top_level(t[6:-1])[0], depth)
        if t in ("str", "QString"):
            return "a"
        if t == "int":
            return 1
        if t == "float":
            return 1.0
        if t == "bool":
            return True
        if t in ("Any", "QVariant", "object"):
            return 1
        if t == "bytes" or t == "QByteArray":
            return b"a"
        for prefix in ("List[", "Iterable[", "Sequence[", "Set["):
            if t.startswith(prefix) and t.endswith("]"):
                return [self.plausible(t[len(prefix):-1], depth + 1)] if depth < 3 else []
        if t.startswith("Dict[") and t.endswith("]"):
            kv = split_top_level(t[5:-1])
            if len(kv) == 2 and depth < 3:
                return {self.plausible(kv[0], depth + 1): self.plausible(kv[1], depth + 1)}
            return {}
        if t.startswith("Tuple[") and t.endswith("]"):
            return tuple(self.plausible(x, depth + 1) for x in split_top_level(t[6:-1])
                         if x != "...")
        if t.startswith("Callable"):
            return lambda *a, **k: None
        obj = self.resolve(t)
        if obj is None or not isinstance(obj, type):
            return None
        if self.is_enum(obj):
            return self.enum_member(obj)
        if obj in (int, float, str, bool, bytes, list, dict, tuple):
            return obj()
        if self.is_ours(obj):
            return self.instance_of(obj) if depth < 3 else None
        try:
            value = obj()
        except Exception:
            return None
        # kept: a QObject made here can become the parent of the object under test, and its
        # children go with it
        self.keep.append(value)
        return value

    def enum_member(self, enum):
        owner = self.resolve(enum.__qualname__.rpartition(".")[0]) if "." in \
            enum.__qualname__ else sys.modules.get(enum.__module__)
        if owner is not None:
            for v in vars(owner).values():
                if type(v) is enum:
                    return v
        try:
            return enum(0)
        except Exception:
            return 0

    def generic_wrong(self):
        """Values of the wrong type for almost every parameter."""
        return [None, object(), b"\x00\xff", [], {}, (), [None], {None: None}, 1j,
                type, len, lambda: None, Ellipsis, NotImplemented, float("nan"), -1,
                2 ** 64, "", "x" * HUGE_LEN, 1.5, True]

    def hostile_for(self, ptype, own_class):
        """Values of the annotated type (or near it) that the library must cope with."""
        key = ptype.strip()
        if key not in self.hostile_cache:
            self.hostile_cache[key] = self._hostile_for(key, own_class)
        return self.hostile_cache[key]

    def _hostile_for(self, t, own_class):
        if t.startswith("Optional[") and t.endswith("]"):
            return [None] + self.hostile_for(t[9:-1], own_class)
        if t.startswith("Union[") and t.endswith("]"):
            vals = []
            for alt in split_top_level(t[6:-1])[:3]:
                vals += self.hostile_for(alt, own_class)
            return vals
        if t in ("str", "QString"):
            return ["", "x" * HUGE_LEN, "\x00", "a\x00b", "\udcff", "\U0001F600" * 1000,
                    "%s%n%x%d", "\\", "sub/../inside/name.txt", "-1", "nan", " " * 3,
                    "é" * 513, "'; DROP TABLE x;--"]
        if t == "int":
            return [-1, 0, -2 ** 31, 2 ** 31 - 1, 2 ** 31, -2 ** 31 - 1, 2 ** 32, 2 ** 63 - 1,
                    2 ** 63, -2 ** 63 - 1, 2 ** 64, 10 ** 30, True, 1.5, float("nan")]
        if t == "float":
            return [float("nan"), float("inf"), float("-inf"), -0.0, 1e308, -1e308,
                    5e-324, 0.0, 2 ** 64, -2 ** 1023, 10 ** 400]
        if t == "bool":
            return [0, 2, -1, 2 ** 64, "", [], float("nan")]
        if t in ("Any", "QVariant", "object"):
            return [None, float("nan"), "x" * HUGE_LEN, [], {}, [[[[]]]], object(),
                    {"": [None, float("inf")]}, 2 ** 64, -2 ** 63, b"\x00"]
        for prefix in ("List[", "Iterable[", "Sequence[", "Set["):
            if t.startswith(prefix) and t.endswith("]"):
                inner = t[len(prefix):-1]
                one = self.plausible(inner, 1)
                return [[], [None], [one] * 10000, [object()], (one,), iter([one]), "ab",
                        [self.hostile_for(inner, own_class)[0]] if
                        self.hostile_for(inner, own_class) else [None]]
        if t.startswith("Dict[") and t.endswith("]"):
            return [{}, {None: None}, {1: object()}, {"": ""}, [("a", 1)]]
        if t.startswith("Tuple["):
            return [(), (None,), (None,) * 20, [None, None]]
        if t.startswith("Callable"):
            return [None, 1, lambda: 1 / 0, print]
        obj = self.resolve(t)
        vals = [None]
        if isinstance(obj, type):
            if self.is_enum(obj):
                for v in (-1, 2 ** 31 - 1, -2 ** 31, 12345):
                    try:
                        vals.append(obj(v))
                    except Exception:
                        pass
                vals += [2 ** 31, -1, 10 ** 20]
            elif self.is_ours(obj):
                vals.append(obj)  # the class itself instead of an instance
                fresh = self.construct(obj, obj.__qualname__ + " (fresh)")
                if fresh is not None:
                    self.keep.append(fresh)
                    vals.append(fresh)
                vals += self.hostile_instances(obj)
        return vals

    def other_instances(self, own_class):
        """Default instances of a deterministic sample of other bound classes."""
        rnd = random.Random("%s:%s:%s" % (SEED, self.module_name, getattr(
            own_class, "__qualname__", own_class)))
        others = [c for _, c in self.classes if c is not own_class and
                  not issubclass(c, BaseException) and not self.is_application(c)]
        picked = rnd.sample(others, min(OTHER_CLASS_SAMPLE, len(others)))
        result = []
        for c in picked:
            inst = self.instance_of(c)
            if inst is not None:
                result.append(inst)
        return result

    # ------------------------------------------------------------ call plans
    def call_plan(self, sigs, own_class, label):
        """(args, kwargs) variants of a callable, capped and deterministically sampled."""
        structural, mutations = [], []
        structural.append(((), {}))
        structural.append(((), {"velmNoSuchKeyword": 1}))
        structural.append(((None,) * 12, {}))
        others = self.other_instances(own_class)
        wrong = self.generic_wrong() + others
        if not sigs:
            for v in wrong:
                mutations.append(((v,), {}))
                mutations.append(((v, v), {}))
                mutations.append(((v, v, v), {}))
        for sig in sigs:
            base = [self.plausible(p.type) for p in sig.params]
            required = sum(1 for p in sig.params if not p.optional)
            structural.append((tuple(base), {}))
            structural.append((tuple(base) + (1, None), {}))
            structural.append((tuple(base), {"velmNoSuchKeyword": None}))
            if required:
                structural.append((tuple(base[:required - 1]), {}))
            if sig.params:
                names = [p.name for p in sig.params]
                structural.append(((), dict(zip(names, base))))
                structural.append(((base[0],), {names[0]: base[0]}))
                structural.append(((), {n: None for n in names}))
            for i, p in enumerate(sig.params):
                for v in self.hostile_for(p.type, own_class) + wrong:
                    args = list(base)
                    args[i] = v
                    mutations.append((tuple(args), {}))
                mutations.append(((), {p.name: self.hostile_for(p.type, own_class)[0]
                                       if self.hostile_for(p.type, own_class) else None}))
        room = max(0, MAX_CALLS_PER_MEMBER - len(structural))
        if len(mutations) > room:
            rnd = random.Random("%s:%s" % (SEED, label))
            mutations = rnd.sample(mutations, room)
        return structural + mutations

    # ------------------------------------------------------------ walking
    def qualname(self, owner, name):
        if owner is self.module:
            return name
        return "%s.%s" % (owner.__qualname__, name)

    def excluded(self, qualname, cls=None):
        reason = is_excluded(self.module_name, qualname, cls)
        if reason:
            self.rec.excluded.append("%s: %s" % (qualname, reason))
            self.rec.note("SKIP %s (%s)" % (qualname, reason))
            return True
        return False

    def run_unit(self, unit):
        if unit == "<module>":
            self.fuzz_module()
        else:
            cls = dict(self.classes).get(unit)
            if cls is None:
                raise LookupError("no class %s in %s" % (unit, self.module_name))
            self.fuzz_class(cls)
        # Collect what the calls left behind while the recorder still names the unit.
        self.rec.note("CALL gc.collect() after %s" % unit)
        self.keep.clear()
        self.hostile_cache.clear()
        self.hostile.clear()
        self.pool.clear()
        gc.collect()

    def fuzz_module(self):
        mod = self.module
        for name in sorted(vars(mod)):
            if name.startswith("_"):
                continue
            obj = vars(mod)[name]
            qn = name
            if isinstance(obj, type) and issubclass(obj, BaseException) and self.is_ours(obj):
                self.fuzz_exception(obj)
            elif isinstance(obj, type) and self.is_enum(obj) and self.is_ours(obj):
                self.fuzz_enum(mod, obj)
            elif isinstance(obj, type):
                continue  # its own unit
            elif callable(obj):
                if self.excluded(qn):
                    continue
                sigs = parse_signatures(getattr(obj, "__doc__", None), name)
                if not sigs and isinstance(obj, types.FunctionType):
                    sigs = python_signatures(obj)
                for args, kwargs in self.call_plan(sigs, None, qn):
                    self.rec.call(describe(qn, args, kwargs), obj, *args, **kwargs)
            else:
                self.rec.call("get %s" % qn, getattr, mod, name)

    def fuzz_exception(self, exc):
        for args in ((), ("message",), (None,), ("x" * HUGE_LEN,), ("\udcff",), (1, 2, 3)):
            ok, e = self.rec.call(describe(exc.__qualname__, args, {}), exc, *args)
            if ok:
                self.rec.call("str(%s)" % exc.__qualname__, str, e)
                self.rec.call("repr(%s)" % exc.__qualname__, repr, e)

    def fuzz_enum(self, owner, enum):
        qn = enum.__qualname__
        for v in (0, -1, 2 ** 31 - 1, 2 ** 31, -2 ** 63 - 1, 2 ** 64, None, "a", 1.5,
                  float("nan")):
            ok, e = self.rec.call(describe(qn, (v,), {}), enum, v)
            if ok:
                self.rec.call("repr(%s(%s))" % (qn, short(v)), repr, e)
                self.rec.call("int(%s(%s))" % (qn, short(v)), int, e)
        self.rec.call(describe(qn, (), {}), enum)
        self.rec.call(describe(qn, (1, 2), {}), enum, 1, 2)
        member = self.enum_member(enum)
        for op in ("__or__", "__and__", "__xor__", "__invert__", "__hash__", "__reduce__"):
            fn = getattr(member, op, None)
            if fn is None:
                continue
            for args in ((), (member,), (None,), (2 ** 64,), (object(),)):
                self.rec.call(describe("%s.%s" % (qn, op), args, {}), fn, *args)

    def fuzz_class(self, cls):
        qn = cls.__qualname__
        inst = self.instance_of(cls)
        hostile = self.hostile_instances(cls)
        others = self.other_instances(cls)

        if not self.excluded(qn + ".__init__", cls):
            sigs = parse_signatures(cls.__doc__, cls.__name__)
            ctor = cls
            try:
                ctor = type(cls.__name__ + "FuzzCtor", (cls,), {})
            except TypeError:
                pass
            for args, kwargs in self.call_plan(sigs, cls, qn + ".__init__"):
                for t in ((cls, ctor) if ctor is not cls else (cls,)):
                    ok, obj = self.rec.call(describe(t.__qualname__, args, kwargs), t,
                                            *args, **kwargs)
                    if ok:
                        self.keep.append(obj)
            if inst is not None:
                # Re-running the constructor on an existing object.
                for args in ((), (None,), (inst,)):
                    self.rec.call(describe(qn + ".__init__ again", args, {}),
                                  type(inst).__init__, inst, *args)

        instances = [i for i in [inst] + hostile if i is not None]
        for name in sorted(cls.__dict__):
            if name in SKIPPED_ATTRS:
                continue
            mqn = "%s.%s" % (qn, name)
            if self.excluded(mqn, cls):
                continue
            raw = cls.__dict__[name]
            if isinstance(raw, type):
                if self.is_enum(raw):
                    self.fuzz_enum(cls, raw)
                continue  # nested classes are units of their own
            tname = type(raw).__name__
            if tname in ("variabledescriptor", "getset_descriptor", "member_descriptor",
                         "property", "pyqtProperty") or (
                    hasattr(raw, "__get__") and hasattr(raw, "__set__")
                    and not callable(raw)):
                self.fuzz_attribute(cls, name, raw, instances, others)
            elif tname == "pyqtSignal" or tname == "pyqtBoundSignal":
                self.fuzz_signal(cls, name, instances)
            elif callable(raw) or hasattr(raw, "__get__"):
                self.fuzz_method(cls, name, instances, others)
            else:
                self.fuzz_plain_attribute(cls, name, instances)

        for obj in instances:
            self.fuzz_protocols(qn, obj, others)

        self.fuzz_deleted(cls)

    def fuzz_method(self, cls, name, instances, others):
        qn = "%s.%s" % (cls.__qualname__, name)
        try:
            unbound = getattr(cls, name)
        except Exception as e:
            self.rec.failures.append("getattr(%s) raised %s" % (qn, e)) \
                if isinstance(e, SystemError) else None
            return
        doc = getattr(unbound, "__doc__", None)
        sigs = parse_signatures(doc, name)
        if not sigs and isinstance(unbound, types.FunctionType):
            sigs = python_signatures(unbound)
        is_instance_method = any(s.has_self for s in sigs) or (not sigs and not isinstance(
            cls.__dict__.get(name), (staticmethod, classmethod)))
        plan = self.call_plan(sigs, cls, qn)
        # Through the class: static calls, and unbound calls with no self / a wrong self.
        for args, kwargs in plan:
            self.rec.call(describe(qn, args, kwargs), unbound, *args, **kwargs)
        if is_instance_method:
            for self_arg in [None, cls, object()] + others[:3]:
                for args, kwargs in plan[:6]:
                    self.rec.call(describe(qn, (self_arg,) + args, kwargs), unbound,
                                  self_arg, *args, **kwargs)
        if not instances:
            return
        # Bound to the default instance: the whole plan; to the hostile ones: part of it
        # through the base class implementation, which is what a library caller reaches.
        obj = instances[0]
        try:
            bound = getattr(obj, name)
        except Exception:
            bound = None
        if bound is not None:
            for args, kwargs in plan:
                self.rec.call(describe("<%s>.%s" % (cls.__qualname__, name), args, kwargs),
                              bound, *args, **kwargs)
        if is_instance_method:
            for h in instances[1:]:
                for args, kwargs in plan[:max(12, len(plan) // 4)]:
                    self.rec.call(describe(qn, (h,) + args, kwargs), unbound, h,
                                  *args, **kwargs)

    def fuzz_attribute(self, cls, name, raw, instances, others):
        qn = "%s.%s" % (cls.__qualname__, name)
        self.rec.call("get %s" % qn, getattr, cls, name)
        sample = None
        for obj in instances:
            ok, value = self.rec.call("get <%s>.%s" % (type(obj).__qualname__, name),
                                      getattr, obj, name)
            if ok and sample is None:
                sample = value
        if hasattr(raw, "__get__"):
            for other in [None, object()] + others[:3]:
                self.rec.call("%s.__get__(%s)" % (qn, short(other)), raw.__get__, other, cls)
        vtype = {str: "str", int: "int", float: "float", bool: "bool"}.get(type(sample))
        if vtype is None and sample is not None:
            vtype = type(sample).__qualname__ if self.is_ours(type(sample)) else "Any"
        values = self.hostile_for(vtype or "Any", cls) + self.generic_wrong() + others[:3]
        if sample is not None:
            values.append(sample)
        rnd = random.Random("%s:set:%s" % (SEED, qn))
        if len(values) > MAX_CALLS_PER_MEMBER // 2:
            values = rnd.sample(values, MAX_CALLS_PER_MEMBER // 2)
        for obj in instances:
            for v in values:
                self.rec.call("set <%s>.%s = %s" % (type(obj).__qualname__, name, short(v)),
                              setattr, obj, name, v)
            self.rec.call("del <%s>.%s" % (type(obj).__qualname__, name), delattr, obj, name)
        if hasattr(raw, "__set__"):
            for other in [None, object()] + others[:3]:
                self.rec.call("%s.__set__(%s, %s)" % (qn, short(other), short(sample)),
                              raw.__set__, other, sample)
        # Through the class (static members); whatever the class dict held is put back.
        before = cls.__dict__.get(name)
        for v in values[:10]:
            self.rec.call("set %s = %s" % (qn, short(v)), setattr, cls, name, v)
        if cls.__dict__.get(name) is not before:
            setattr(cls, name, before)

    def fuzz_plain_attribute(self, cls, name, instances):
        qn = "%s.%s" % (cls.__qualname__, name)
        self.rec.call("get %s" % qn, getattr, cls, name)
        for obj in instances:
            self.rec.call("get <%s>.%s" % (type(obj).__qualname__, name), getattr, obj, name)
            for v in (None, "x" * HUGE_LEN, float("nan")):
                self.rec.call("set <%s>.%s = %s" % (type(obj).__qualname__, name, short(v)),
                              setattr, obj, name, v)

    def fuzz_signal(self, cls, name, instances):
        for obj in instances:
            ok, sig = self.rec.call("get <%s>.%s" % (type(obj).__qualname__, name),
                                    getattr, obj, name)
            if not ok:
                continue
            emit = getattr(sig, "emit", None)
            if emit is None:
                continue
            for args in ((), (None,), (object(),), ("x" * HUGE_LEN,), (1, 2, 3, 4, 5)):
                self.rec.call(describe("<%s>.%s.emit" % (type(obj).__qualname__, name),
                                       args, {}), emit, *args)

    def fuzz_protocols(self, qn, obj, others):
        """The generated slots every instance may have: repr, str, hash, bool, len,
        iteration, comparison, copying and pickling."""
        label = "<%s>" % type(obj).__qualname__
        for fname, fn in (("repr", repr), ("str", str), ("hash", hash), ("bool", bool),
                          ("len", len), ("iter", lambda o: list(iter(o))[:10]),
                          ("copy.copy", copy.copy), ("copy.deepcopy", copy.deepcopy),
                          ("pickle", lambda o: pickle.loads(pickle.dumps(o))),
                          ("dir", dir)):
            self.rec.call("%s(%s)" % (fname, label), fn, obj)
        for other in [obj, None, 1, float("nan"), "x", object()] + others[:3]:
            for op in ("__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__",
                       "__contains__", "__getitem__", "__add__", "__sub__", "__mul__",
                       "__truediv__", "__iadd__"):
                fn = getattr(obj, op, None)
                if fn is not None:
                    self.rec.call("%s.%s(%s)" % (label, op, short(other)), fn, other)
        for key in (-1, 2 ** 31, 2 ** 63, -2 ** 63 - 1, slice(None, None, -1), "a", None):
            if hasattr(obj, "__getitem__"):
                self.rec.call("%s[%s]" % (label, short(key)), lambda o, k: o[k], obj, key)
            if hasattr(obj, "__setitem__"):
                self.rec.call("%s[%s] = None" % (label, short(key)),
                              lambda o, k: o.__setitem__(k, None), obj, key)
            if hasattr(obj, "__delitem__"):
                self.rec.call("del %s[%s]" % (label, short(key)),
                              lambda o, k: o.__delitem__(k), obj, key)

    def fuzz_deleted(self, cls):
        """Every member once more on an instance whose C++ object is gone."""
        obj = self.construct(cls, cls.__qualname__ + " (to delete)")
        if obj is None or self.is_application(cls):
            return
        try:
            if not self.sip.ispyowned(obj):
                return
        except TypeError:
            return  # not a sip wrapper
        self.rec.call("sip.delete(<%s>)" % cls.__qualname__, self.sip.delete, obj)
        for name in sorted(cls.__dict__):
            if name in SKIPPED_ATTRS or is_excluded(
                    self.module_name, "%s.%s" % (cls.__qualname__, name), cls):
                continue
            label = "<deleted %s>.%s" % (cls.__qualname__, name)
            ok, attr = self.rec.call("get " + label, getattr, obj, name)
            if ok and callable(attr) and not isinstance(attr, type):
                sigs = parse_signatures(getattr(attr, "__doc__", None), name)
                args = tuple(self.plausible(p.type) for p in sigs[0].params) if sigs else ()
                self.rec.call(describe(label, args, {}), attr, *args)
        for fname, fn in (("repr", repr), ("str", str), ("hash", hash), ("bool", bool)):
            self.rec.call("%s(<deleted %s>)" % (fname, cls.__qualname__), fn, obj)
        self.rec.call("sip.delete(<deleted %s>)" % cls.__qualname__, self.sip.delete, obj)


def make_application(module, unit):
    """The process's application object: the unit's own class when it is an application
    class (it is then fuzzed on that one instance), otherwise a QApplication."""
    try:
        from PyQt5.QtWidgets import QApplication
    except ImportError:
        return None
    cls = None
    if unit != "<module>":
        obj = module
        for part in unit.split("."):
            obj = getattr(obj, part, None)
        cls = obj
    from PyQt5.QtCore import QCoreApplication
    if isinstance(cls, type) and issubclass(cls, QCoreApplication):
        for args in ((["velm-fuzz"], True), (["velm-fuzz"],), ()):
            try:
                return cls(*args)
            except Exception:
                continue
    return QApplication.instance() or QApplication(["velm-fuzz"])
