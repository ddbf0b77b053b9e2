"""SQL statement nodes built from Python: constructors, accessors, ownership of children,
copies and Python subclasses."""

import gc

import pytest
from PyQt5.QtCore import QVariant

from velm._core import VlmSQLStatement as S


def col(name="a", table=None):
    return S.NodeColumnRef(table, name, False) if table else S.NodeColumnRef(name, False)


def lit(v):
    return S.NodeLiteral(v)


def nodelist(*nodes):
    lst = S.NodeList()
    for n in nodes:
        lst.append(n)
    return lst


EXPRESSIONS = [
    (lambda: S.NodeUnaryOperator(S.uoNot, col()), S.ntUnaryOperator, "NOT a"),
    (lambda: S.NodeUnaryOperator(op=S.uoMinus, operand=lit(2)), S.ntUnaryOperator, "-2"),
    (lambda: S.NodeBinaryOperator(S.boPlus, col(), lit(1)), S.ntBinaryOperator, "a + 1"),
    (lambda: S.NodeBinaryOperator(op=S.boMul, opLeft=S.NodeBinaryOperator(S.boPlus, lit(1), lit(2)),
                                  opRight=lit(3)), S.ntBinaryOperator, "(1 + 2) * 3"),
    (lambda: S.NodeInOperator(col(), nodelist(lit(1), lit("x"))), S.ntInOperator, "a IN (1, 'x')"),
    (lambda: S.NodeInOperator(node=col(), list=nodelist(lit(1)), notin=True), S.ntInOperator, "a NOT IN (1)"),
    (lambda: S.NodeBetweenOperator(col(), lit(1), lit(2)), S.ntBetweenOperator, "a BETWEEN 1 AND 2"),
    (lambda: S.NodeBetweenOperator(node=col(), minVal=lit(1), maxVal=lit(2), notBetween=True),
     S.ntBetweenOperator, "a NOT BETWEEN 1 AND 2"),
    (lambda: S.NodeFunction("f", nodelist(col(), lit(1.5))), S.ntFunction, "f(a, 1.5)"),
    (lambda: S.NodeFunction(name="g", args=None), S.ntFunction, "g()"),
    (lambda: lit("it's"), S.ntLiteral, "'it''s'"),
    (lambda: S.NodeLiteral(value=None), S.ntLiteral, "NULL"),
    (lambda: lit(2.0), S.ntLiteral, "2.0"),
    (lambda: col("a b", "t"), S.ntColumnRef, 't."a b"'),
    (lambda: S.NodeColumnRef("*", True), S.ntColumnRef, "*"),
    (lambda: S.NodeCast(col(), "integer"), S.ntCast, "CAST(a AS integer)"),
    (lambda: S.NodeSelectedColumn(col()), S.ntSelectedColumn, "a"),
    (lambda: S.NodeTableDef("t", "x"), S.ntTableDef, "t AS x"),
    (lambda: S.NodeJoin(S.NodeTableDef("u"), S.NodeBinaryOperator(S.boEQ, col("a", "t"), col("a", "u")),
                        S.jtLeftOuter), S.ntJoin, "LEFT OUTER JOIN u ON t.a = u.a"),
    (lambda: S.NodeJoin(S.NodeTableDef("u"), ["a", "b c"], S.jtInner), S.ntJoin,
     'INNER JOIN u USING (a, "b c")'),
    (lambda: S.NodeColumnSorted(col(), False), S.ntColumnSorted, "a DESC"),
    (lambda: S.NodeSelect([S.NodeTableDef("t")], [S.NodeSelectedColumn(col())], True), S.ntSelect,
     "SELECT DISTINCT a FROM t"),
]


@pytest.mark.parametrize("make,kind,dump", EXPRESSIONS)
def test_constructed_nodes(make, kind, dump):
    node = make()
    gc.collect()  # children handed over live on with their parent
    assert node.nodeType() == kind
    assert isinstance(node, S.Node)
    assert node.dump() == dump
    copy = node.clone()
    assert type(copy) is type(node) and copy is not node
    assert copy.dump() == dump
    del node
    gc.collect()
    assert copy.dump() == dump


