"""The type stubs shipped beside the extension modules (`_core.pyi`, `_server.pyi`, with the
package's `py.typed` marker): they declare what the live modules have, with the signatures
their docstrings give, and a type checker reads them.

The signatures are compared through `ast`: each docstring signature line is parsed as a
function definition, as is each stub definition, and the two are brought to one form (the
stub writes `typing.`, module prefixes and quoted forward references, `= ...` for defaults and
`-> None` for procedures; a docstring names an unnamed argument by its type alone).
"""

import ast
import functools
import os
import re
import sys

import pytest

import hangwatch

import velm
from velm import _core, _server

PACKAGE = os.path.dirname(velm.__file__)
MODULES = {'_core': _core, '_server': _server}


@functools.lru_cache(maxsize=None)
def _stub(name):
    with open(os.path.join(PACKAGE, name + '.pyi'), encoding='utf-8') as f:
        return ast.parse(f.read())


_PREFIXES = re.compile(r'\b(?:typing|QtCore|QtGui|QtWidgets|QtXml|QtNetwork|QtSql|QtPrintSupport|'
                       r'PyQt5\.sip|sip|_core)\.')


def _type(node):
    if node is None:
        return None
    text = _PREFIXES.sub('', ast.unparse(node)).replace("'", '')
    return re.sub(r'\bobject\b', 'Any', text)


def _signature(fn, static):
    """(static, ((name, type, has default), ...), return type) of a parsed definition."""
    args = fn.args.posonlyargs + fn.args.args
    params = []
    for i, a in enumerate(args):
        if i == 0 and not static:
            params.append(('self', None, False))        # the bound argument, whatever its name
            continue
        name, kind = a.arg, _type(a.annotation)
        if kind is None:                                 # docstring: an unnamed argument
            name, kind = '', a.arg
        elif re.fullmatch(r'a\d+', name):                 # stub: an unnamed argument
            name = ''
        params.append((name, kind, False))
    for k in range(1, len(fn.args.defaults) + 1):
        params[-k] = params[-k][:2] + (True,)
    assert fn.args.vararg is None and fn.args.kwarg is None, ast.unparse(fn)
    return static, tuple(params), _type(fn.returns) or 'None'


def _stub_class(tree, path):
    body = tree.body
    for part in path.split('.'):
        node = next(n for n in body if isinstance(n, ast.ClassDef) and n.name == part)
        body = node.body
    return node


def _stub_members(cls):
    """{name: set of signatures} of the methods, and the names of the other members."""
    methods, others = {}, set()
    for node in cls.body:
        if isinstance(node, ast.FunctionDef):
            static = any(ast.unparse(d) == 'staticmethod' for d in node.decorator_list)
            methods.setdefault(node.name, set()).add(_signature(node, static))
        elif isinstance(node, ast.ClassDef):
            others.add(node.name)
        elif isinstance(node, ast.Assign):
            others.update(t.id for t in node.targets)
    return methods, others


def _doc_signatures(cls, name):
    """The signatures of a live member's docstring, or None when it has no signature line."""
    lines = [l for l in (getattr(cls, name).__doc__ or '').splitlines() if l.startswith(name + '(')]
    if not lines:
        return None
    static = isinstance(cls.__dict__[name], staticmethod) or not any(
        l.startswith(name + '(self') for l in lines)
    sigs = set()
    for line in lines:
        # an enumeration member named by a keyword (X.None) as a default value
        line = re.sub(r'\.None\b', '.None_', line)
        sigs.add(_signature(ast.parse('def %s: ...' % line).body[0], static))
    return sigs


CLASSES = [
    ('_core', 'VlmPointXY'),
    ('_core', 'VlmRectangle'),
    ('_core', 'VlmGeometry'),
    ('_core', 'VlmFeature'),
    ('_core', 'VlmVectorLayer'),
    ('_core', 'VlmMapSettings'),
    # a method with an argument named self
    ('_core', 'VlmVectorDataProvider'),
    # an enumeration with a member named None, used as a default value
    ('_core', 'VlmProviderRegistry'),
    ('_core', 'Velm.MessageLevel'),
    # namespaces: their functions are called on the namespace
    ('_core', 'VlmZipUtils'),
    ('_core', 'VlmHstoreUtils'),
    ('_server', 'VlmServerProjectUtils'),
    ('_server', 'VlmServerParameters'),
]


