"""A mutually exclusive group keeps at most one child checked, whichever way a child is checked."""

import pytest

from velm._core import VlmLayerTree, VlmLayerTreeGroup


def checked(group):
    return [c.itemVisibilityChecked() for c in group.children()]


@pytest.fixture
def exclusive():
    """A root holding an exclusive group of three sub-groups, the first one chosen."""
    root = VlmLayerTree()
    group = root.addGroup('exclusive')
    for name in 'abc':
        group.addGroup(name)
    group.setIsMutuallyExclusive(True, 0)
    return root, group


def test_checking_a_child_unchecks_the_others(exclusive):
    root, group = exclusive
    assert checked(group) == [True, False, False]
    seen = []
    root.visibilityChanged.connect(lambda node: seen.append(node.name()))
    group.children()[2].setItemVisibilityChecked(True)
    assert checked(group) == [False, False, True]
    assert 'a' in seen and 'c' in seen
    group.children()[1].setItemVisibilityCheckedParentRecursive(True)
    assert checked(group) == [False, True, False]
    # unchecking the chosen child leaves none checked
    group.children()[1].setItemVisibilityChecked(False)
    assert checked(group) == [False, False, False]
    group.children()[0].setItemVisibilityChecked(True)
    assert checked(group) == [True, False, False]


def test_added_and_removed_children(exclusive):
    root, group = exclusive
    # a checked newcomer does not join the chosen child
    newcomer = VlmLayerTreeGroup('d')
    assert newcomer.itemVisibilityChecked()
    group.insertChildNode(0, newcomer)
    assert checked(group) == [False, True, False, False]
    # the chosen child moved with the insertion and is still the one kept
    group.children()[3].setItemVisibilityChecked(True)
    assert checked(group) == [False, False, False, True]
    group.removeChildNode(group.children()[3])
    group.children()[1].setItemVisibilityChecked(True)
    assert checked(group) == [False, True, False]


def test_recursive_check_and_plain_groups(exclusive):
    root, group = exclusive
    group.children()[1].setItemVisibilityChecked(True)
    group.setItemVisibilityCheckedRecursive(True)
    assert checked(group) == [False, True, False]
    # a group that is not exclusive lets any children be checked
    plain = root.addGroup('plain')
    for name in 'xy':
        plain.addGroup(name)
    plain.children()[0].setItemVisibilityChecked(True)
    plain.children()[1].setItemVisibilityChecked(True)
    assert checked(plain) == [True, True]
    # ... until it becomes exclusive, which keeps the first checked one
    plain.setIsMutuallyExclusive(True)
    assert checked(plain) == [True, False]
    plain.setIsMutuallyExclusive(False)
    plain.children()[1].setItemVisibilityChecked(True)
    assert checked(plain) == [True, True]
