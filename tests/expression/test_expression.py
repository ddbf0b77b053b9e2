"""The expression language: parsing, operators, three-valued logic, evaluation in a context,
preparation, referenced names, parse errors and their positions, and the expression's own API."""

import threading

import pytest
from PyQt5.QtCore import QVariant

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope,
                        VlmExpressionNodeBinaryOperator, VlmFeature, VlmFeatureRequest, VlmField,
                        VlmFields, VlmGeometry)

ParserError = VlmExpression.ParserError


def value(text, context=None):
    e = VlmExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    v = e.evaluate(context) if context is not None else e.evaluate()
    assert not e.hasEvalError(), e.evalErrorString()
    return v


@pytest.fixture
def fields():
    f = VlmFields()
    f.append(VlmField('a', QVariant.Int))
    f.append(VlmField('s', QVariant.String))
    f.append(VlmField('b', QVariant.Double))
    f.append(VlmField('with space', QVariant.Int))
    return f


@pytest.fixture
def context(fields):
    feature = VlmFeature(fields, 7)
    feature.setAttributes([3, 'hello', None, 9])
    feature.setGeometry(VlmGeometry.fromWkt('LineString (0 0, 3 4)'))
    scope = VlmExpressionContextScope('test')
    scope.setVariable('x', 42)
    scope.setVariable('name', 'velm')
    ctx = VlmExpressionContext()
    ctx.appendScope(scope)
    ctx.setFields(fields)
    ctx.setFeature(feature)
    return ctx


@pytest.mark.parametrize('text, expected', [
    ('42', 42), ('1.5', 1.5), ('.5', 0.5), ('1e3', 1000.0), ("'it''s'", "it's"), ("''", ''),
    ('TRUE', True), ('false', False), ('NULL', None), ('9999999999', 9999999999),
    ('1 + 2 * 3', 7), ('(1 + 2) * 3', 9), ('2 ^ 3 ^ 2', 512), ('-2 ^ 2', -4), ('2 ^ -1', 0.5),
    ('7 / 2', 3.5), ('7 // 2', 3), ('-7 // 2', -4), ('7 % 3', 1), ('- - 3', 3), ('10 - 2 - 3', 5),
    ('1 / 0', None), ('1 // 0', None), ('5 % 0', None), ("'a' || 'b'", 'ab'), ("'a' || NULL", None),
    ("'a' + 'b'", 'ab'), ('1 + 2.5', 3.5), ('9223372036854775807 + 1', 9.223372036854776e18),
    ('1 = 1', 1), ('1 <> 1', 0), ('1 != 2', 1), ('2 < 10', 1), ("'2' < '10'", 0), ("'1' = 1", 1),
    ('1 = 1.0', 1), ('3 >= 3', 1), ('3 <= 2', 0), ('1 = NULL', None), ('NULL = NULL', None),
])
def test_literals_and_operators(text, expected):
    assert value(text) == expected


@pytest.mark.parametrize('text, expected', [
    ('TRUE AND NULL', None), ('FALSE AND NULL', 0), ('NULL AND FALSE', 0), ('TRUE OR NULL', 1),
    ('NULL OR TRUE', 1), ('FALSE OR NULL', None), ('NOT NULL', None), ('NOT TRUE', 0),
    ('NOT 1 = 2', 1), ('1 = 1 AND 2 = 2 OR 1 = 0', 1), ('FALSE AND FALSE OR TRUE', 1),
    ('NULL IS NULL', 1), ('1 IS NULL', 0), ('1 IS NOT NULL', 1), ('NULL IS NOT NULL', 0), ('2 IS 2', 1),
    ('1 IN (1, 2)', 1), ('3 IN (1, 2)', 0), ('3 NOT IN (1, 2)', 1), ('3 IN (1, NULL)', None),
    ('1 IN (1, NULL)', 1), ('NULL IN (1)', None), ("'b' IN ('a', 'b')", 1),
    ("'abc' LIKE 'a%'", 1), ("'abc' LIKE 'A%'", 0), ("'abc' ILIKE 'A_C'", 1), ("'abc' NOT LIKE 'x%'", 1),
    ("'abc' NOT ILIKE 'ABC'", 0), ("'a.c' LIKE 'a.c'", 1), ("'abc' LIKE 'a.c'", 0), ("'50%' LIKE '50\\%'", 1),
    ("'line1\nline2' LIKE 'line1%'", 1), ("'abc' ~ 'b'", 1), ("'abc' ~ '^b'", 0), ('NULL LIKE \'a\'', None),
    ("CASE WHEN 1 = 2 THEN 'a' WHEN 2 = 2 THEN 'b' ELSE 'c' END", 'b'),
    ("CASE WHEN 1 = 2 THEN 'a' END", None), ("CASE WHEN NULL THEN 1 ELSE 2 END", 2),
])
def test_logic_and_comparisons(text, expected):
    assert value(text) == expected