def test_child_accessors_and_flags():
    left, right = col("x"), lit(3)
    b = S.NodeBinaryOperator(S.boGE, left, right)
    assert b.op() == S.boGE and b.opLeft() is left and b.opRight() is right
    assert b.precedence() == 4 and b.leftAssociative()
    p = S.NodeBinaryOperator(S.boPow, lit(2), lit(3))
    assert p.precedence() > S.NodeBinaryOperator(S.boMul, None, None).precedence() > b.precedence()
    assert not p.leftAssociative()

    u = S.NodeUnaryOperator(S.uoNot, None)
    assert u.operand() is None and u.nodeType() == S.ntUnaryOperator and u.op() == S.uoNot

    i = S.NodeInOperator(col(), nodelist(lit(1)))
    assert not i.isNotIn() and i.node().name() == "a" and i.list().count() == 1
    bt = S.NodeBetweenOperator(col(), lit(1), lit(9))
    assert not bt.isNotBetween() and bt.minVal().value() == 1 and bt.maxVal().value() == 9

    f = S.NodeFunction("fn", nodelist(lit(1)))
    assert f.name() == "fn" and [a.value() for a in f.args().list()] == [1]

    c = S.NodeColumnRef("n", True)
    assert c.tableName() == "" and c.name() == "n" and c.star() and not c.distinct()
    c.setDistinct()
    assert c.distinct() and c.dump() == "DISTINCT *"
    c.setDistinct(distinct=False)
    assert not c.distinct()
    c3 = S.NodeColumnRef(tableName="t", name="n", star=False)
    assert (c3.tableName(), c3.name(), c3.star()) == ("t", "n", False)
    assert type(c3.cloneThis()) is S.NodeColumnRef and c3.cloneThis().dump() == "t.n"

    cast = S.NodeCast(node=col(), type="real")
    assert cast.type() == "real" and cast.node().name() == "a"


def test_literal_values():
    assert lit(5).value() == 5
    assert lit("s").value() == "s"
    assert lit(True).value() is True and lit(True).dump() == "TRUE"
    assert S.NodeLiteral(None).value() is None
    null = S.NodeLiteral(QVariant(QVariant.Int)).value()
    assert isinstance(null, QVariant) and null.isNull() and null.type() == QVariant.Int
    assert S.NodeLiteral(QVariant(QVariant.Int)).dump() == "NULL"
    # a literal node as the only argument is a value, not a copy
    inner = lit(1)
    assert S.NodeLiteral(inner).dump() != "1"


def test_select_structure():
    sel = S.NodeSelect([], [], False)
    assert (sel.tables(), sel.columns(), sel.joins(), sel.orderBy()) == ([], [], [], [])
    assert sel.where() is None and not sel.distinct() and sel.nodeType() == 8

    where = S.NodeBinaryOperator(S.boEQ, col(), lit(1))
    sel.setWhere(where)
    assert sel.where() is where and sel.where().dump() == "a = 1"
    sel.setWhere(None)
    assert sel.where() is None
    with pytest.raises(RuntimeError):
        where.dump()  # deleted with the replaced clause

    j1 = S.NodeJoin(S.NodeTableDef("u"), None, S.jtInner)
    j2 = S.NodeJoin(S.NodeTableDef("v"), ["id"], S.jtLeft)
    sel.appendJoin(j1)
    sel.appendJoin(join=j2)
    assert sel.joins() == [j1, j2]
    assert j1.onExpr() is None and j1.usingColumns() == []
    assert j2.onExpr() is None and j2.usingColumns() == ["id"] and j2.type() == S.jtLeft
    sel.setJoins([])
    assert sel.joins() == []

    sel.setOrderBy([S.NodeColumnSorted(col("a"), True), S.NodeColumnSorted(column=col("b"), asc=False)])
    assert [(o.column().name(), o.ascending()) for o in sel.orderBy()] == [("a", True), ("b", False)]
    sel.setOrderBy(orderBy=(o for o in [S.NodeColumnSorted(col("c"), True)]))
    assert [o.column().name() for o in sel.orderBy()] == ["c"]

    t = S.NodeTableDef("t")
    assert t.alias() == "" and S.NodeTableDef(name="t", alias="a").alias() == "a"
    assert type(t.cloneThis()) is S.NodeTableDef

    sc = S.NodeSelectedColumn(col())
    assert sc.alias() == ""
    sc.setAlias("c")
    assert sc.alias() == "c" and sc.dump() == "a AS c"
    outer = S.NodeSelectedColumn(sc)
    assert outer.column() is sc  # the single argument is the column expression, not a copy
    assert type(sc.cloneThis()) is S.NodeSelectedColumn


