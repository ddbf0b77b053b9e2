"""Parsing SQL statements: text round trips, parser errors, validation and quoting."""

import pytest

from velm._core import VlmSQLStatement as S


# (statement as written, its dump)
ROUND_TRIPS = [
    ("SELECT a FROM t", "SELECT a FROM t"),
    ("select all a from t;", "SELECT a FROM t"),
    ("SELECT DISTINCT a, b AS c, d e FROM t", "SELECT DISTINCT a, b AS c, d AS e FROM t"),
    ("SELECT * FROM t, u AS v, w x", "SELECT * FROM t, u AS v, w AS x"),
    ("SELECT t.*, t.a FROM t", "SELECT t.*, t.a FROM t"),
    ('SELECT "my col", "select" FROM "my table"', 'SELECT "my col", "select" FROM "my table"'),
    ('SELECT "a""b" FROM t', 'SELECT "a""b" FROM t'),
    ("SELECT 'it''s', 1, -2, 2.5, 1e3, NULL, TRUE, false FROM t",
     "SELECT 'it''s', 1, -2, 2.5, 1000.0, NULL, TRUE, FALSE FROM t"),
    ("SELECT count(*), count(DISTINCT a), f(), g(a, 1 + 2) FROM t",
     "SELECT count(*), count(DISTINCT a), f(), g(a, 1 + 2) FROM t"),
    ("SELECT CAST(a AS varchar(10)), CAST(b AS double precision) FROM t",
     "SELECT CAST(a AS varchar(10)), CAST(b AS double precision) FROM t"),
    ("SELECT a FROM t JOIN u ON t.id = u.id", "SELECT a FROM t JOIN u ON t.id = u.id"),
    ("SELECT a FROM t LEFT JOIN u USING (id) LEFT OUTER JOIN v USING (id, k)",
     "SELECT a FROM t LEFT JOIN u USING (id) LEFT OUTER JOIN v USING (id, k)"),
    ("SELECT a FROM t RIGHT JOIN u ON 1 RIGHT OUTER JOIN v ON 2 INNER JOIN w ON 3",
     "SELECT a FROM t RIGHT JOIN u ON 1 RIGHT OUTER JOIN v ON 2 INNER JOIN w ON 3"),
    ("SELECT a FROM t CROSS JOIN u FULL OUTER JOIN v ON v.a = t.a",
     "SELECT a FROM t CROSS JOIN u FULL JOIN v ON v.a = t.a"),
    ("SELECT a FROM t WHERE a BETWEEN 1 AND 2 AND b NOT BETWEEN c AND d",
     "SELECT a FROM t WHERE a BETWEEN 1 AND 2 AND b NOT BETWEEN c AND d"),
    ("SELECT a FROM t WHERE a IN (1, 'x') OR a NOT IN (NULL)",
     "SELECT a FROM t WHERE a IN (1, 'x') OR a NOT IN (NULL)"),
    ("SELECT a FROM t WHERE a LIKE 'x%' AND b NOT LIKE 'y' AND c ILIKE 'z' AND d NOT ILIKE 'w'",
     "SELECT a FROM t WHERE a LIKE 'x%' AND b NOT LIKE 'y' AND c ILIKE 'z' AND d NOT ILIKE 'w'"),
    ("SELECT a FROM t WHERE a IS NULL OR b IS NOT NULL", "SELECT a FROM t WHERE a IS NULL OR b IS NOT NULL"),
    ("SELECT a FROM t WHERE NOT a = 1 AND b <> 2 AND c != 3 AND d <= 4 AND e >= 5 AND f < 6 AND g > 7",
     "SELECT a FROM t WHERE NOT a = 1 AND b <> 2 AND c <> 3 AND d <= 4 AND e >= 5 AND f < 6 AND g > 7"),
    ("SELECT a + b * c, (a + b) * c, a - (b - c), a - b - c, a || 'x', a DIV 2, a % 2, a / 2 FROM t",
     "SELECT a + b * c, (a + b) * c, a - (b - c), a - b - c, a || 'x', a DIV 2, a % 2, a / 2 FROM t"),
    ("SELECT 2 ^ 3 ^ 2, (2 ^ 3) ^ 2, -a ^ 2, 2 ^ -1, - -a FROM t",
     "SELECT 2 ^ 3 ^ 2, (2 ^ 3) ^ 2, -a ^ 2, 2 ^ -1, - -a FROM t"),
    ("SELECT a FROM t WHERE (a OR b) AND NOT (c AND d)", "SELECT a FROM t WHERE (a OR b) AND NOT (c AND d)"),
    ("SELECT a FROM t ORDER BY a, b ASC, t.c DESC", "SELECT a FROM t ORDER BY a, b, t.c DESC"),
    ("SELECT a -- comment\nFROM /* block\ncomment */ t", "SELECT a FROM t"),
    ("SELECT 1 FROM t WHERE a = 3000000000", "SELECT 1 FROM t WHERE a = 3000000000"),
]


