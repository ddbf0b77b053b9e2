"""The built-in function library, and functions written in Python: registration, calls from
expressions (also from worker threads), lifetime while registered, failures."""

import gc
import threading
import weakref

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime, QVariant

from velm._core import (VlmDistanceArea, VlmExpression, VlmExpressionContext,
                        VlmExpressionContextScope, VlmExpressionFunction, VlmFeature, VlmField,
                        VlmFields, VlmGeometry, VlmInterval)

Parameter = VlmExpressionFunction.Parameter


def value(text, context=None):
    e = VlmExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    v = e.evaluate(context)
    assert not e.hasEvalError(), (text, e.evalErrorString())
    return v


def fails(text, context=None):
    e = VlmExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    assert e.evaluate(context) is None
    return e.hasEvalError()


@pytest.mark.parametrize('text, expected', [
    ('coalesce(NULL, NULL, 3, 4)', 3), ('coalesce(NULL)', None), ("if(1 > 2, 'x', 'y')", 'y'),
    ("if(NULL, 'x', 'y')", 'y'), ('nullif(1, 1)', None), ('nullif(1, 2)', 1), ('nullif(NULL, 2)', None),
    ('abs(-3)', 3), ('abs(-2.5)', 2.5), ('round(3.14159, 2)', 3.14), ('round(2.5)', 3), ('round(1234, -2)', 1200),
    ('floor(-1.5)', -2), ('ceil(1.2)', 2), ('sqrt(16)', 4.0), ('min(3, 1, 2)', 1), ('max(3, NULL, 5)', 5),
    ('min(NULL, NULL)', None), ('max(1, 2.5)', 2.5), ('clamp(1, 5, 3)', 3), ('clamp(1, -5, 3)', 1),
    ('scale_linear(5, 0, 10, 0, 100)', 50.0), ('scale_linear(-5, 0, 10, 0, 100)', 0.0),
    ('scale_exp(5, 0, 10, 0, 100, 2)', 25.0), ('pi()', 3.141592653589793), ('cos(0)', 1.0),
    ('sin(0)', 0.0), ('tan(0)', 0.0), ('atan2(1, 1)', 0.7853981633974483), ('degrees(pi())', 180.0),
    ('log10(100)', 2.0), ('log(2, 8)', 3.0), ('exp(0)', 1.0),
    ("to_int('42')", 42), ('to_int(2.6)', 3), ("to_real('1.5')", 1.5), ('to_string(12)', '12'),
    ('to_string(1.5)', '1.5'), ("to_date('2020-01-02')", QDate(2020, 1, 2)),
    ("to_datetime('2020-01-02T03:04:05')", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))),
    ("to_time('03:04:05')", QTime(3, 4, 5)),
    ("length('hello')", 5), ("length('')", 0), ("lower('AbC')", 'abc'), ("upper('abc')", 'ABC'),
    ("trim('  a b  ')", 'a b'), ("substr('hello', 2, 3)", 'ell'), ("substr('hello', -3)", 'llo'),
    ("substr('hello', 2)", 'ello'), ("substr('hello', 10)", ''), ("left('hello', 2)", 'he'), ("right('hello', 2)", 'lo'),
    ("left('hi', 10)", 'hi'), ("replace('aaa', 'a', 'b')", 'bbb'), ("replace('abc', '', 'x')", 'abc'),
    ("regexp_replace('a1b22', '\\d+', '#')", 'a#b#'), ("regexp_replace('ab', '(a)(b)', '\\2\\1')", 'ba'),
    ("regexp_match('abc', 'c')", 3), ("regexp_match('abc', 'z')", 0), ("concat('a', NULL, 1, 2.5)", 'a12.5'),
    ("strpos('hello', 'l')", 3), ("strpos('hello', 'z')", 0), ("format('%1-%2', 'a', 'b')", 'a-b'),
    ("format('%2 %1 %2', 'x', '%1')", '%1 x %1'), ("lpad('5', 3, '0')", '005'), ("rpad('5', 3, 'ab')", '5ab'),
    ("lpad('12345', 3, '0')", '123'),
    ("year(to_date('2020-03-04'))", 2020), ("month(to_date('2020-03-04'))", 3), ("day(to_date('2020-03-04'))", 4),
    ("week(to_date('2020-03-04'))", 10), ("hour(to_datetime('2020-03-04T05:06:07'))", 5),
    ("minute(to_datetime('2020-03-04T05:06:07'))", 6), ("second(to_datetime('2020-03-04T05:06:07'))", 7.0),
    ("day_of_week(to_date('2024-01-07'))", 0), ("day_of_week(to_date('2024-01-13'))", 6),
    ("day(age(to_datetime('2020-01-03T00:00:00'), to_datetime('2020-01-01T00:00:00')))", 2.0),
    ("hour(to_interval('1 day 2 hours'))", 26.0),
    ("to_date('2020-01-30') + to_interval('2 days')", QDate(2020, 2, 1)),
    ("day(to_date('2020-03-01') - to_date('2020-02-01'))", 29.0),
    ('color_rgb(255, 0, 10)', '255,0,10,255'), ('color_rgba(1, 2, 3, 4)', '1,2,3,4'), ('color_rgb(300, -1, 0)', '255,0,0,255'),
    ("ramp_color('greys', 0.5)", '128,128,128,255'), ("ramp_color('0,0,0;255,255,255', 1)", '255,255,255,255'),
    ("geom_to_wkt(geom_from_wkt('Point (1 2)'))", 'Point (1 2)'),
    ("area(geom_from_wkt('Polygon ((0 0, 2 0, 2 2, 0 2, 0 0))'))", 4.0),
    ("perimeter(geom_from_wkt('Polygon ((0 0, 2 0, 2 2, 0 2, 0 0))'))", 8.0),
    ("length(geom_from_wkt('LineString (0 0, 3 4)'))", 5.0),
    ("x(geom_from_wkt('Point (3 4)'))", 3.0), ("y(geom_from_wkt('Point (3 4)'))", 4.0),
    ("x(geom_from_wkt('Polygon ((0 0, 2 0, 2 2, 0 2, 0 0))'))", 1.0),
    ("intersects(geom_from_wkt('Point (1 1)'), buffer(geom_from_wkt('Point (0 0)'), 2))", 1),
    ("intersects(geom_from_wkt('Point (5 5)'), buffer(geom_from_wkt('Point (0 0)'), 2))", 0),
    ("geom_to_wkt(centroid(geom_from_wkt('LineString (0 0, 4 0)')))", 'Point (2 0)'),
    ("round(area(buffer(geom_from_wkt('Point (0 0)'), 1, 64)), 2)", 3.14),
])
def test_builtin_functions(text, expected):
    assert value(text) == expected


