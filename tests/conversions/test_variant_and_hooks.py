"""The QVariant constructor extension, and containers crossing virtual calls."""

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtGui import QColor

from velm._core import VlmConversionProbe as P, VlmConversionProbeValue as V


class MyValue(V):
    pass


def test_variant_of_a_library_value_has_its_registered_type():
    value = V(5)
    variant = QVariant(value)
    assert variant.typeName() == 'VlmConversionProbeValue'
    out = variant.value()
    assert isinstance(out, V) and out.value() == 5
    # the variant holds a copy
    value.setValue(6)
    assert variant.value().value() == 5
    assert value.value() == 6


def test_variants_cross_with_the_library_type():
    # made by PyQt5 from Python, read by the library as its own type
    assert P.valueInVariant(QVariant(V(4))) == 4
    assert P.valueInVariant(V(6)) == 6              # a value where a variant is expected
    assert P.valueInVariant(QVariant(5)) == -1
    # made by the library's own conversion, read back by Python
    out = P.variantOf(V(3))
    assert type(out) is V and out.value() == 3


def test_variant_of_a_python_subclass_holds_the_library_value():
    variant = QVariant(MyValue(3))
    assert variant.typeName() == 'VlmConversionProbeValue'
    assert type(variant.value()) is V and variant.value().value() == 3


def test_hooks_default_implementations():
    probe = P()
    assert [c.name() for c in probe.callColorsHook()] == ['#ff0000', '#0000ff']
    assert sorted(probe.callIdsHook()) == [1, 2]
    assert probe.callCountHook([V(1), V(2)]) == 2


class PythonProbe(P):
    def __init__(self):
        super().__init__()
        self.received = None

    def colorsHook(self):
        return (QColor(1, 2, 3) for _ in range(2))

    def idsHook(self):
        return [7, 2 ** 40, 7]

    def countHook(self, values):
        self.received = values
        return len(values) * 10


def test_hooks_reimplemented_in_python():
    probe = PythonProbe()
    assert [c.name() for c in probe.callColorsHook()] == ['#010203', '#010203']
    assert sorted(probe.callIdsHook()) == [7, 2 ** 40]
    values = [V(4)]
    assert probe.callCountHook(values) == 10
    # the reimplementation received new copies
    assert probe.received == values and probe.received[0] is not values[0]


class FailingProbe(P):
    def colorsHook(self):
        return ['red']

    def idsHook(self):
        return [2 ** 70]


def test_hook_results_that_do_not_convert_give_the_failure_value(excepthook):
    probe = FailingProbe()
    assert probe.callColorsHook() == []
    assert probe.callIdsHook() == []
    assert [t for t, _ in excepthook] == [TypeError, OverflowError]
    assert str(excepthook[0][1]).endswith("index 0 has type 'str' but 'QColor' is expected")


def test_library_values_inside_variant_containers_keep_their_type():
    # Containers of QVariant convert their items through the same variant path.
    table = P.table([[V(7), 'a']])
    assert type(table[0][0]) is V and table[0][0].value() == 7 and table[0][1] == 'a'
    changes = P.changedAttributes({1: {0: V(3)}})
    assert type(changes[1][0]) is V and changes[1][0].value() == 3