@pytest.mark.parametrize("text,dump", ROUND_TRIPS)
def test_parse_dump_round_trip(text, dump):
    s = S(text)
    assert not s.hasParserError(), s.parserErrorString()
    assert s.parserErrorString() == ""
    assert s.statement() == text
    assert s.dump() == dump
    # the dump reads back into the same tree
    again = S(s.dump())
    assert not again.hasParserError(), again.parserErrorString()
    assert again.dump() == dump


def test_tree_shape_of_a_parsed_statement():
    s = S("SELECT DISTINCT a AS x, count(*) FROM t AS u LEFT JOIN v ON u.id = v.id "
          "WHERE a + 1 * 2 > 3 ORDER BY a DESC")
    root = s.rootNode()
    assert type(root) is S.NodeSelect and root.nodeType() == S.ntSelect
    assert root.distinct()
    cols = root.columns()
    assert [type(c) for c in cols] == [S.NodeSelectedColumn] * 2
    assert cols[0].alias() == "x" and cols[0].column().name() == "a"
    fn = cols[1].column()
    assert type(fn) is S.NodeFunction and fn.name() == "count"
    star = fn.args().list()[0]
    assert type(star) is S.NodeColumnRef and star.star()
    (table,) = root.tables()
    assert (table.name(), table.alias()) == ("t", "u")
    (join,) = root.joins()
    assert join.type() == S.jtLeft and join.tableDef().name() == "v" and join.usingColumns() == []
    on = join.onExpr()
    assert on.op() == S.boEQ and on.opLeft().tableName() == "u" and on.opRight().name() == "id"
    where = root.where()
    # multiplication binds tighter than addition, which binds tighter than comparison
    assert where.op() == S.boGT
    plus = where.opLeft()
    assert plus.op() == S.boPlus and plus.opRight().op() == S.boMul
    assert plus.opLeft().name() == "a" and plus.opRight().opLeft().value() == 1
    (order,) = root.orderBy()
    assert order.column().name() == "a" and not order.ascending()


def test_literal_values_have_their_types():
    cols = S("SELECT 1, 3000000000, 2.5, 'x', TRUE, NULL FROM t").rootNode().columns()
    values = [c.column().value() for c in cols]
    assert values[:5] == [1, 3000000000, 2.5, "x", True]
    assert type(values[2]) is float and type(values[4]) is bool
    assert values[5] is None


@pytest.mark.parametrize("text,message", [
    ("", "Syntax error at line 1, column 1: expected SELECT but found end of statement"),
    ("SELECT FROM t", "Syntax error at line 1, column 8: expected an expression but found FROM"),
    ("SELECT a t", "Syntax error at line 1, column 11: expected FROM but found end of statement"),
    ("SELECT a FROM t WHERE", "Syntax error at line 1, column 22: expected an expression but found end of statement"),
    ("SELECT a\nFROM t\nWHERE a = = 1", "Syntax error at line 3, column 11: expected an expression but found '='"),
    ("SELECT a FROM t JOIN u", "Syntax error at line 1, column 23: expected ON or USING but found end of statement"),
    ("SELECT a FROM t x y", "Syntax error at line 1, column 19: expected end of statement but found identifier y"),
    ("SELECT 'abc FROM t", "Syntax error at line 1, column 8: unterminated string"),
    ('SELECT "abc FROM t', "Syntax error at line 1, column 8: unterminated quoted identifier"),
    ("SELECT a FROM t /* x", "Syntax error at line 1, column 17: unterminated comment"),
    ("SELECT a # b FROM t", "Syntax error at line 1, column 10: unexpected character '#'"),
    ("SELECT CAST(a AS) FROM t", "Syntax error at line 1, column 17: expected a type name but found ')'"),
    ("SELECT a FROM t WHERE a IN ()", "Syntax error at line 1, column 29: expected an expression but found ')'"),
    ("SELECT a FROM t WHERE a BETWEEN 1 OR 2", "Syntax error at line 1, column 35: expected AND but found OR"),
    ("SELECT a FROM t ORDER a", "Syntax error at line 1, column 23: expected BY but found identifier a"),
    ("SELECT a FROM select", "Syntax error at line 1, column 15: expected an identifier but found SELECT"),
])
def test_parser_errors(text, message):
    s = S(text)
    assert s.hasParserError()
    assert s.parserErrorString() == message
    assert s.rootNode() is None
    assert s.dump() == ""
    assert s.statement() == text
    assert s.doBasicValidationChecks() == (False, message)


