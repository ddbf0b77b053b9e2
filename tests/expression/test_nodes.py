"""Expression node trees: node types of parsed trees, node lists, building and evaluating trees
from Python, Python subclasses of the node types, ownership of handed-over nodes."""

import gc

import pytest
from PyQt5.QtCore import QVariant

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope,
                        VlmExpressionNode, VlmExpressionNodeBinaryOperator, VlmExpressionNodeColumnRef,
                        VlmExpressionNodeCondition, VlmExpressionNodeFunction,
                        VlmExpressionNodeInOperator, VlmExpressionNodeLiteral,
                        VlmExpressionNodeUnaryOperator, VlmFeature, VlmField, VlmFields)

NodeList = VlmExpressionNode.NodeList
NamedNode = VlmExpressionNode.NamedNode
WhenThen = VlmExpressionNodeCondition.WhenThen
Binary = VlmExpressionNodeBinaryOperator


class Literal(VlmExpressionNodeLiteral):
    def needsGeometry(self):
        return False


class Unary(VlmExpressionNodeUnaryOperator):
    def needsGeometry(self):
        return False


class InOp(VlmExpressionNodeInOperator):
    def needsGeometry(self):
        return False


class Function(VlmExpressionNodeFunction):
    def needsGeometry(self):
        return False


@pytest.fixture
def context():
    fields = VlmFields()
    fields.append(VlmField('a', QVariant.Int))
    f = VlmFeature(fields, 1)
    f.setAttributes([5])
    ctx = VlmExpressionContext([VlmExpressionContextScope()])
    ctx.setFields(fields)
    ctx.setFeature(f)
    return ctx


@pytest.mark.parametrize('text, cls, node_type', [
    ('NOT TRUE', VlmExpressionNodeUnaryOperator, VlmExpressionNode.ntUnaryOperator),
    ('1 + 2', VlmExpressionNodeBinaryOperator, VlmExpressionNode.ntBinaryOperator),
    ('1 IN (1, 2)', VlmExpressionNodeInOperator, VlmExpressionNode.ntInOperator),
    ('abs(1)', VlmExpressionNodeFunction, VlmExpressionNode.ntFunction),
    ('1', VlmExpressionNodeLiteral, VlmExpressionNode.ntLiteral),
    ('"a"', VlmExpressionNodeColumnRef, VlmExpressionNode.ntColumnRef),
    ('CASE WHEN 1 THEN 2 END', VlmExpressionNodeCondition, VlmExpressionNode.ntCondition),
])
def test_parsed_nodes_arrive_as_their_type(text, cls, node_type):
    e = VlmExpression(text)
    root = e.rootNode()
    assert type(root) is cls and isinstance(root, VlmExpressionNode)
    assert root.nodeType() == node_type
    assert isinstance(VlmExpressionNode.ntCondition, VlmExpressionNode.NodeType)
    assert VlmExpressionNode.ntCondition == 6
    assert root.dump() == e.dump()
    with pytest.raises(TypeError):
        VlmExpressionNode.dump(root)


def test_walking_a_parsed_tree():
    e = VlmExpression('"a" * 2 + abs(-3) > 1')
    root = e.rootNode()
    assert root.op() == Binary.boGT and root.text() == '>'
    plus = root.opLeft()
    assert plus.op() == Binary.boPlus and plus.precedence() > root.precedence() and plus.leftAssociative()
    assert plus.opLeft().opLeft().name() == 'a'
    fn = plus.opRight()
    assert VlmExpression.Functions()[fn.fnIndex()].name() == 'abs'
    arg = fn.args().at(0)
    assert isinstance(arg, VlmExpressionNodeUnaryOperator) and arg.op() == VlmExpressionNodeUnaryOperator.uoMinus
    assert arg.operand().value() == 3
    assert (root.parserFirstLine, root.parserFirstColumn, root.parserLastColumn) == (1, 1, 21)
    assert (plus.opLeft().parserFirstColumn, plus.opLeft().parserLastColumn) == (1, 7)
    assert root.referencedColumns() == {'a'} and root.referencedFunctions() == {'abs'}
    case = VlmExpression("CASE WHEN 1 THEN 'x' ELSE 'y' END")  # the tree lives with its expression
    cond = case.rootNode()
    pairs = cond.conditions()
    assert len(pairs) == 1 and pairs[0].whenExp().value() == 1 and pairs[0].thenExp().value() == 'x'
    assert cond.elseExp().value() == 'y'
    member = VlmExpression('1 NOT IN (2, 3)')
    inop = member.rootNode()
    assert inop.isNotIn() and inop.node().value() == 1 and inop.list().count() == 2