@pytest.mark.parametrize('text', [
    "sqrt(-1)", "to_int('abc')", "to_date('2020-13-45')", "to_interval('soon')", "log(1, 10)", "scale_linear(1, 5, 5, 0, 1)",
    "regexp_match('a', '(')", "geom_from_wkt('nonsense')", "area('text')", "ramp_color('nonesuch', 0.5)", "format()",
    "attribute('x', 'y')",
    # intervals that are not finite
    "to_interval('nan')", "to_interval('inf')", "to_interval('-inf')", "to_interval(1e308 * 10)",
    "to_date('2020-01-01') + 'inf'",
])
def test_function_failures_set_the_error(text):
    assert fails(text)


def test_null_arguments_give_null():
    for text in ("upper(NULL)", "abs(NULL)", "round(NULL)", "length(NULL)", "substr(NULL, 1)"):
        assert value(text) is None, text
    # an empty string is not NULL
    for text in ("''", "substr('abc', 5)", "left('abc', 0)", "'' || ''", "trim('  ')", "replace('a', 'a', '')"):
        v = value(text)
        assert v == '' and v is not None, text


def test_now_is_not_cached():
    e = VlmExpression('now()')
    e.prepare(None)
    assert isinstance(e.evaluate(), QDateTime)
    assert not e.rootNode().isStatic(e, None)