@pytest.mark.parametrize("text", [
    "SELECT a FROM t WHERE " + "(" * 500 + "1" + ")" * 500,
    "SELECT a FROM t WHERE " + "NOT " * 500 + "a",
    "SELECT a FROM t WHERE " + "- " * 500 + "a",
    "SELECT a FROM t WHERE " + " OR ".join(["a = 1"] * 500),
    "SELECT a FROM t WHERE " + "f(" * 500 + ")" * 500,
    "SELECT " + "2 ^ " * 500 + "2 FROM t",
    "SELECT a FROM t WHERE " + " + ".join(["1"] * 100000),
])
def test_deep_nesting_is_an_error_not_a_crash(text):
    s = S(text)
    assert s.hasParserError()
    assert "Expression nested too deeply (more than 200 levels)" in s.parserErrorString()
    assert s.rootNode() is None


def test_nesting_within_the_limit_parses():
    s = S("SELECT a FROM t WHERE " + "(" * 150 + "1" + ")" * 150 + " AND " +
          " OR ".join(["a = 1"] * 150))
    assert not s.hasParserError(), s.parserErrorString()
    # a long flat list is not nested
    s = S("SELECT a FROM t WHERE a IN (%s)" % ", ".join(str(i) for i in range(20000)))
    assert not s.hasParserError()
    assert s.rootNode().where().list().count() == 20000


@pytest.mark.parametrize("text,ok,message", [
    ("SELECT a, t.b FROM t", True, ""),
    ("SELECT x.b FROM t AS x", True, ""),
    ("SELECT T.b FROM t", True, ""),
    ("SELECT u.b FROM t JOIN u USING (id)", True, ""),
    ("SELECT t.a FROM t JOIN u ON u.id = t.id WHERE t.a = 1 ORDER BY u.a", True, ""),
    ("SELECT t.a FROM t JOIN u ON v.id = t.id", False,
     "Table v is referenced by column id, but not selected in FROM / JOIN."),
    ("SELECT z.*, y.b FROM t", False,
     "Table z is referenced by column *, but not selected in FROM / JOIN.\n"
     "Table y is referenced by column b, but not selected in FROM / JOIN."),
    ("SELECT a FROM t WHERE f(q.a) > 1", False,
     "Table q is referenced by column a, but not selected in FROM / JOIN."),
])
def test_basic_validation(text, ok, message):
    s = S(text)
    assert not s.hasParserError()
    assert s.doBasicValidationChecks() == (ok, message)


@pytest.mark.parametrize("func,arg,result", [
    (S.quotedIdentifier, "a", '"a"'),
    (S.quotedIdentifier, 'a"b', '"a""b"'),
    (S.quotedIdentifierIfNeeded, "abc_1", "abc_1"),
    (S.quotedIdentifierIfNeeded, "1abc", '"1abc"'),
    (S.quotedIdentifierIfNeeded, "a b", '"a b"'),
    (S.quotedIdentifierIfNeeded, "from", '"from"'),
    (S.quotedIdentifierIfNeeded, "", '""'),
    (S.stripQuotedIdentifier, '"a""b"', 'a"b'),
    (S.stripQuotedIdentifier, "abc", "abc"),
    (S.stripQuotedIdentifier, '"', '"'),
    (S.quotedString, "it's", "'it''s'"),
    (S.quotedString, "", "''"),
])
def test_quoting(func, arg, result):
    assert func(arg) == result


def test_static_functions_by_keyword_and_on_instances():
    assert S.quotedIdentifier(name="a") == '"a"'
    assert S.quotedIdentifierIfNeeded(name="a b") == '"a b"'
    assert S.quotedString(text="x") == "'x'"
    assert S.stripQuotedIdentifier(text='"x"') == "x"
    assert S("SELECT a FROM t").quotedString("y") == "'y'"


def test_quoted_names_read_back():
    for name in ["a b", 'we"ird', "select", "ünïcode", "1x"]:
        s = S("SELECT %s FROM %s" % (S.quotedIdentifierIfNeeded(name), S.quotedIdentifier(name)))
        assert not s.hasParserError(), s.parserErrorString()
        root = s.rootNode()
        assert root.columns()[0].column().name() == name
        assert root.tables()[0].name() == name
    s = S("SELECT %s FROM t" % S.quotedString("it's -- not a comment"))
    assert s.rootNode().columns()[0].column().value() == "it's -- not a comment"


def test_copy_of_a_statement_is_independent():
    s = S("SELECT a FROM t WHERE b = 1")
    c = S(s)
    assert c.dump() == s.dump() and c.statement() == s.statement()
    assert c.rootNode() is not s.rootNode()
    del s
    assert c.rootNode().where().dump() == "b = 1"
    bad = S(S("SELECT"))
    assert bad.hasParserError() and bad.rootNode() is None
    # None is an empty text, not a statement to copy
    assert S(None).hasParserError()
    assert S(statement="SELECT a FROM t").dump() == "SELECT a FROM t"
    assert S(other=c).dump() == c.dump()


def test_statement_has_no_length_or_value_comparison():
    s = S("SELECT a FROM t")
    with pytest.raises(TypeError):
        len(s)
    assert s != S("SELECT a FROM t")