def test_abstract_types():
    with pytest.raises(TypeError):
        VlmExpressionNode()

    class Direct(VlmExpressionNode):
        pass

    with pytest.raises(TypeError):
        Direct()
    for cls, args in ((VlmExpressionNodeLiteral, (5,)), (VlmExpressionNodeUnaryOperator, (0, None)),
                      (VlmExpressionNodeInOperator, (None, None)), (VlmExpressionNodeFunction, (0, None))):
        with pytest.raises(TypeError):
            cls(*args)
    lit = Literal(5)
    assert lit.value() == 5 and lit.nodeType() == VlmExpressionNode.ntLiteral


def test_literal_subclass_without_needs_geometry(excepthook):
    class Bare(VlmExpressionNodeLiteral):
        pass

    node = Bare(1)
    tree = Binary(Binary.boPlus, node, Literal(2))
    assert tree.needsGeometry() is False  # the library got false for the missing method
    assert tree.eval(None, None) == 3


def test_building_and_evaluating_trees(context):
    tree = Binary(Binary.boMul, VlmExpressionNodeColumnRef('a'), Literal(3))
    assert tree.dump() == 'a * 3'
    assert tree.prepare(None, context)
    assert tree.eval(None, context) == 15
    e = VlmExpression('"a"')
    assert tree.eval(e, context) == 15
    assert tree.referencedColumns() == {'a'}
    neg = Unary(VlmExpressionNodeUnaryOperator.uoMinus, Literal(4))
    assert neg.eval(None, None) == -4 and neg.text() == '-'
    args = NodeList()
    args.append(Literal(-7))
    call = Function(VlmExpression.functionIndex('abs'), args)
    assert call.eval(None, None) == 7 and call.dump() == 'abs(-7)'
    items = NodeList()
    items.append(Literal(1))
    items.append(Literal(15))
    member = InOp(tree.clone(), items)
    assert not member.isNotIn() and member.eval(None, context) == 1
    assert InOp(Literal(2), NodeList(), notin=True).isNotIn()
    cond = VlmExpressionNodeCondition([WhenThen(Literal(False), Literal('no')), WhenThen(Literal(True), Literal('yes'))],
                                      Literal('else'))
    assert cond.eval(None, None) == 'yes'
    assert cond.dump() == "CASE WHEN FALSE THEN 'no' WHEN TRUE THEN 'yes' ELSE 'else' END"


def test_operands_survive_their_python_objects():
    a, b = VlmExpressionNodeColumnRef('a'), VlmExpressionNodeColumnRef('b')
    node = Binary(Binary.boPlus, a, b)
    assert node.op() == Binary.boPlus == 15
    assert node.opLeft().name() == 'a'
    del a, b
    gc.collect()
    assert node.dump() == 'a + b'


def test_nodes_owned_elsewhere_are_copied():
    e = VlmExpression('1 + 2')
    left = e.rootNode().opLeft()
    node = Binary(Binary.boMul, left, left)  # a node of a parsed tree, twice
    assert node.dump() == '1 * 1'
    del e
    gc.collect()
    assert node.eval(None, None) == 1
    lit = Literal(4)
    lst = NodeList()
    lst.append(lit)
    lst.append(lit)  # already owned by the list: appended as a copy
    assert lst.count() == 2 and lst.at(0) is lit and lst.at(1) is not lit
    holder = InOp(Literal(4), lst)
    fn = Function(VlmExpression.functionIndex('coalesce'), lst)  # the list has an owner: copied
    assert fn.args().count() == 2 and fn.args() is not lst
    del lst, holder
    gc.collect()
    assert fn.eval(None, None) == 4


def test_node_list():
    lst = NodeList()
    assert (lst.count(), lst.list(), lst.names(), lst.hasNamedNodes()) == (0, [], [], False)
    node = Literal(1)
    lst.append(node)
    assert lst.count() == 1 and lst.names() == [''] and not lst.hasNamedNodes()
    assert lst.at(0) is node and lst.list() == [node]
    lst.append(NamedNode('x', Literal(2)))
    assert lst.names()[-1] == 'x' and lst.hasNamedNodes()
    assert lst.dump() == '1, x:=2'
    with pytest.raises(IndexError):
        lst.at(5)
    with pytest.raises(IndexError):
        lst.at(-1)
    copy = lst.clone()
    del lst
    gc.collect()
    assert copy.count() == 2 and copy.at(0).value() == 1
    assert NodeList(copy).count() == 2
    empty = NodeList()
    empty.append(None)
    assert empty.count() == 1 and empty.at(0) is None