def test_record_and_geometry_functions():
    fields = VlmFields()
    fields.append(VlmField('name', QVariant.String))
    f = VlmFeature(fields, 12)
    f.setAttributes(['x'])
    f.setGeometry(VlmGeometry.fromWkt('Polygon ((0 0, 4 0, 4 3, 0 3, 0 0))'))
    ctx = VlmExpressionContext([VlmExpressionContextScope()])
    ctx.setFeature(f)
    assert value('$id', ctx) == 12
    assert value('$area', ctx) == 12.0
    assert value('$perimeter', ctx) == 14.0
    assert value('$length', ctx) == 0.0
    assert value('$x', ctx) == 2.0 and value('$y', ctx) == 1.5
    assert value('geom_to_wkt($geometry)', ctx).startswith('Polygon')
    assert isinstance(value('$geometry', ctx), VlmGeometry)
    assert value("attribute('name')", ctx) == 'x'
    assert value("attribute($currentfeature, 'name')", ctx) == 'x'
    assert value("attribute('missing')", ctx) is None
    assert VlmExpression('$area').needsGeometry() and VlmExpression('area($geometry)').needsGeometry()
    assert not VlmExpression("length('a')").needsGeometry()
    # with a calculator the units are those asked for
    e = VlmExpression('$area')
    calc = VlmDistanceArea()
    e.setGeomCalculator(calc)
    assert e.evaluate(ctx) == pytest.approx(12.0)


def test_function_registry():
    names = VlmExpression.BuiltinFunctions()
    for name in ('coalesce', 'round', 'regexp_replace', 'day_of_week', '$geometry', 'buffer', 'var'):
        assert name in names
    functions = VlmExpression.Functions()
    assert len(functions) == VlmExpression.functionCount()
    i = VlmExpression.functionIndex('ROUND')
    assert functions[i].name() == 'round'
    assert VlmExpression.isFunctionName('upper') and not VlmExpression.isFunctionName('nonesuch')
    assert VlmExpression.functionIndex('nonesuch') == -1
    assert VlmExpression.functionIndex('toint') == VlmExpression.functionIndex('to_int')  # alias
    assert not VlmExpression.unregisterFunction('round')  # built-in functions stay
    rnd = functions[i]
    assert [p.name() for p in rnd.parameters()] == ['value', 'places']
    assert rnd.params() == 2 and rnd.minParams() == 1
    assert not VlmExpression.registerFunction(None)


class Twice(VlmExpressionFunction):
    def __init__(self, name='py_twice'):
        super().__init__(name, 1, 'Custom', 'Doubles a value.')
        self.threads = set()

    def func(self, values, context, parent, node):
        self.threads.add(threading.get_ident())
        return values[0] * 2


def test_python_function_called_by_expressions():
    fn = Twice()
    assert VlmExpression.registerFunction(fn)
    try:
        assert not VlmExpression.registerFunction(Twice())  # the name is taken
        assert VlmExpression.Functions()[VlmExpression.functionIndex('py_twice')] is fn
        assert value('py_twice(21)') == 42
        assert value('py_twice(py_twice(1.5))') == 6.0
        assert value('py_twice(NULL)') is None  # null in, null out
        e = VlmExpression('py_twice(1, 2)')
        assert e.hasParserError() and e.parserErrors()[0].errorType == VlmExpression.ParserError.FunctionWrongArgs
        assert fn.helpText() == 'Doubles a value.'
    finally:
        assert VlmExpression.unregisterFunction('py_twice')
    assert VlmExpression('py_twice(1)').hasParserError()
    assert not VlmExpression.unregisterFunction('py_twice')


def test_registered_function_stays_alive():
    fn = Twice('py_kept')
    ref = weakref.ref(fn)
    assert VlmExpression.registerFunction(fn)
    del fn
    gc.collect()
    try:
        assert ref() is not None  # held by the registry
        assert value('py_kept(4)') == 8
    finally:
        assert VlmExpression.unregisterFunction('py_kept')
    gc.collect()
    assert ref() is None  # released with the registration