@pytest.mark.parametrize('text, expected', [
    # a run of % is one %: a long run behind a failed match never finished
    pytest.param("'" + 'a' * 3000 + "' LIKE '" + '%' * 5000 + "x'", 0, id='run-fails'),
    pytest.param("'" + 'a' * 3000 + "x' LIKE '" + '%' * 5000 + "x'", 1, id='run-matches'),
    pytest.param("'a%b' LIKE 'a%%\\%%%b'", 1, id='escaped-percent-in-run'),
    pytest.param("'ab' LIKE 'a%%\\%%%b'", 0, id='escaped-percent-missing'),
])
def test_like_with_runs_of_percent(text, expected):
    assert value(text) == expected


def test_comments_and_layout():
    assert value("1 /* a comment */ +\n -- to the end of the line\n 2") == 3
    assert value('-- only a comment\n5') == 5


def test_columns_variables_and_feature(context):
    assert value('"a" * 2 + length("s")', context) == 11
    assert value('a + 1', context) == 4
    assert value('"with space"', context) == 9
    assert value('"b" IS NULL', context) == 1
    assert value('@x + 1', context) == 43
    assert value("var('name')", context) == 'velm'
    assert value('@missing', context) is None
    assert value('$id', context) == 7
    assert value('$length', context) == 5.0
    assert value("attribute('s')", context) == 'hello'


def test_prepare_resolves_and_reports_missing_columns(context):
    e = VlmExpression('"a" + "A"')  # column names match regardless of case
    assert e.prepare(context)
    assert e.evaluate(context) == 6
    missing = VlmExpression('"nope" + 1')
    assert not missing.prepare(context)
    assert missing.evaluate(context) is None
    assert missing.hasEvalError() and 'nope' in missing.evalErrorString()


def test_static_nodes_are_cached_by_prepare(context):
    calls = []

    from velm._core import VlmExpressionFunction

    class Counted(VlmExpressionFunction):
        def __init__(self):
            super().__init__('counted_static', 1, 'Custom')

        def func(self, values, ctx, parent, node):
            calls.append(values[0])
            return values[0] + 1

    fn = Counted()
    assert VlmExpression.registerFunction(fn)
    try:
        e = VlmExpression('counted_static(1) + "a"')
        assert e.prepare(context)
        assert len(calls) == 1  # evaluated once at prepare time, its arguments being static
        for _ in range(3):
            assert e.evaluate(context) == 5
        assert len(calls) == 1
    finally:
        VlmExpression.unregisterFunction('counted_static')


def test_evaluation_errors_give_null(context):
    for text in ("'abc' * 2", "to_int('x')", "sqrt(-1)", "'a' ~ '('", '"a" + \'z\''):
        e = VlmExpression(text)
        assert not e.hasParserError(), text
        assert e.evaluate(context) is None, text
        assert e.hasEvalError(), text
        assert e.evalErrorString(), text
    # columns without a feature
    e = VlmExpression('"a"')
    assert e.evaluate() is None and e.hasEvalError()
    # the error is cleared by the next evaluation
    e = VlmExpression('"a" + 1')
    e.evaluate()
    assert e.hasEvalError()
    assert e.evaluate(context) == 4 and not e.hasEvalError()


