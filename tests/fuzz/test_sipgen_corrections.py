"""The corrections that scripts/sipgen.py makes to the generated binding code, checked on a
small probe module that it generates and that is compiled here.

It also checks the descriptor check that velm._core installs in the sip runtime, which
reaches only classes with instance data members. The probe has the members whose
generated code is corrected (a `char *` static and a
double member, `__len__` and `__hash__` slots, pickle code, a pure virtual taking converted
arguments); velm._core does not have all of them yet, so these are the regression tests of
those fixes.
"""

import os
import shutil
import sys
import sysconfig
import textwrap

import pytest

import hangwatch

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIPGEN = os.path.join(ROOT, "scripts", "sipgen.py")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

PYPROJECT = """
[build-system]
requires = ["sip >=6.7, <7"]
build-backend = "sipbuild.api"

[tool.sip.metadata]
name = "velmsipprobe"

[tool.sip.project]
abi-version = "12.11"
sip-module = "PyQt5.sip"

[tool.sip.bindings._velmsipprobe]
sip-file = "probe.sip"
exceptions = true
release-gil = true
pep484-pyi = true
"""

PROBE_SIP = """
%Module(name=_velmsipprobe, keyword_arguments="All")
// As for the velm modules (through PyQt5's QtCore): `char *` converts as an ASCII string.
%DefaultEncoding "ASCII"

%ModuleHeaderCode
#include <string>
typedef std::string Text;

class Value
{
  public:
    static const char *label;
    double value = 1.5;
};

class Probe
{
  public:
    Probe() = default;
    virtual ~Probe() = default;
    virtual bool run( const Text &, const Text & ) = 0;
};

// A holder that hands out a part it keeps owning; the part counts its deletions.
class Part
{
  public:
    static int deleted;
    ~Part() { ++deleted; }
    int value = 7;
};

class Holder
{
  public:
    ~Holder() { delete mPart; }
    Part *part() { return mPart; }
    Part *made() { return new Part(); }
  private:
    Part *mPart = new Part();
};
%End

%ModuleCode
const char *Value::label = "value";
int Part::deleted = 0;
%End

// A string type whose conversion makes a temporary that the wrapper must release.
%MappedType Text /TypeHint="str"/
{
%ConvertToTypeCode
    if ( !sipIsErr )
        return PyUnicode_Check( sipPy );
    Py_ssize_t size;
    const char *utf8 = PyUnicode_AsUTF8AndSize( sipPy, &size );
    if ( !utf8 )
    {
        *sipIsErr = 1;
        return 0;
    }
    *sipCppPtr = new std::string( utf8, size );
    return sipGetState( sipTransferObj );
%End
%ConvertFromTypeCode
    return PyUnicode_FromStringAndSize( sipCpp->data(), sipCpp->size() );
%End
};

class Value
{
  public:
    Value();
%PickleCode
    sipRes = Py_BuildValue( "()" );
%End
    static const char *label;
    double value;
    int __len__() const;
%MethodCode
    sipRes = 3;
%End
    long __hash__() const;
%MethodCode
    sipRes = 7;
%End
};

class Probe
{
  public:
    Probe();
    virtual ~Probe();
    virtual bool run( const Text &a, const Text &b ) = 0;
};

class Part
{
  public:
    static int deleted;
    int value;
};

class Holder
{
  public:
    Holder();
    Part *part();
    Part *made() /Factory/;
};
"""