def test_transferred_function_is_deleted_by_clean():
    fn = Twice('py_owned')
    assert VlmExpression.registerFunction(fn, transferOwnership=True)
    ref = weakref.ref(fn)
    del fn
    gc.collect()
    assert ref() is not None
    assert value('py_owned(3)') == 6
    VlmExpression.cleanRegisteredFunctions()
    gc.collect()
    assert not VlmExpression.isFunctionName('py_owned')
    assert ref() is None


def test_python_function_from_worker_threads():
    fn = Twice('py_threads')
    assert VlmExpression.registerFunction(fn)
    try:
        fields = VlmFields()
        fields.append(VlmField('a', QVariant.Int))
        results = []
        lock = threading.Lock()
        # Every thread starts evaluating only when all are running, so that the calls overlap
        # even on a loaded machine.
        start = threading.Barrier(6)

        def work(k):
            f = VlmFeature(fields, k)
            f.setAttributes([k])
            ctx = VlmExpressionContext([VlmExpressionContextScope()])
            ctx.setFields(fields)
            ctx.setFeature(f)
            e = VlmExpression('py_threads("a") + 1')
            e.prepare(ctx)
            start.wait()
            out = [e.evaluate(ctx) for _ in range(200)]
            with lock:
                results.append((k, set(out)))

        threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert sorted(results) == [(k, {2 * k + 1}) for k in range(6)]
        assert len(fn.threads) >= 2
    finally:
        VlmExpression.unregisterFunction('py_threads')


def test_failing_python_function_gives_null(excepthook):
    class Broken(VlmExpressionFunction):
        def __init__(self):
            super().__init__('py_broken', 1, 'Custom')

        def func(self, values, context, parent, node):
            raise ValueError('broken on purpose')

    class Reporting(VlmExpressionFunction):
        def __init__(self):
            super().__init__('py_reporting', 1, 'Custom')

        def func(self, values, context, parent, node):
            parent.setEvalErrorString('no good: %s' % values[0])
            return 1

    broken, reporting = Broken(), Reporting()
    assert VlmExpression.registerFunction(broken) and VlmExpression.registerFunction(reporting)
    try:
        e = VlmExpression('py_broken(1)')
        assert e.evaluate() is None
        assert excepthook and excepthook[0][0] is ValueError
        e = VlmExpression('py_reporting(5)')
        assert e.evaluate() is None
        assert e.evalErrorString() == 'no good: 5'
    finally:
        VlmExpression.unregisterFunction('py_broken')
        VlmExpression.unregisterFunction('py_reporting')


def test_function_declarations():
    with pytest.raises(TypeError):
        VlmExpressionFunction('f', 1, 'Custom')
    fn = Twice()
    assert (fn.name(), fn.params(), fn.minParams(), fn.groups(), fn.group()) == ('py_twice', 1, 1, ['Custom'], 'Custom')
    assert not fn.lazyEval() and not fn.isContextual() and not fn.handlesNull()

    class Named(VlmExpressionFunction):
        def __init__(self, params, group):
            super().__init__('py_named', params, group)

        def func(self, values, context, parent, node):
            return values

    n = Named([Parameter('a'), Parameter('b', True)], '')
    assert (n.params(), n.minParams(), n.groups(), n.group()) == (2, 1, [], '')
    assert Named([], ['x', 'y']).groups() == ['x', 'y']
    assert (Named([], 'g').params(), Named([], 'g').minParams()) == (0, 0)
    with pytest.raises(TypeError):
        Named([1], 'g')
    assert VlmExpressionFunction.allParamsStatic(None, None, None)
    with pytest.raises(TypeError):
        VlmExpressionFunction.func(fn, [], None, None, None)


def test_python_function_with_named_parameters():
    class Join(VlmExpressionFunction):
        def __init__(self):
            super().__init__('py_join', [Parameter('left'), Parameter('right'), Parameter('sep', True, '-')], 'Custom')

        def func(self, values, context, parent, node):
            return values[2].join([values[0], values[1]])

    fn = Join()
    assert VlmExpression.registerFunction(fn)
    try:
        assert value("py_join('a', 'b')") == 'a-b'
        assert value("py_join('a', 'b', '+')") == 'a+b'
        assert value("py_join(right:='b', left:='a', sep:=':')") == 'a:b'
        assert value("py_join('a', sep:='/', right:='c')") == 'a/c'
        assert VlmExpression("py_join('a')").hasParserError()
    finally:
        VlmExpression.unregisterFunction('py_join')