@pytest.mark.parametrize('text, kind, first, last', [
    ('1 +', ParserError.Unknown, (1, 4), (1, 4)),
    ('1 + (2', ParserError.Unknown, (1, 7), (1, 7)),
    ("'open", ParserError.Unknown, (1, 1), (1, 5)),
    ('2 $ 3', ParserError.Unknown, (1, 3), (1, 3)),
    ('1 +\n  ) ', ParserError.Unknown, (2, 3), (2, 3)),
    ('nosuchfunction(1)', ParserError.FunctionUnknown, (1, 1), (1, 17)),
    ('abs(1, 2)', ParserError.FunctionWrongArgs, (1, 1), (1, 9)),
    ('upper()', ParserError.FunctionWrongArgs, (1, 1), (1, 7)),
    ('round(value:=1, 2)', ParserError.FunctionNamedArgsError, (1, 1), (1, 18)),
    ('round(1, value:=2)', ParserError.FunctionNamedArgsError, (1, 1), (1, 18)),
    ('round(nope:=1)', ParserError.FunctionNamedArgsError, (1, 1), (1, 14)),
    ('upper(x:=1)', ParserError.FunctionNamedArgsError, (1, 1), (1, 11)),
])
def test_parse_errors_and_positions(text, kind, first, last):
    e = VlmExpression(text)
    assert e.hasParserError() and not e.isValid()
    assert e.rootNode() is None
    errors = e.parserErrors()
    assert len(errors) == 1 and isinstance(errors[0], ParserError)
    err = errors[0]
    assert err.errorType == kind
    assert (err.firstLine, err.firstColumn) == first
    assert (err.lastLine, err.lastColumn) == last
    assert err.errorMsg and err.errorMsg in e.parserErrorString()
    assert e.evaluate() is None


def test_named_arguments_fill_defaults():
    assert value('round(value:=3.14159, places:=2)') == 3.14
    assert value('round(places:=1, value:=2.44)') == 2.4
    assert value('round(value:=2.6)') == 3
    assert value("substr('hello', 2)") == 'ello'


def test_deep_nesting_is_refused_without_overflow():
    e = VlmExpression('(' * 100000 + '1' + ')' * 100000)
    assert e.hasParserError() and 'nested too deeply' in e.parserErrorString()
    e = VlmExpression(' + '.join(['1'] * 1000000))
    assert e.hasParserError() and 'nested too deeply' in e.parserErrorString()
    e = VlmExpression('NOT ' * 100000 + 'TRUE')
    assert e.hasParserError()
    e = VlmExpression('- ' * 100000 + '1')
    assert e.hasParserError()
    # what stays inside the limits evaluates, also on a thread of its own
    e = VlmExpression(' + '.join(['1'] * 3000))
    assert e.evaluate() == 3000
    assert value('(' * 400 + '1' + ')' * 400) == 1
    results = []
    t = threading.Thread(target=lambda: results.append(e.evaluate()))
    t.start()
    t.join()
    assert results == [3000]


def test_empty_expression():
    for e in (VlmExpression(), VlmExpression(''), VlmExpression('  -- nothing')):
        assert not e.hasParserError()
        assert not e.isValid() and e.rootNode() is None
        assert e.evaluate() is None


def test_referenced_names_and_geometry():
    e = VlmExpression('"a" + length(s) + @x + var(\'y\') + abs($area)')
    assert e.referencedColumns() == {'a', 's'}
    assert e.referencedVariables() == {'x', 'y'}
    assert e.referencedFunctions() == {'length', 'var', 'abs', '$area'}
    assert e.needsGeometry()
    assert not VlmExpression('"a" + 1').needsGeometry()
    assert VlmExpression("var(\"a\")").referencedVariables() == {''}  # decided at evaluation
    assert VlmExpressionContextScope  # the names come from the tree, no context needed
    assert VlmFeatureRequest.ALL_ATTRIBUTES in VlmExpression('attribute("a")').referencedColumns()
    assert VlmExpression("attribute('b')").referencedColumns() == {'b'}
    assert VlmExpression('"a"').isField() and not VlmExpression('"a" + 1').isField()


def test_referenced_attribute_indexes(fields):
    e = VlmExpression('"b" + "a" + "unknown"')
    assert sorted(e.referencedAttributeIndexes(fields)) == [0, 2]
    assert isinstance(e.referencedAttributeIndexes(fields), list)
    assert sorted(VlmExpression("attribute('s' || '')").referencedAttributeIndexes(fields)) == [0, 1, 2, 3]
    with pytest.raises(TypeError):
        e.referencedAttributeIndexes(None)


