"""Context and scope generators written in Python, called by the library."""

import gc
import weakref

import pytest

from velm._core import (VlmExpressionContext, VlmExpressionContextGenerator,
                        VlmExpressionContextScope, VlmExpressionContextScopeGenerator,
                        VlmExpressionGeneratorProbe as Probe)


def scope(name, **variables):
    s = VlmExpressionContextScope(name)
    for k, v in variables.items():
        s.setVariable(k, v)
    return s


class Generator(VlmExpressionContextGenerator):
    def __init__(self):
        super().__init__()
        self.calls = 0

    def createExpressionContext(self):
        self.calls += 1
        self.last = VlmExpressionContext([scope('global', a=1), scope('layer', a=2)])
        return self.last


class ScopeGenerator(VlmExpressionContextScopeGenerator):
    def createExpressionContextScope(self):
        return scope('generated', v=self.value)

    value = 7


@pytest.mark.parametrize('cls', [VlmExpressionContextGenerator, VlmExpressionContextScopeGenerator])
def test_interfaces_are_abstract(cls):
    with pytest.raises(TypeError):
        cls()


def test_library_receives_a_copy_of_the_python_context():
    g = Generator()
    ctx = Probe.contextFrom(g)
    assert g.calls == 1
    assert ctx.scopeCount() == 2 and ctx.variable('a') == 2
    # the copy shares no scope with the context that Python keeps
    assert ctx.lastScope() is not g.last.lastScope()
    ctx.lastScope().setVariable('a', 5)
    assert g.last.variable('a') == 2


def test_library_calls_the_generator_from_a_worker_thread():
    g = Generator()
    assert Probe.contextScopeNamesFromThread(g) == ['global', 'layer']
    assert g.calls == 1


def test_python_call_of_a_generator():
    g = Generator()
    assert g.createExpressionContext().variable('a') == 2
    with pytest.raises(TypeError):
        VlmExpressionContextGenerator.createExpressionContext(g)


def test_missing_method_is_reported_and_gives_an_empty_context(excepthook):
    class Missing(VlmExpressionContextGenerator):
        pass

    m = Missing()
    assert m.createExpressionContext().scopeCount() == 0
    assert Probe.contextFrom(m).scopeCount() == 0
    assert excepthook and excepthook[0][0] is NotImplementedError


@pytest.mark.parametrize('result', [None, 5, 'context'])
def test_wrong_result_gives_an_empty_context(excepthook, result):
    class Wrong(VlmExpressionContextGenerator):
        def createExpressionContext(self):
            return result

    assert Probe.contextFrom(Wrong()).scopeCount() == 0
    assert len(excepthook) == 1


def test_failing_generator_gives_an_empty_context(excepthook):
    class Failing(VlmExpressionContextGenerator):
        def createExpressionContext(self):
            raise RuntimeError('no context')

    assert Probe.contextFrom(Failing()).scopeCount() == 0
    assert excepthook[0][0] is RuntimeError


def test_generated_scope_passes_to_the_library():
    assert Probe.scopeVariablesFrom(ScopeGenerator()) == {'_scope_name_': 'generated', 'v': 7}


def test_generated_scope_outlives_its_last_python_reference():
    ctx = VlmExpressionContext()
    assert Probe.appendScopeFrom(ScopeGenerator(), ctx)
    gc.collect()
    assert ctx.lastScope().name() == 'generated'
    assert ctx.variable('v') == 7


def test_scope_from_python_call_is_owned_by_python():
    s = ScopeGenerator().createExpressionContextScope()
    ref = weakref.ref(s)
    assert s.variable('v') == 7
    del s
    gc.collect()
    assert ref() is None


def test_scope_generator_returning_none_gives_no_scope():
    class NoScope(VlmExpressionContextScopeGenerator):
        def createExpressionContextScope(self):
            return None

    ctx = VlmExpressionContext()
    assert not Probe.appendScopeFrom(NoScope(), ctx)
    assert Probe.scopeVariablesFrom(NoScope()) == {}


@pytest.mark.parametrize('body', ['raise', 'wrong', 'missing'])
def test_failing_scope_generators_give_no_scope(excepthook, body):
    class Bad(VlmExpressionContextScopeGenerator):
        if body == 'raise':
            def createExpressionContextScope(self):
                raise ValueError('boom')
        elif body == 'wrong':
            def createExpressionContextScope(self):
                return VlmExpressionContext()

    assert Probe.scopeVariablesFrom(Bad()) == {}
    assert len(excepthook) == 1


def test_scope_that_python_does_not_own_is_handed_over_as_a_copy():
    class Reusing(VlmExpressionContextScopeGenerator):
        def __init__(self):
            super().__init__()
            self.held = VlmExpressionContext([scope('held', v=1)])

        def createExpressionContextScope(self):
            return self.held.lastScope()

    g = Reusing()
    first, second = VlmExpressionContext(), VlmExpressionContext()
    assert Probe.appendScopeFrom(g, first)
    assert Probe.appendScopeFrom(g, second)
    assert first.lastScope() is not g.held.lastScope()
    assert Probe.scopeVariablesFrom(g) == {'_scope_name_': 'held', 'v': 1}
    del first, second
    gc.collect()
    assert g.held.lastScope().variable('v') == 1


def test_scope_returned_twice_is_owned_once():
    class Same(VlmExpressionContextScopeGenerator):
        def __init__(self):
            super().__init__()
            self.s = scope('same', v=2)

        def createExpressionContextScope(self):
            return self.s

    g = Same()
    ctx = VlmExpressionContext()
    assert Probe.appendScopeFrom(g, ctx)
    assert ctx.lastScope() is g.s
    assert Probe.scopeVariablesFrom(g) == {'_scope_name_': 'same', 'v': 2}
    assert ctx.lastScope().variable('v') == 2
