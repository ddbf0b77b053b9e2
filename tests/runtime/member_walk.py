"""Child process of the module-wide member walks (test_member_walks.py).

    python3 member_walk.py colours|flags|keywords TABLE OUT

Walks every bound class of velm._core and velm._server, calls the members that a walk is
about and writes a JSON report to OUT. Before each call it writes the call's name to
standard error, so that the parent can name the call that brought the process down.

Arguments that a walk does not look at get plausible values of their annotated types, made
by the API fuzzer's value tables (tests/fuzz/fuzz_walker.py). A call whose other arguments
are refused (a TypeError with the walked argument left as a correct value) proves nothing
and is reported as unchecked.
"""

import io
import json
import keyword
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz"))

from fuzz_exclusions import is_excluded  # noqa: E402
from fuzz_walker import Fuzzer, Recorder, parse_signatures, split_top_level  # noqa: E402

MODULES = ("velm._core", "velm._server")
SKIPPED_KINDS = ("pyqtSignal", "pyqtBoundSignal", "variabledescriptor", "getset_descriptor",
                 "member_descriptor", "property", "pyqtProperty")


# The walks of the keyword check, kept until the report is written (see main).
WALKS = {}


def progress(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


class Walk:
    def __init__(self, module_name):
        self.fuzzer = Fuzzer(module_name, Recorder(io.StringIO()))
        self.module_name = module_name

    def classes(self):
        return [(n, c) for n, c in self.fuzzer.classes if not issubclass(c, BaseException)]

    def members(self, cls):
        """(name, bound-or-static callable getter, signatures) of the methods of cls,
        constructors included (name "__init__")."""
        yield "__init__", None, parse_signatures(cls.__doc__, cls.__name__)
        for name in sorted(dir(cls)):
            if name.startswith("__"):
                continue
            try:
                value = getattr(cls, name)
            except Exception:
                continue
            raw = cls.__dict__.get(name)  # sip fills the dict on first access
            if raw is None or isinstance(raw, type) or type(raw).__name__ in SKIPPED_KINDS:
                continue
            if not callable(raw) and type(raw).__name__ != "methoddescriptor":
                continue
            yield name, raw, parse_signatures(getattr(value, "__doc__", None), name)

    def target(self, cls, name, sig):
        """The callable for one signature: the class, a static method or a method bound to
        a default instance; None when no instance can be made."""
        if name == "__init__":
            return cls
        if sig.has_self:
            inst = self.fuzzer.instance_of(cls)
            # An abstract class is reached through the first bound subclass that can be made.
            for _, sub in self.classes():
                if inst is not None:
                    break
                if sub is not cls and issubclass(sub, cls):
                    inst = self.fuzzer.instance_of(sub)
            return getattr(inst, name) if inst is not None else None
        return getattr(cls, name)

    def excluded(self, cls, name):
        qn = cls.__qualname__ + ("" if name == "__init__" else "." + name)
        return is_excluded(self.module_name, qn, cls)

    def args_for(self, sig, index):
        """Plausible values of the required arguments and of those up to index."""
        required = max([i for i, p in enumerate(sig.params) if not p.optional] + [index])
        return [self.fuzzer.plausible(p.type) for p in sig.params[:required + 1]]


def outcome(fn, args, kwargs=None):
    """("ok", None) or (exception type name, message)."""
    try:
        fn(*args, **(kwargs or {}))
    except SystemError as e:
        return "SystemError", str(e)
    except Exception as e:
        return type(e).__name__, str(e)
    return "ok", None


# ---------------------------------------------------------------- colours
def colour_kind(ptype):
    t = ptype.replace(" ", "")
    if t.startswith(("Iterable[", "List[", "Optional[", "Tuple[")):
        return None
    if t == "QPen" or t.startswith("Union[QPen,"):
        return "pen"
    if t == "QColor" or t.startswith("Union[QColor,"):
        return "colour"
    return None


def walk_colours(report):
    from PyQt5.QtCore import Qt
    from PyQt5.QtGui import QColor, QPen
    for module_name in MODULES:
        walk = Walk(module_name)
        for cname, cls in walk.classes():
            for name, _, sigs in walk.members(cls):
                label = "%s.%s" % (cname, name)
                for sig in sigs:
                    for i, p in enumerate(sig.params):
                        kind = colour_kind(p.type)
                        if kind is None:
                            continue
                        entry = "%s(%s)" % (label, p.name)
                        if walk.excluded(cls, name):
                            report["unchecked"].append(entry + ": excluded from calls")
                            continue
                        fn = walk.target(cls, name, sig)
                        if fn is None:
                            report["unchecked"].append(entry + ": no instance")
                            continue
                        args = walk.args_for(sig, i)

                        def call(value, what):
                            args[i] = value
                            progress("CALL %s with %s" % (entry, what))
                            return outcome(fn, args)

                        good = QPen(QColor(255, 0, 0)) if kind == "pen" else QColor(255, 0, 0)
                        base = call(good, "a correct value")
                        if base[0] == "TypeError":
                            report["unchecked"].append("%s: other arguments refused (%s)" % (
                                entry, base[1]))
                            continue
                        accepted = [(Qt.red, "Qt.red")]
                        if kind == "pen":
                            accepted.append((QColor(0, 0, 255), "a QColor"))
                        for value, what in accepted:
                            got = call(value, what)
                            if got[0] != base[0]:
                                report["failures"].append("%s with %s: %s %s (a correct value: %s)" % (
                                    entry, what, got[0], got[1], base[0]))
                        for value, what in ((Qt.GlobalColor(1000), "Qt.GlobalColor(1000)"),
                                            (Qt.GlobalColor(-1), "Qt.GlobalColor(-1)"),
                                            (7, "the int 7")):
                            got = call(value, what)
                            if got[0] != "TypeError":
                                report["failures"].append("%s with %s: %s, not TypeError" % (
                                    entry, what, got[0]))
                        report["checked"].append(entry)


# ---------------------------------------------------------------- flags
def flag_types(walk):
    """(flags type, enumeration, owner) of every flag-set type of the module: a class whose
    docstring lists a constructor "X.Flags(f: Union[X.Flags, X.Flag])"."""
    found = []
    for cname, cls in walk.classes():
        qn = cls.__qualname__
        for sig in parse_signatures(cls.__doc__, qn):
            if len(sig.params) != 1 or not sig.params[0].type.startswith("Union["):
                continue
            parts = split_top_level(sig.params[0].type[6:-1])
            if len(parts) == 2 and parts[0] == qn:
                enum = walk.fuzzer.resolve(parts[1])
                owner = walk.fuzzer.resolve(qn.rpartition(".")[0])
                if enum is not None and owner is not None:
                    found.append((cls, enum, owner))
                    break
    return found


def walk_flags(report, plain_int_enums):
    for module_name in MODULES:
        walk = Walk(module_name)
        types_ = flag_types(walk)
        by_hint = {}
        for flags, enum, owner in types_:
            qn = flags.__qualname__
            members = sorted({getattr(owner, k) for k in dir(owner)
                              if type(getattr(owner, k, None)) is enum}, key=int)
            # An enumeration without members (kept for later use) is combined from values.
            nonzero = [m for m in members if int(m)] or members or [enum(1), enum(2)]
            a, b = nonzero[0], nonzero[-1]
            progress("CALL %s.__or__" % enum.__qualname__)
            combined = a | b
            if enum.__qualname__ in plain_int_enums:
                if isinstance(combined, flags) or type(combined) is not int:
                    report["failures"].append("%s | %s gives %r, not a plain int" % (
                        a, b, combined))
                combined = flags(a) | b
            elif not isinstance(combined, flags):
                report["failures"].append("%s.%s | %s.%s gives %s, not %s" % (
                    enum.__qualname__, a, enum.__qualname__, b, type(combined).__name__, qn))
                continue
            if int(combined) != int(a) | int(b) or flags(combined) != combined:
                report["failures"].append("%s: combined value %d" % (qn, int(combined)))
            by_hint[qn] = (flags, combined)
            by_hint["Union[%s, %s]" % (qn, enum.__qualname__)] = (flags, combined)
            report["types"].append(qn)

        for cname, cls in walk.classes():
            for name, _, sigs in walk.members(cls):
                for sig in sigs:
                    for i, p in enumerate(sig.params):
                        if p.type.replace(" ", "") not in {k.replace(" ", "") for k in by_hint}:
                            continue
                        flags, combined = next(v for k, v in by_hint.items()
                                               if k.replace(" ", "") == p.type.replace(" ", ""))
                        entry = "%s.%s(%s)" % (cname, name, p.name)
                        if walk.excluded(cls, name):
                            continue
                        fn = walk.target(cls, name, sig)
                        if fn is None:
                            continue
                        args = walk.args_for(sig, i)
                        args[i] = flags()
                        progress("CALL %s with an empty flag set" % entry)
                        base = outcome(fn, args)
                        if base[0] == "TypeError":
                            continue
                        args[i] = combined
                        progress("CALL %s with two members combined" % entry)
                        got = outcome(fn, args)
                        if got[0] != base[0]:
                            report["failures"].append("%s with %r: %s %s" % (
                                entry, combined, got[0], got[1]))
                        else:
                            report["taken"].setdefault(flags.__qualname__, []).append(entry)


# ---------------------------------------------------------------- keywords
def walk_keywords(report, table):
    """table: JSON lines {"member": "Class.member", "params": [[name, type], ...]}: the
    member takes those arguments by those keywords ("Class.__init__" for a constructor).
    Every member is called once with every argument given by keyword; a call is refused
    for its keywords when each overload that sip tried names an invalid keyword."""
    walks = WALKS
    for line in table:
        row = json.loads(line)
        qn, params = row["member"], row["params"]
        cname, _, mname = qn.rpartition(".")
        cls = None
        for module_name in MODULES:
            obj = sys.modules.get(module_name) or __import__(module_name, fromlist=["x"])
            for part in cname.split("."):
                obj = getattr(obj, part, None)
            if isinstance(obj, type):
                cls = obj
                break
        if cls is None or (mname != "__init__" and not hasattr(cls, mname)):
            report["failures"].append("%s: not bound" % qn)
            continue
        w = walks.get(cls.__module__) or walks.setdefault(cls.__module__, Walk(cls.__module__))
        if w.excluded(cls, mname):
            report["unchecked"].append(qn + ": excluded from calls")
            continue
        sigs = parse_signatures(cls.__doc__ if mname == "__init__" else
                                getattr(getattr(cls, mname), "__doc__", None),
                                cls.__name__ if mname == "__init__" else mname)
        has_self = any(s.has_self for s in sigs) or (mname != "__init__" and not sigs)
        fake = type("Sig", (), {"has_self": has_self})
        # A fresh instance for each member: what earlier calls left in it stays out.
        w.fuzzer.keep.append(w.fuzzer.pool.pop(cls, None))
        fn = w.target(cls, mname, fake)
        if fn is None:
            report["unchecked"].append(qn + ": no instance")
            continue
        # A Python keyword as an argument name is shown as "pass_" and given as "pass".
        kwargs = {(name[:-1] if name.endswith("_") and keyword.iskeyword(name[:-1]) else name):
                  w.fuzzer.plausible(ptype) for name, ptype in params}
        progress("CALL %s(%s) by keyword" % (qn, ", ".join(kwargs)))
        got = outcome(fn, [], kwargs)
        if got[0] == "TypeError" and keyword_refused(got[1]):
            report["failures"].append("%s(%s): %s" % (qn, ", ".join(kwargs), got[1]))
        else:
            report["checked"].append(qn)


def keyword_refused(message):
    """Whether sip refused a call for its keywords: in every overload it tried."""
    lines = [l.strip() for l in message.splitlines()]
    reasons = [l.split(":", 1)[1] for l in lines if l.startswith("overload ")] or [message]
    return all("keyword argument" in r for r in reasons)


def main():
    mode, table_path, out = sys.argv[1:4]
    from PyQt5.QtWidgets import QApplication
    app = QApplication.instance() or QApplication(["velm-walk"])  # noqa: F841
    table = []
    if table_path != "-":
        with open(table_path) as f:
            table = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    report = {"failures": [], "checked": [], "unchecked": [], "types": [], "taken": {}}
    if mode == "colours":
        walk_colours(report)
    elif mode == "flags":
        walk_flags(report, set(table))
    elif mode == "keywords":
        walk_keywords(report, table)
    else:
        raise SystemExit("unknown walk " + mode)
    with open(out, "w") as f:
        json.dump(report, f)
    # The walk ends normally: the objects that its calls made and tied together with
    # plausible arguments are freed at exit, which must not crash either.
    progress("CALL none: the walk ends and its objects are freed")

if __name__ == "__main__":
    main()