@pytest.mark.parametrize("call,message", [
    (lambda: S.NodeSelect([S.NodeTableDef("t"), 1], [], False),
     "index 1 has type 'int' but 'VlmSQLStatement::NodeTableDef' is expected"),
    (lambda: S.NodeSelect([], [S.NodeTableDef("t")], False),
     "index 0 has type 'NodeTableDef' but 'VlmSQLStatement::NodeSelectedColumn' is expected"),
    (lambda: S.NodeSelect([], [], False).setJoins([None, "x"]), None),
    (lambda: S.NodeJoin(S.NodeTableDef("u"), ["a", 2], S.jtInner),
     "index 1 has type 'int' but 'QString' is expected"),
    (lambda: S.NodeJoin(S.NodeTableDef("u"), "ab", S.jtInner), None),
    (lambda: S.NodeJoin(S.NodeTableDef("u"), None), None),
    (lambda: S.NodeSelect(None, [], False), None),
    (lambda: S.NodeColumnRef("a"), None),
    (lambda: S.NodeUnaryOperator(S.uoNot, 3), None),
    (lambda: S.NodeList().append("x"), None),
])
def test_bad_arguments_raise_type_error(call, message):
    with pytest.raises(TypeError) as e:
        call()
    if message:
        assert str(e.value) == message


def test_abstract_classes():
    with pytest.raises(TypeError):
        S.Node()
    with pytest.raises(TypeError):
        S.Visitor()
    S.RecursiveVisitor()
    S.RecursiveVisitor(S.RecursiveVisitor())


def test_children_pass_to_their_parent():
    c = col("x")
    u = S.NodeUnaryOperator(S.uoNot, c)
    assert u.operand() is c
    del c
    gc.collect()
    assert u.operand().name() == "x"
    c = u.operand()
    del u
    gc.collect()
    # the column went with its parent
    with pytest.raises(RuntimeError):
        c.name()


def test_child_taken_from_a_tree_keeps_the_tree_alive():
    where = S("SELECT a FROM t WHERE b = 1 AND c = 2").rootNode().where()
    gc.collect()
    assert where.dump() == "b = 1 AND c = 2"
    right = S("SELECT a FROM t WHERE b = 1 AND c = 2").rootNode().where().opRight()
    gc.collect()
    assert right.opLeft().name() == "c"
    items = S("SELECT a FROM t WHERE a IN (1, 2)").rootNode().where().list().list()
    gc.collect()
    assert [i.value() for i in items] == [1, 2]


def test_a_node_is_never_given_two_owners():
    c = col("x")
    first = S.NodeUnaryOperator(S.uoNot, c)
    # handed over again: the second parent gets a copy
    second = S.NodeUnaryOperator(S.uoNot, c)
    assert first.operand() is c and second.operand() is not c
    twice = S.NodeBinaryOperator(S.boAnd, col("y"), None)
    y = twice.opLeft()
    both = S.NodeBinaryOperator(S.boOr, y, y)
    assert both.opLeft() is not y and both.opRight() is not y and both.dump() == "y OR y"
    # a child of a parsed tree given to another node is copied
    st = S("SELECT a FROM t WHERE b = 1")
    sel = st.rootNode()
    other = S.NodeSelect([], [], False)
    other.setWhere(sel.where())
    assert other.where() is not sel.where() and other.where().dump() == "b = 1"
    # a tree made to contain itself gets a copy instead
    root = S.NodeSelect([S.NodeTableDef("t")], [S.NodeSelectedColumn(col())], False)
    inner = S.NodeBinaryOperator(S.boAnd, lit(1), None)
    root.setWhere(inner)
    lst = nodelist(lit(1))
    fn = S.NodeFunction("f", lst)
    lst.append(fn)
    assert fn.dump() == "f(1, f(1))"
    del st, sel, other, second, both, twice, root, inner, fn, lst
    gc.collect()
    assert c.name() == "x"
    del first
    gc.collect()
    with pytest.raises(RuntimeError):
        c.name()  # went with its one owner


