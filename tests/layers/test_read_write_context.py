import gc
import weakref

import pytest

from velm._core import (Velm, VlmPathResolver, VlmProjectTranslator, VlmReadWriteContext,
                        VlmReadWriteContextCategoryPopper)

Message = VlmReadWriteContext.ReadWriteMessage


def test_message_values():
    m = Message('x')
    assert m.message() == 'x' and m.level() == Velm.Warning and m.categories() == []
    assert isinstance(m.level(), Velm.MessageLevel)
    m = Message('x', Velm.Critical, ['a', 'b'])
    assert m.categories() == ['a', 'b'] and m.level() == Velm.Critical
    m = Message(message='y', categories=('c',), level=Velm.Info)
    copy = Message(m)
    assert (copy.message(), copy.level(), copy.categories()) == ('y', Velm.Info, ['c'])


def test_messages_are_taken_with_their_categories():
    context = VlmReadWriteContext()
    context.pushMessage('first')
    layer = context._enterCategory('layer', 'roads')
    symbol = context._enterCategory(category='symbol')
    context.pushMessage(message='second', level=Velm.Critical)
    del symbol
    context.pushMessage('third', Velm.Info)
    del layer
    messages = context.takeMessages()
    assert [(m.message(), m.level()) for m in messages] == [
        ('first', Velm.Warning), ('second', Velm.Critical), ('third', Velm.Info)]
    assert messages[0].categories() == []
    outer = messages[1].categories()
    assert len(outer) == 2 and 'layer' in outer[0] and 'roads' in outer[0] and outer[1] == 'symbol'
    assert messages[2].categories() == outer[:1]
    assert context.takeMessages() == []


def categories_of(context):
    context.pushMessage('probe')
    return context.takeMessages()[-1].categories()


def test_poppers_leave_one_category_each():
    context = VlmReadWriteContext()
    context._enterCategory('gone at once')
    assert categories_of(context) == []
    kept = [context._enterCategory(n) for n in ('a', 'b', 'c')]
    assert categories_of(context) == ['a', 'b', 'c']
    extra = VlmReadWriteContextCategoryPopper(context)
    assert categories_of(context) == ['a', 'b', 'c']  # entered none
    del extra
    assert categories_of(context) == ['a', 'b']
    copy = VlmReadWriteContextCategoryPopper(kept[0])
    del copy
    assert categories_of(context) == ['a']
    del kept
    # leaving more categories than are entered does nothing
    assert categories_of(context) == []
    with pytest.raises(TypeError):
        VlmReadWriteContextCategoryPopper(None)
    with pytest.raises(TypeError):
        VlmReadWriteContextCategoryPopper(context=None)


def test_a_popper_keeps_its_context_alive():
    context = VlmReadWriteContext()
    ref = weakref.ref(context)
    popper = context._enterCategory('c')
    copied = VlmReadWriteContextCategoryPopper(popper)
    made = VlmReadWriteContextCategoryPopper(context)
    del context
    gc.collect()
    assert ref() is not None
    del popper, made
    gc.collect()
    assert ref() is not None  # the copy still leaves a category of it
    del copied
    gc.collect()
    assert ref() is None


def test_path_resolver_is_copied_both_ways(tmp_path):
    context = VlmReadWriteContext()
    a, b = context.pathResolver(), context.pathResolver()
    assert a is not b and isinstance(a, VlmPathResolver)
    assert a.writePath('/x/y') == '/x/y'  # no base file: no conversion
    resolver = VlmPathResolver(str(tmp_path / 'p.vlm'))
    context.setPathResolver(resolver=resolver)
    del resolver
    gc.collect()
    assert context.pathResolver().writePath(str(tmp_path / 'd.tif')) == './d.tif'
    with pytest.raises(TypeError):
        context.setPathResolver(None)


def test_copy_is_independent():
    context = VlmReadWriteContext()
    p = context._enterCategory('c')
    context.pushMessage('before')
    copy = VlmReadWriteContext(context)
    context.pushMessage('only in the original')
    copy.pushMessage('only in the copy')
    assert [m.message() for m in copy.takeMessages()] == ['before', 'only in the copy']
    assert [m.message() for m in context.takeMessages()] == ['before', 'only in the original']
    assert categories_of(copy) == ['c']
    del p
    assert categories_of(copy) == ['c'] and categories_of(context) == []


class Tagging(VlmProjectTranslator):
    def translate(self, context, sourceText, disambiguation=None, n=-1):
        return '[%s]' % sourceText


def test_translators():
    context = VlmReadWriteContext()
    default = context.projectTranslator()
    assert isinstance(default, VlmProjectTranslator)
    assert default.translate('c', 'text') == 'text'
    t = Tagging()
    context.setProjectTranslator(projectTranslator=t)
    assert context.projectTranslator() is t
    # a copy refers to the same set translator ...
    assert VlmReadWriteContext(context).projectTranslator() is t
    context.setProjectTranslator(None)
    assert context.projectTranslator() is None
    # ... and a copy of a context with its default translator gets a default of its own
    fresh = VlmReadWriteContext()
    copy = VlmReadWriteContext(fresh)
    del fresh
    gc.collect()
    assert copy.projectTranslator().translate('c', 'still here') == 'still here'


def test_translators_stay_alive_while_a_context_refers_to_them():
    from velm._core import VlmProjectServicesProbe

    context = VlmReadWriteContext()
    context.setProjectTranslator(Tagging())  # no other reference to the translator
    copy = VlmReadWriteContext(context)
    gc.collect()
    assert VlmProjectServicesProbe.translate(context, 'c', 'a') == '[a]'
    del context
    gc.collect()
    assert VlmProjectServicesProbe.translate(copy, 'c', 'b') == '[b]'

    # the default translator lives inside its context, which its Python object keeps alive
    default = VlmReadWriteContext().projectTranslator()
    gc.collect()
    assert default.translate('c', 'kept') == 'kept'


def test_a_popper_released_after_its_context_leaves_nothing():
    from PyQt5 import sip

    context = VlmReadWriteContext()
    popper = context._enterCategory('c')
    copy = VlmReadWriteContextCategoryPopper(popper)
    sip.delete(context)  # the context goes first, whatever held it
    del popper, copy
    gc.collect()

    # a garbage cycle may release the popper after its context
    context = VlmReadWriteContext()
    cycle = [context, context._enterCategory('c')]
    cycle.append(cycle)
    del context, cycle
    gc.collect()