def test_named_nodes():
    named = NamedNode('x', None)
    assert named.name == 'x' and named.node is None
    lit = Literal(3)
    named.node = lit
    assert named.node is lit
    del lit
    gc.collect()
    assert named.node.value() == 3  # the record keeps its node
    args = NodeList()
    args.append(NamedNode('places', Literal(1)))
    args.append(NamedNode('value', Literal(2.25)))
    fn = Function(VlmExpression.functionIndex('round'), args)
    assert fn.eval(None, None) == 2.3  # named arguments in the parameters' order


def test_condition_arguments():
    cond = VlmExpressionNodeCondition([])
    assert cond.conditions() == [] and cond.elseExp() is None
    with pytest.raises(TypeError, match="index 0 has type 'int' but 'VlmExpressionNodeCondition::WhenThen' is expected"):
        VlmExpressionNodeCondition([1])
    pair = WhenThen(None, None)
    assert pair.whenExp() is None and pair.thenExp() is None
    copy = WhenThen(Literal(1), Literal(2)).clone()
    assert copy.thenExp().value() == 2


def test_copies_have_their_own_children():
    source = Binary(Binary.boPlus, VlmExpressionNodeColumnRef('a'), Literal(1))
    copy = Binary(source)
    assert copy.dump() == source.dump()
    del source
    gc.collect()
    assert copy.dump() == 'a + 1' and copy.opRight().value() == 1
    source_expression = VlmExpression('abs(-2) + 1')
    cloned = source_expression.rootNode().clone()
    del source_expression
    gc.collect()
    assert cloned.eval(None, None) == 3


def test_python_subclass_reimplementations(context):
    seen = []

    class Doubled(VlmExpressionNodeColumnRef):
        def dump(self):
            return 'doubled(%s)' % super().dump()

        def evalNode(self, parent, ctx):
            seen.append((parent, ctx))
            return 2 * super().evalNode(parent, ctx)

    node = Doubled('a')
    assert node.dump() == 'doubled(a)'
    assert VlmExpressionNodeColumnRef.dump(node) == 'a'
    tree = Binary(Binary.boPlus, node, Literal(1))
    assert tree.dump() == 'doubled(a) + 1'
    e = VlmExpression('1')
    assert tree.eval(e, context) == 11
    assert seen and seen[0][0] is e and seen[0][1] is context
    plain = Doubled('b').clone()
    assert type(plain) is VlmExpressionNodeColumnRef


def test_failing_reimplementation_gives_null(excepthook):
    class Broken(VlmExpressionNodeColumnRef):
        def evalNode(self, parent, ctx):
            raise RuntimeError('broken')

    tree = Binary(Binary.boPlus, Broken('a'), Literal(1))
    assert tree.eval(None, None) is None
    assert excepthook


def test_validate_params():
    args = NodeList()
    args.append(Literal(1))
    i = VlmExpression.functionIndex('abs')
    assert VlmExpressionNodeFunction.validateParams(i, args, '') is True
    assert VlmExpressionNodeFunction.validateParams(fnIndex=i, args=None, error='') is False
    assert VlmExpressionNodeFunction.validateParams(10 ** 6, args, '') is False


def test_position_attributes():
    lit = Literal(1)
    assert (lit.parserFirstLine, lit.parserFirstColumn, lit.parserLastLine, lit.parserLastColumn) == (0, 0, 0, 0)
    lit.parserFirstLine = 3
    with pytest.raises(TypeError):
        lit.parserFirstLine = 'a'
    assert lit.parserFirstLine == 3


def test_tree_built_too_deep_is_refused():
    node = Literal(1)
    for _ in range(6000):
        node = Unary(VlmExpressionNodeUnaryOperator.uoMinus, node)
    e = VlmExpression('1')
    assert node.eval(e, None) is None
    assert 'nested too deeply' in e.evalErrorString()


def test_a_list_never_takes_a_node_that_holds_it():
    items = NodeList()
    items.append(Literal(1))
    member = InOp(Literal(1), items)          # the operator owns the list now
    with pytest.raises(ValueError):
        items.append(member)                  # the list would own its owner
    outer = NodeList()
    outer.append(Function(VlmExpression.functionIndex('abs'), NodeList()))
    deep = InOp(Literal(2), outer)
    negated = Unary(VlmExpressionNodeUnaryOperator.uoMinus, deep)   # holds deep, which holds outer
    with pytest.raises(ValueError):
        outer.append(negated)
    with pytest.raises(ValueError):
        items.append(NamedNode('x', member))
    assert items.count() == 1 and outer.count() == 1
    assert member.clone().dump() == member.dump()