CHECKS = r'''
import gc, os, pickle, sys
from PyQt5 import sip
import _velmsipprobe as m

class P(m.Probe):
    pass

p = m.Value()
assert len(p) == 3 and hash(p) == 7 and isinstance(pickle.loads(pickle.dumps(p)), m.Value)

value = b"a-kept-value"
base = sys.getrefcount(value)
p.label = value
assert m.Value.label == "a-kept-value"
assert sys.getrefcount(value) == base + 1, (sys.getrefcount(value), base)
p.label = "other"
assert sys.getrefcount(value) == base

for name in ("label", "value"):
    for delete in (lambda: delattr(p, name),
                   lambda: m.Value.__dict__[name].__delete__(p)):
        try:
            delete()
        except AttributeError as e:
            assert "can't delete attribute '%s'" % name in str(e), e
        else:
            raise AssertionError("deleting %s did not raise" % name)
assert p.value == 1.5 and m.Value.label == "other"

# The abstract-method error releases what the wrapper converted (checked by size below;
# not under AddressSanitizer, which keeps freed memory in quarantine).
if "libasan" not in os.environ.get("LD_PRELOAD", ""):
    def rss():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    big = "x" * (1 << 22)  # 4 MiB in each temporary
    runner = P()
    for _ in range(3):
        try:
            m.Probe.run(runner, big, big)
        except Exception:
            pass
    before = rss()
    for _ in range(40):
        try:
            m.Probe.run(runner, big, big)
        except Exception as e:
            assert "abstract" in str(e), e
    assert rss() - before < 64 << 20, rss() - before

# Data member descriptors used by hand with objects that are not wrappers (the check is
# installed by velm._core for every module in the process).
import velm._core
for obj in (object(), 1, "x", []):
    for use in (lambda d: d.__get__(obj, m.Value), lambda d: d.__set__(obj, 2.0),
                lambda d: d.__delete__(obj)):
        try:
            use(m.Value.__dict__["value"])
        except TypeError as e:
            assert "cannot be used with" in str(e), e
        else:
            raise AssertionError("a descriptor accepted %r" % (obj,))
assert m.Value.__dict__["value"].__get__(p, m.Value) == 1.5

# A part handed out by a temporary holder keeps the holder (and so itself) alive; the holder
# goes with the part's last reference. A factory's result is Python's own and keeps nothing.
part = m.Holder().part()
gc.collect()
assert m.Part.deleted == 0 and part.value == 7
del part
gc.collect()
assert m.Part.deleted == 1, m.Part.deleted
made = m.Holder().made()
gc.collect()
assert m.Part.deleted == 2 and made.value == 7 and sip.ispyowned(made)
del made
assert m.Part.deleted == 3

sip.delete(p)
for name, fn in (("len", len), ("hash", hash), ("pickle", pickle.dumps)):
    try:
        fn(p)
    except RuntimeError as e:
        assert "deleted" in str(e), (name, e)
    else:
        raise AssertionError(name + " of a deleted object did not raise")
print("PROBE OK")
'''


def test_corrected_generated_code(tmp_path):
    if shutil.which("sip-build", path="/usr/bin:" + os.environ.get("PATH", "")) is None:
        pytest.skip("sip-build is not installed")
    src = tmp_path / "src"
    src.mkdir()
    (src / "pyproject.toml").write_text(PYPROJECT)
    (src / "probe.sip").write_text(PROBE_SIP)
    out = tmp_path / "out"
    gen = hangwatch.run([PYTHON, SIPGEN, str(src), str(tmp_path / "staging"), str(out), "1",
                          "_velmsipprobe"], capture_output=True, text=True, cpu=300)
    assert gen.returncode == 0, gen.stdout + gen.stderr

    ext = sysconfig.get_config_var("EXT_SUFFIX")
    lib = tmp_path / ("_velmsipprobe" + ext)
    cc = hangwatch.run(
        ["g++", "-std=c++17", "-shared", "-fPIC", "-O0", "-w",
         "-I" + sysconfig.get_paths()["include"], "-I" + str(out / "_velmsipprobe"),
         # the helpers every generated part includes, as the module builds have them
         "-I" + os.path.join(ROOT, "core", "conversions"),
         str(out / "_velmsipprobe" / "sip_velmsipprobepart0.cpp"), "-o", str(lib)],
        capture_output=True, text=True, cpu=300)
    assert cc.returncode == 0, cc.stderr[-3000:]

    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(tmp_path)] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]))
    run = hangwatch.run([PYTHON, "-c", textwrap.dedent(CHECKS)], env=env,
                        capture_output=True, text=True, cpu=120)
    assert run.returncode == 0 and "PROBE OK" in run.stdout, (
        "status %d\n%s\n%s" % (run.returncode, run.stdout, run.stderr[-3000:]))