def test_node_list():
    lst = S.NodeList()
    assert lst.count() == 0 and lst.list() == [] and lst.dump() == ""
    a = col("a")
    lst.append(a)
    lst.append(node=None)
    lst.append(lit(1))
    assert lst.count() == 3
    items = lst.list()
    assert items[0] is a and items[1] is None and type(items[2]) is S.NodeLiteral
    assert lst.dump() == "a, 1"
    with pytest.raises(TypeError):
        len(lst)
    copy = S.NodeList(lst)
    clone = lst.clone()
    del lst, items
    gc.collect()
    with pytest.raises(RuntimeError):
        a.name()  # went with the list that owned it
    for other in (copy, clone):
        assert other.count() == 3 and other.dump() == "a, 1"
        assert other.list()[0] is not a


def test_copy_constructors_make_independent_trees():
    for make in [lambda: S.NodeBinaryOperator(S.boAnd, col("a"), S.NodeUnaryOperator(S.uoNot, col("b"))),
                 lambda: S.NodeSelect([S.NodeTableDef("t")], [S.NodeSelectedColumn(col("a"))], True)]:
        node = make()
        copy = type(node)(node)
        assert copy.dump() == node.dump()
        text = node.dump()
        del node
        gc.collect()
        assert copy.dump() == text
    # a copied select and its source, released in either order
    sel = S.NodeSelect([S.NodeTableDef("t")], [S.NodeSelectedColumn(col("a"))], False)
    sel.setWhere(S.NodeBinaryOperator(S.boEQ, col("a"), lit(1)))
    copy = S.NodeSelect(sel)
    assert copy.where() is not sel.where() and copy.dump() == sel.dump()
    del copy
    gc.collect()
    assert sel.dump() == "SELECT a FROM t WHERE a = 1"


class Literal42(S.NodeLiteral):
    def __init__(self):
        super().__init__(42)


class Renamed(S.NodeColumnRef):
    def dump(self):
        return "renamed"

    def nodeType(self):
        return S.ntCast


class Cloning(S.NodeLiteral):
    def clone(self):
        return S.NodeLiteral("cloned")


class Failing(S.NodeLiteral):
    def nodeType(self):
        raise ValueError("no type")

    def dump(self):
        return 5


def test_python_subclasses_of_nodes():
    plain = Literal42()
    assert plain.nodeType() == S.ntLiteral and plain.dump() == "42"
    copy = plain.clone()
    assert type(copy) is S.NodeLiteral and copy.value() == 42

    r = Renamed("a", False)
    # called through the class, the class's own implementation runs
    assert r.dump() == "renamed" and S.NodeColumnRef.dump(r) == "a"
    assert r.nodeType() == S.ntCast and S.NodeColumnRef.nodeType(r) == S.ntColumnRef
    # the library sees the reimplementation when it dumps the parent
    parent = S.NodeUnaryOperator(S.uoNot, r)
    assert parent.dump() == "NOT renamed"
    # its clone gives the Python object that passes to the library
    lst = nodelist(Cloning(1))
    assert S.NodeFunction("f", lst.clone()).dump() == "f('cloned')"


class NoKind(S.NodeLiteral):
    def nodeType(self):
        raise ValueError("no kind")