def test_dump_round_trips():
    for text in ['1 + 2 * 3', '(1 + 2) * 3', '2 ^ (3 ^ 2)', '(2 ^ 3) ^ 2', '10 - (2 - 3)', "NOT (\"a\" = 'x')",
                 "CASE WHEN \"a\" > 1 THEN 'big' ELSE 'small' END", '"with space" IN (1, 2)',
                 "round(3.14159, 2)", '@x || $id', "'it''s' LIKE 'i%'", '-(1 + 2)', 'a IS NOT NULL']:
        e = VlmExpression(text)
        again = VlmExpression(e.dump())
        assert not again.hasParserError(), (text, e.dump())
        assert again.dump() == e.dump()
        ctx = VlmExpressionContext()
        assert str(again.evaluate()) == str(e.evaluate())
    assert VlmExpression('1+2').dump() == '1 + 2'
    assert VlmExpression('"a b"').dump() == '"a b"'


def test_expression_text_and_representation():
    e = VlmExpression('1 + 2')
    assert repr(e) == "<VlmExpression: '1 + 2'>"
    assert repr(VlmExpression("'a' = \"b\"")) == "<VlmExpression: ''a' = \"b\"'>"
    assert e.expression() == '1 + 2'
    e.setExpression('3 *')
    assert e.hasParserError() and e.expression() == '3 *'
    e.setExpression('3 * 3')
    assert not e.hasParserError() and e.evaluate() == 9


def test_equality():
    assert VlmExpression('1 + 2') == VlmExpression('1 + 2')
    assert VlmExpression('1 + 2') != VlmExpression('1+2')
    assert not (VlmExpression('1') != VlmExpression('1'))
    assert (VlmExpression('1') == 1) is False
    assert (VlmExpression('1') != 1) is True


def test_copies_are_independent():
    e = VlmExpression('1 + 1')
    copy = VlmExpression(e)
    copy.setExpression('2 + 2')
    assert e.evaluate() == 2 and copy.evaluate() == 4
    assert VlmExpression(other=e).expression() == '1 + 1'
    with pytest.raises(TypeError):
        VlmExpression(other=None)


def test_evaluate_overloads():
    e = VlmExpression('1')
    assert e.evaluate() == 1
    assert e.evaluate(None) == 1
    assert e.evaluate(context=None) == 1
    assert e.prepare(None)


def test_parser_error_record():
    err = ParserError()
    assert err.errorType == ParserError.Unknown
    assert err.errorMsg == ''
    assert (err.firstLine, err.firstColumn, err.lastLine, err.lastColumn) == (0, 0, 0, 0)
    with pytest.raises(TypeError):
        err.errorMsg = []
    assert err.errorMsg == ''
    err.firstLine = 7
    assert (err.firstLine, err.firstColumn) == (7, 0)
    copy = ParserError(err)
    assert copy.firstLine == 7
    assert ParserError.FunctionNamedArgsError == 4


def test_quoting_and_helpers():
    assert VlmExpression.quotedColumnRef('a"b') == '"a""b"'
    assert VlmExpression.quotedString(text="it's") == "'it''s'"
    assert VlmExpression.quotedValue(None) == 'NULL'
    assert VlmExpression.quotedValue(5) == '5'
    assert VlmExpression.quotedValue('x') == "'x'"
    assert VlmExpression.quotedValue(True) == 'TRUE'
    assert VlmExpression.quotedValue('5', QVariant.Int) == '5'
    assert VlmExpression.createFieldEqualityExpression('f', None) == '"f" IS NULL'
    assert VlmExpression.createFieldEqualityExpression('f', "o'k") == "\"f\" = 'o''k'"
    # quoting round-trips through the parser
    tricky = "a'b\"c\n%_"
    assert value(VlmExpression.quotedString(tricky)) == tricky
    ok, message = VlmExpression.checkExpression('1 +', None)
    assert ok is False and isinstance(message, str) and message
    assert VlmExpression.checkExpression('1 + 1', None) == (True, '')
    assert VlmExpression.evaluateToDouble('2 * 3', 0.0) == 6.0
    assert VlmExpression.evaluateToDouble('2 *', -1.0) == -1.0
    assert VlmExpression.evaluateToDouble("'x'", -1.0) == -1.0


