"""Scoped expression functions written in Python: held by scopes, cloned by the library."""

import gc
import threading
import weakref

import pytest
from PyQt5 import sip

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope,
                        VlmExpressionFunction, VlmScopedExpressionFunction)


class Times(VlmScopedExpressionFunction):
    """times(x): x multiplied by the factor the function was made with."""

    clones = []

    def __init__(self, factor=1):
        super().__init__('times', 1, 'Custom')
        self.factor = factor

    def func(self, values, context, parent, node):
        return values[0] * self.factor

    def clone(self):
        c = Times(self.factor)
        Times.clones.append(threading.get_ident())
        return c


@pytest.fixture
def registered():
    """Makes the name 'times' known to the parser, as a contextual function."""
    assert VlmExpression.registerFunction(Times(0))
    Times.clones = []
    yield
    VlmExpression.unregisterFunction('times')


def context_with(fn):
    s = VlmExpressionContextScope('functions')
    s.addFunction('times', fn)
    return VlmExpressionContext([s])


def test_constructor_defaults():
    f = Times()
    assert f.isContextual() and not f.lazyEval() and not f.handlesNull()
    assert f.groups() == ['Custom'] and f.name() == 'times' and f.params() == 1
    assert not f.usesGeometry(None)
    assert f.referencedColumns(None) == set()
    assert isinstance(f, VlmExpressionFunction)


class Columns(VlmScopedExpressionFunction):
    def __init__(self, columns, geometry=False):
        super().__init__('cols', [VlmExpressionFunction.Parameter('a')], 'Custom',
                         usesGeometry=geometry, referencedColumns=columns)

    def func(self, values, context, parent, node):
        return None

    def clone(self):
        return Columns(self.referencedColumns(None), self.usesGeometry(None))


def test_referenced_columns_and_geometry():
    f = Columns(['a', 'b'], True)
    assert f.referencedColumns(None) == {'a', 'b'}
    assert f.usesGeometry(node=None)
    assert f.parameters()[0].name() == 'a' and f.params() == 1
    with pytest.raises(TypeError):
        Columns('ab')
    with pytest.raises(TypeError):
        Columns([1])


def test_abstract():
    with pytest.raises(TypeError):
        VlmScopedExpressionFunction('f', 0, 'g')
    f = Times()
    with pytest.raises(TypeError):
        VlmScopedExpressionFunction.clone(f)


def test_scope_owns_its_function():
    scope = VlmExpressionContextScope()
    fn = Times(3)
    ref = weakref.ref(fn)
    scope.addFunction('times', fn)
    assert not sip.ispyowned(fn)
    assert scope.function('times') is fn
    assert scope.hasFunction('times') and scope.functionNames() == ['times']
    del fn
    gc.collect()
    assert ref() is not None and scope.function('times').factor == 3
    # a function handed out keeps its scope alive
    kept = scope.function('times')
    scope_ref = weakref.ref(scope)
    del scope
    gc.collect()
    assert scope_ref() is not None and kept.factor == 3
    del kept
    gc.collect()
    # the library deleted the function with its scope; its Python object went with it
    assert scope_ref() is None and ref() is None


def test_function_deleted_with_its_scope_is_detached():
    scope = VlmExpressionContextScope()
    fn = Times(3)
    scope.addFunction('times', fn)
    ctx = VlmExpressionContext([scope])
    del scope
    popped = ctx.popScope()
    del ctx
    gc.collect()
    # fn is the scope's child: it lives as long as the popped scope does
    assert not sip.isdeleted(fn)
    del popped
    gc.collect()
    assert sip.isdeleted(fn)


def test_function_of_another_scope_is_added_as_a_clone():
    first, second = VlmExpressionContextScope(), VlmExpressionContextScope()
    fn = Times(2)
    first.addFunction('times', fn)
    Times.clones = []
    second.addFunction('times', fn)
    assert len(Times.clones) == 1
    assert first.function('times') is fn
    assert second.function('times') is not fn and second.function('times').factor == 2
    second.addFunction('none', None)
    assert not second.hasFunction('none')


def test_context_lookup_prefers_the_top_scope():
    low, high = VlmExpressionContextScope('low'), VlmExpressionContextScope('high')
    low.addFunction('times', Times(2))
    high.addFunction('times', Times(5))
    ctx = VlmExpressionContext([low, high])
    assert ctx.hasFunction('times') and not ctx.hasFunction('other')
    assert ctx.function('times').factor == 5
    assert ctx.function('other') is None
    assert ctx.functionNames() == ['times']


def test_expression_calls_the_scoped_function(registered):
    ctx = context_with(Times(3))
    e = VlmExpression('times(5) + 1')
    assert e.evaluate(ctx) == 16
    assert not e.hasEvalError()


def test_copied_context_calls_the_python_clone(registered):
    ctx = context_with(Times(4))
    copy = VlmExpressionContext(ctx)
    assert len(Times.clones) == 1
    gc.collect()
    # the clone stays alive with no Python reference of its own
    assert VlmExpression('times(2)').evaluate(copy) == 8
    assert copy.function('times') is not ctx.function('times')


def test_clone_and_call_from_a_worker_thread(registered):
    ctx = context_with(Times(7))
    results = []

    def work():
        copy = VlmExpressionContext(ctx)
        results.append(VlmExpression('times(3)').evaluate(copy))

    t = threading.Thread(target=work)
    t.start()
    t.join()
    assert results == [21]
    assert Times.clones == [t.ident]


def test_missing_clone_gives_no_copy(excepthook):
    class NoClone(VlmScopedExpressionFunction):
        def __init__(self):
            super().__init__('noclone', 0, 'Custom')

        def func(self, values, context, parent, node):
            return 1

    fn = NoClone()
    assert fn.clone() is None
    assert excepthook[-1][0] is NotImplementedError
    scope = VlmExpressionContextScope()
    scope.addFunction('noclone', fn)
    copy = VlmExpressionContextScope(scope)
    assert scope.hasFunction('noclone') and not copy.hasFunction('noclone')


@pytest.mark.parametrize('result', ['raise', 'wrong'])
def test_failing_clone_does_not_crash(excepthook, result):
    class Bad(VlmScopedExpressionFunction):
        def __init__(self):
            super().__init__('bad', 0, 'Custom')

        def func(self, values, context, parent, node):
            return 1

        def clone(self):
            if result == 'raise':
                raise RuntimeError('no clone')
            return 'not a function'

    scope = VlmExpressionContextScope()
    scope.addFunction('bad', Bad())
    copy = VlmExpressionContextScope(scope)
    assert not copy.hasFunction('bad')
    assert len(excepthook) == 1


def test_failing_func_gives_null(registered, excepthook):
    class Failing(Times):
        def func(self, values, context, parent, node):
            raise ValueError('bad value')

    e = VlmExpression('times(1)')
    assert e.evaluate(context_with(Failing())) is None
    assert excepthook and excepthook[0][0] is ValueError


def test_clone_returning_an_owned_function_gives_no_copy(excepthook):
    class Selfish(Times):
        def clone(self):
            return self

    fn = Selfish(2)
    scope = VlmExpressionContextScope()
    scope.addFunction('times', fn)
    copy = VlmExpressionContextScope(scope)
    assert not copy.hasFunction('times')
    assert excepthook[0][0] is TypeError
    assert scope.function('times') is fn and fn.factor == 2
