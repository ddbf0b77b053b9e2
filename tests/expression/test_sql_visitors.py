"""Visitors of SQL statement trees written in Python."""

import gc

import pytest

from velm._core import VlmSQLStatement as S

STATEMENT = ("SELECT DISTINCT a AS x, f(b, 1), CAST(c AS int) FROM t JOIN u ON t.id = u.id "
             "WHERE -a BETWEEN 1 AND 2 AND b IN (3, 4) ORDER BY a DESC")

# every node of STATEMENT, parents before their children
KINDS = [
    "NodeSelect",
    "NodeSelectedColumn", "NodeColumnRef",
    "NodeSelectedColumn", "NodeFunction", "NodeColumnRef", "NodeLiteral",
    "NodeSelectedColumn", "NodeCast", "NodeColumnRef",
    "NodeTableDef",
    "NodeJoin", "NodeTableDef", "NodeBinaryOperator", "NodeColumnRef", "NodeColumnRef",
    "NodeBinaryOperator",
    "NodeBetweenOperator", "NodeUnaryOperator", "NodeColumnRef", "NodeLiteral", "NodeLiteral",
    "NodeInOperator", "NodeColumnRef", "NodeLiteral", "NodeLiteral",
    "NodeColumnSorted", "NodeColumnRef",
]


class Collector(S.RecursiveVisitor):
    def __init__(self, recurse=True):
        super().__init__()
        self.recurse = recurse
        self.nodes = []

    def visit(self, n):
        self.nodes.append(n)
        if self.recurse:
            super().visit(n)


def kinds(nodes):
    return [type(n).__name__ for n in nodes]


def test_recursive_visitor_reaches_every_node_in_order():
    s = S(STATEMENT)
    v = Collector()
    s.acceptVisitor(v)
    assert kinds(v.nodes) == KINDS
    for n in v.nodes:
        assert n.nodeType() == getattr(S, "nt" + type(n).__name__[4:])
    # the same walk through the class's base method
    class ByClass(Collector):
        def visit(self, n):
            self.nodes.append(n)
            S.RecursiveVisitor.visit(self, n)
    w = ByClass()
    s.acceptVisitor(v=w)
    assert kinds(w.nodes) == KINDS


def test_visit_without_the_base_call_sees_the_root_only():
    v = Collector(recurse=False)
    S(STATEMENT).acceptVisitor(v)
    assert kinds(v.nodes) == ["NodeSelect"]


def test_recursive_visitor_without_visit_walks_quietly():
    class Quiet(S.RecursiveVisitor):
        pass
    S(STATEMENT).acceptVisitor(Quiet())
    S(STATEMENT).acceptVisitor(S.RecursiveVisitor())


def test_visited_nodes_are_copies_owned_by_python():
    s = S(STATEMENT)
    before = s.dump()
    v = Collector()
    s.acceptVisitor(v)
    assert s.dump() == before
    root = v.nodes[0]
    assert root is not s.rootNode() and root.dump() == before
    del s
    gc.collect()
    # the copies outlive the statement
    assert [n.dump() for n in v.nodes][:3] == [before, "a AS x", "a"]
    assert v.nodes[-2].column().name() == "a"


def test_plain_visitor_on_a_single_node():
    class Once(S.Visitor):
        def __init__(self):
            super().__init__()
            self.seen = []

        def visit(self, n):
            self.seen.append(n)

    node = S.NodeBinaryOperator(S.boAnd, S.NodeColumnRef("a", False), S.NodeLiteral(1))
    v = Once()
    node.accept(v)
    assert len(v.seen) == 1
    (copy,) = v.seen
    assert type(copy) is S.NodeBinaryOperator and copy is not node and copy.dump() == "a AND 1"
    lst = S.NodeList()
    lst.append(S.NodeLiteral(1))
    lst.append(None)
    lst.append(S.NodeColumnRef("b", False))
    lst.accept(v=v)
    assert kinds(v.seen[1:]) == ["NodeLiteral", "NodeColumnRef"]


def test_visitor_collecting_columns():
    class Columns(S.RecursiveVisitor):
        def __init__(self):
            super().__init__()
            self.names = []

        def visit(self, n):
            if isinstance(n, S.NodeColumnRef):
                self.names.append((n.tableName(), n.name()))
            super().visit(n)

    v = Columns()
    S("SELECT t.a, b FROM t WHERE c = 1 OR f(t.d) IS NULL").acceptVisitor(v)
    assert v.names == [("t", "a"), ("", "b"), ("", "c"), ("t", "d")]


def test_keyword_rules_of_the_base_visit():
    v = S.RecursiveVisitor()
    v.visit(n=S.NodeUnaryOperator(S.uoNot, None))
    v.visit(S.NodeLiteral(1))
    for node in (S.NodeLiteral(1), S.NodeColumnRef("a", False), S.NodeTableDef("t")):
        with pytest.raises(TypeError):
            v.visit(n=node)
    with pytest.raises(TypeError):
        v.visit(None)
    with pytest.raises(TypeError):
        S("SELECT a FROM t").acceptVisitor(None)
    with pytest.raises(TypeError):
        S.NodeLiteral(1).accept(None)


def test_abstract_visit_and_failing_visits(excepthook):
    class NoVisit(S.Visitor):
        pass
    # the pure visit is reported as abstract; nothing is visited and nothing crashes
    S("SELECT a FROM t").acceptVisitor(NoVisit())
    with pytest.raises(TypeError, match="is abstract"):
        S.Visitor.visit(Collector(), S.NodeLiteral(1))

    class Raising(S.RecursiveVisitor):
        calls = 0

        def visit(self, n):
            Raising.calls += 1
            raise ValueError("boom")

    S("SELECT a, b FROM t").acceptVisitor(Raising())
    assert Raising.calls == 1
    assert any(t is ValueError for t, _ in excepthook)

    class Returning(S.RecursiveVisitor):
        def visit(self, n):
            super().visit(n)
            return 1

    S("SELECT a FROM t").acceptVisitor(Returning())
    assert any(t is TypeError for t, _ in excepthook)


def test_node_accept_reimplemented_in_python():
    class Hidden(S.NodeColumnRef):
        def accept(self, v):
            pass  # hides the column from visitors

        def clone(self):
            # a visit receives copies: this keeps the copies hidden too
            return Hidden(self.name(), False)

    sel = S.NodeSelect([S.NodeTableDef("t")],
                       [S.NodeSelectedColumn(Hidden("a", False)),
                        S.NodeSelectedColumn(S.NodeColumnRef("b", False))], False)
    v = Collector()
    sel.accept(v)
    assert [n.name() for n in v.nodes if isinstance(n, S.NodeColumnRef)] == ["b"]
    assert sel.dump() == "SELECT a, b FROM t"