def test_failing_reimplementations_give_default_values(excepthook):
    f = Failing(1)
    parent = S.NodeUnaryOperator(S.uoNot, f)
    # the library's dump receives an empty string for the wrong result type
    assert parent.dump() == "NOT "
    assert TypeError in [t for t, _ in excepthook]
    # a raising nodeType: the library takes the operand for a unary operator, which it
    # writes in parentheses at the left of ^
    power = S.NodeBinaryOperator(S.boPow, NoKind(7), lit(2))
    assert power.dump() == "(7) ^ 2"
    assert excepthook[-1][0] is ValueError


def test_python_subclass_of_node_base():
    class Custom(S.Node):
        def nodeType(self):
            return 99

        def dump(self):
            return "custom"

        def clone(self):
            return Custom()

        def accept(self, v):
            pass

    c = Custom()
    u = S.NodeUnaryOperator(S.uoNot, c)
    assert u.dump() == "NOT custom"
    copy = u.clone()
    # the copy's operand is the object that the Python clone returned, kept alive by the copy
    assert copy.dump() == "NOT custom"
    with pytest.raises(TypeError, match="is abstract"):
        S.Node.dump(c)
    del c, u
    gc.collect()
    assert type(copy.operand()) is Custom and copy.operand().nodeType() == 99


def test_trees_built_from_python_are_bounded_in_depth():
    node = col()
    with pytest.raises(ValueError, match="more than 1000 levels deep"):
        for _ in range(5000):
            node = S.NodeUnaryOperator(S.uoNot, node)
    depth_ok = node.dump()
    assert depth_ok.count("NOT") == 999
    # the refused node stays with Python, usable, and every other way in is refused too
    with pytest.raises(ValueError):
        S.NodeList().append(node)
    with pytest.raises(ValueError):
        S.NodeSelect([], [], False).setWhere(node)
    with pytest.raises(ValueError):
        S.NodeSelect([], [S.NodeSelectedColumn(S.NodeCast(node, "int"))], False)
    assert node.clone().dump() == depth_ok


def test_python_clone_that_returns_an_owned_node_is_refused(excepthook):
    class Itself(S.NodeLiteral):
        def clone(self):
            return self

    class Borrowed(S.NodeLiteral):
        def clone(self):
            return keeper.operand()

    keeper = S.NodeUnaryOperator(S.uoMinus, lit(5))
    for cls in (Itself, Borrowed):
        parent = S.NodeUnaryOperator(S.uoNot, cls(1))
        copy = parent.clone()  # the library receives no node for the operand
        assert copy.operand() is None and copy.dump() == "NOT "
        assert parent.dump() == "NOT 1"
        assert excepthook[-1][0] is TypeError
        del parent, copy
        gc.collect()
    assert keeper.dump() == "-5"

    class Fresh(S.NodeLiteral):
        def clone(self):
            return S.NodeLiteral("fresh")

    parent = S.NodeUnaryOperator(S.uoNot, Fresh(1))
    copy = parent.clone()
    del parent
    gc.collect()
    assert copy.dump() == "NOT 'fresh'"


def test_depth_bound_holds_for_nodes_added_inside_a_tree():
    # a chain whose innermost function has an argument list, reached through the getters
    lst = S.NodeList()
    node = S.NodeFunction("f", lst)
    for _ in range(600):
        node = S.NodeUnaryOperator(S.uoNot, node)
    inner = node
    for _ in range(600):
        inner = inner.operand()
    args = inner.args()
    chain = col()
    for _ in range(600):
        chain = S.NodeUnaryOperator(S.uoMinus, chain)
    with pytest.raises(ValueError, match="more than 1000 levels deep"):
        args.append(chain)
    args.append(lit(1))  # a shallow node still fits
    assert node.dump().endswith("f(1)")
    # the same once the chain is the WHERE clause of a parsed statement
    st = S("SELECT a FROM t")
    st.rootNode().setWhere(node)
    assert st.rootNode().where() is node
    with pytest.raises(ValueError, match="more than 1000 levels deep"):
        args.append(chain)
    assert st.dump().endswith("f(1)")