def test_parameter_records():
    assert Parameter('Value') == Parameter('value', True, 5)
    assert Parameter('a') != Parameter('b')
    assert (Parameter('a') == 'a') is False
    p = Parameter('x')
    assert not p.optional() and not p.isSubExpression()
    assert p.defaultValue() is None or isinstance(p.defaultValue(), QVariant)
    assert Parameter(name='y', optional=True, defaultValue=3).defaultValue() == 3
    assert Parameter(p).name() == 'x'


def test_overridden_base_call_reaches_library():
    class Geo(Twice):
        def usesGeometry(self, node):
            return not super().usesGeometry(node)

    g = Geo('py_geo')
    assert g.usesGeometry(None) is True
    assert VlmExpression.registerFunction(g)
    try:
        assert VlmExpression('py_geo(1)').needsGeometry()
    finally:
        VlmExpression.unregisterFunction('py_geo')


def test_expression_outliving_its_function():
    first, second = Twice('py_first'), Twice('py_second')
    assert VlmExpression.registerFunction(first) and VlmExpression.registerFunction(second)
    e = VlmExpression('py_second(5)')
    assert VlmExpression.unregisterFunction('py_first')  # moves py_second to another index
    try:
        assert e.evaluate() == 10
    finally:
        assert VlmExpression.unregisterFunction('py_second')
    assert e.evaluate() is None
    assert 'py_second' in e.evalErrorString()


def test_copy_prepared_after_the_registry_changed_calls_its_function():
    class Dynamic(Twice):
        # evaluated at each call, not once by prepare()
        def isStatic(self, node, parent, context):
            return False

    first, second = Twice('py_before'), Dynamic('py_after')
    assert VlmExpression.registerFunction(first) and VlmExpression.registerFunction(second)
    e = VlmExpression('py_after(5)')
    assert VlmExpression.unregisterFunction('py_before')  # moves py_after to another index
    try:
        copy = VlmExpression(e)
        copy.prepare(VlmExpressionContext())  # on a copy of the tree of its own
        assert copy.evaluate() == 10, copy.evalErrorString()
    finally:
        assert VlmExpression.unregisterFunction('py_after')
    assert copy.evaluate() is None
    assert copy.evalErrorString() == "Function 'py_after' is no longer registered"
    assert copy.dump() == 'py_after(5)'


@pytest.mark.parametrize('owned', [False, True], ids=['owned by Python', 'owned by the engine'])
def test_function_unregistering_itself_inside_its_call(excepthook, owned):
    class Leaving(VlmExpressionFunction):
        def __init__(self):
            super().__init__('py_leaving', [Parameter('a'), Parameter('b', True, 1)], 'Custom')

        def func(self, values, context, parent, node):
            assert VlmExpression.unregisterFunction('py_leaving')
            # the call goes on with the whole function
            return '%s %d' % (self.name(), len(self.parameters()))

    fn = Leaving()
    ref = weakref.ref(fn)
    assert VlmExpression.registerFunction(fn, transferOwnership=owned)
    del fn
    e = VlmExpression('py_leaving(1)')
    assert e.evaluate() == 'py_leaving 2'
    assert excepthook == []
    gc.collect()
    assert ref() is None  # let go once its call returned
    assert e.evaluate() is None
    assert e.evalErrorString() == "Function 'py_leaving' is no longer registered"


def test_builtin_functions_called_directly():
    functions = VlmExpression.Functions()
    upper = functions[VlmExpression.functionIndex('upper')]
    assert upper.func(['abc'], None, None, None) == 'ABC'
    parent = VlmExpression('1')
    for name in VlmExpression.BuiltinFunctions():
        fn = functions[VlmExpression.functionIndex(name)]
        fn.func([], None, parent, None)  # too few values: an error or a value, never a crash
    assert upper.func([], None, parent, None) is None and parent.hasEvalError()