def test_replace_expression_text(context):
    text = 'id [% $id %], a+1 [% "a" + 1 %], broken [% 1 + %], none'
    assert VlmExpression.replaceExpressionText(text, context) == 'id 7, a+1 4, broken [% 1 + %], none'
    assert VlmExpression.replaceExpressionText('[% @x %]', context, None) == '42'
    assert VlmExpression.referencedVariables('[% @x %] and [% @y + 1 %]') == {'x', 'y'}


def test_preview_and_help_texts():
    assert VlmExpression.formatPreviewString(None) == '<i>NULL</i>'
    assert VlmExpression.formatPreviewString('x' * 1000, False).endswith("…'")
    assert len(VlmExpression.formatPreviewString('x' * 1000, False)) < 300
    assert VlmExpression.formatPreviewString(5, htmlOutput=False) == '5'
    assert 'Point' in VlmExpression.formatPreviewString(VlmGeometry.fromWkt('Point (1 2)'), False)
    assert 'round(value, [places])' in VlmExpression.helpText('round')
    assert 'decimal places' in VlmExpression.helpText('round')
    assert 'no help' in VlmExpression.helpText('nonesuch').lower()
    assert isinstance(VlmExpression.variableHelpText('layer_name'), str)
    assert 'Current value' in VlmExpression.formatVariableHelp('desc', True, 5)
    assert VlmExpression.group('Math') == 'Math'


def test_geometry_calculator():
    from velm._core import VlmDistanceArea
    e = VlmExpression('$area')
    assert e.geomCalculator() is None
    calc = VlmDistanceArea()
    e.setGeomCalculator(calc)
    assert e.geomCalculator() is not None
    del calc  # the expression keeps its own copy
    assert e.geomCalculator().ellipsoid() is not None
    e.setGeomCalculator(None)
    assert e.geomCalculator() is None


def test_concurrent_evaluation_of_copies(context):
    e = VlmExpression('"a" * 2 + length("s")')
    e.prepare(context)
    results = []

    def work():
        mine = VlmExpression(e)
        ctx = VlmExpressionContext(context)
        results.extend(mine.evaluate(ctx) for _ in range(500))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [11] * 2000


def test_root_node_types():
    e = VlmExpression('1 + 2')  # the tree lives with its expression
    root = e.rootNode()
    assert isinstance(root, VlmExpressionNodeBinaryOperator)
    assert root.op() == VlmExpressionNodeBinaryOperator.boPlus
    assert VlmExpression('1 +').rootNode() is None


@pytest.mark.parametrize('attributes', [
    [3, 'hello', 2.5, 1], [4, '', None, 1], [6, None, 1.0, 1], [5, 12345, 8.0, 1], [7], [],
])
def test_prepared_filter_agrees_with_unprepared(fields, attributes):
    # a prepared expression reads fields by their resolved index and measures text in place;
    # it must give what the same expression gives when every name is looked up at evaluation
    text = '"a" * 2 + length("s") > 10 AND "b" IS NOT NULL'
    feature = VlmFeature(fields, 1)
    feature.setAttributes(attributes)
    results = []
    for prepare in (False, True):
        ctx = VlmExpressionContext()
        ctx.appendScope(VlmExpressionContextScope())
        ctx.setFields(fields)
        e = VlmExpression(text)
        if prepare:
            assert e.prepare(ctx)
        ctx.setFeature(feature)
        results.append((e.evaluate(ctx), e.hasEvalError(), VlmExpression('length("s")').evaluate(ctx)))
        if prepare:
            length = VlmExpression('length("s")')
            assert length.prepare(ctx)
            assert length.evaluate(ctx) == results[0][2]
    assert results[0] == results[1]


def test_prepared_length_of_field_without_feature(fields):
    ctx = VlmExpressionContext()
    ctx.appendScope(VlmExpressionContextScope())
    ctx.setFields(fields)
    e = VlmExpression('length("s")')
    assert e.prepare(ctx)
    assert e.evaluate(ctx) is None
    assert e.hasEvalError() and "'s'" in e.evalErrorString()