@pytest.mark.parametrize('module,path', CLASSES, ids=['.'.join(c) for c in CLASSES])
def test_stub_declares_the_docstring_signatures(module, path):
    live = functools.reduce(getattr, path.split('.'), MODULES[module])
    methods, others = _stub_members(_stub_class(_stub(module), path))
    assert methods or others

    for name in others:
        assert hasattr(live, name), name
    for name, stub_sigs in methods.items():
        assert hasattr(live, name), name
        if name.startswith('__'):
            continue
        doc_sigs = _doc_signatures(live, name)
        if doc_sigs is not None:
            assert stub_sigs == doc_sigs, name

    # every documented method and every enumeration value of the live class is in the stub
    for name, value in vars(live).items():
        if name.startswith('_') or name == 'staticMetaObject':
            continue
        if callable(getattr(live, name)) and not isinstance(value, int):
            if _doc_signatures(live, name) is not None:
                assert name in methods, name
        elif isinstance(value, int) and name != 'None':
            assert name in others, name


def test_package_is_marked_typed():
    assert os.path.isfile(os.path.join(PACKAGE, 'py.typed'))


# A short script as a user writes it; the last line is a deliberate type error, which shows
# that the checker reads the stubs (with no stubs every name would be Any).
SCRIPT = '''\
from velm import _core, _server
from velm._core import VlmGeometry, VlmPointXY, VlmRectangle, VlmVectorLayer, VlmZipUtils

point = VlmPointXY(1.5, 2.0)
x: float = point.x() + point.distance(VlmPointXY(0.0, 0.0))
rect = VlmRectangle(0.0, 0.0, 10.0, 5.0)
rect.combineExtentWith(point)
area: float = VlmGeometry.fromRect(rect).area()
wkt: str = VlmGeometry.fromWkt("POINT(1 2)").asWkt()
layer = VlmVectorLayer("Point?crs=EPSG:4326", "points", "memory")
valid: bool = layer.isValid()
relations = layer.dataProvider().discoverRelations(self=layer, layers=[])
zipped: bool = VlmZipUtils.isZipFile("project.vlk")
level = getattr(_core.Velm.MessageLevel, "None")
server = _server.VlmServerParameters()
flag: _core.VlmMapSettings.Flag = _core.VlmMapSettings.Antialiasing
name: int = rect.toString()
'''


SANITIZER_SETTINGS = ('LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS', 'PYTHONMALLOC')


def test_mypy_checks_a_script_against_the_stubs(tmp_path):
    script = tmp_path / 'use_velm.py'
    script.write_text(SCRIPT)
    # the package is found where the interpreter finds it (PYTHONPATH), as an installed
    # package with type information; the cache goes into the test's own folder. mypy only
    # reads the stubs and never loads the modules: it runs without the sanitizer runtime that
    # an instrumented build preloads into the tests' interpreter.
    env = {k: v for k, v in os.environ.items() if k not in SANITIZER_SETTINGS}
    env['PYTHONPATH'] = os.pathsep.join(
        [os.path.dirname(PACKAGE)] + [p for p in os.environ.get('PYTHONPATH', '').split(os.pathsep) if p])
    r = hangwatch.run(
        [sys.executable, '-m', 'mypy', '--python-executable', sys.executable,
         '--cache-dir', str(tmp_path / 'cache'), '--no-error-summary', '--show-error-codes',
         script.name],
        cwd=str(tmp_path), env=env, capture_output=True, text=True, cpu=300)
    assert 'No module named mypy' not in r.stderr, 'mypy (Debian mypy) is needed: scripts/deps installs it'
    errors = [l for l in r.stdout.splitlines() if ': error:' in l]
    last = len(SCRIPT.splitlines())
    assert errors == ['%s:%d: error: Incompatible types in assignment (expression has type "str", '
                      'variable has type "int")  [assignment]' % (script.name, last)], r.stdout + r.stderr
