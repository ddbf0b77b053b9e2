"""A collection item refuses None as a child; walking its children after the refusal is safe
(the walk of a null child crashed, so it runs in a child interpreter)."""

import os
import sys
import textwrap

import pytest

import hangwatch

from velm._core import VlmDataCollectionItem, VlmFavoritesItem


@pytest.mark.parametrize('make', [lambda: VlmFavoritesItem(None, 'Favorites'),
                                  lambda: VlmDataCollectionItem(None, 'root')],
                         ids=['favorites', 'collection'])
def test_add_child_refuses_none(make):
    item = make()
    with pytest.raises(TypeError):
        item.addChild(None)
    assert None not in item.children()
    child = VlmDataCollectionItem(None, 'child')
    item.addChild(child)
    assert child in item.children()


def test_walk_after_refused_none_in_a_child():
    code = textwrap.dedent("""
        from velm._core import VlmApplication, VlmFavoritesItem
        app = VlmApplication([], False)
        item = VlmFavoritesItem(None, 'Favorites')
        try:
            item.addChild(None)
        except TypeError:
            pass
        item.populate(True)
        item.refresh()
        for child in item.children():
            child.name()
        item.depopulate()
        print('done')
    """)
    done = hangwatch.run([sys.executable, '-c', code], env=dict(os.environ), capture_output=True,
                         text=True, cpu=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == 'done'
