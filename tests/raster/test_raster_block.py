"""Raster blocks: pixel values of every data type, the no-data tolerance and bitmap, colours,
copies and the static helpers."""

import math
import struct

import pytest
from PyQt5.QtCore import QRect
from PyQt5.QtGui import QImage, QColor

from velm._core import Velm, VlmRasterBlock, VlmRasterRange, VlmRectangle, VlmError

DT = Velm.DataType


@pytest.mark.parametrize('dtype,value,stored', [
    (DT.Byte, 300.7, 44.0),
    (DT.Byte, -1.0, 255.0),
    (DT.UInt16, 70000.0, 4464.0),
    (DT.Int16, -3.9, -3.0),
    (DT.UInt32, 4294967295.0, 4294967295.0),
    (DT.Int32, -2147483648.0, -2147483648.0),
    (DT.Float32, 0.1, struct.unpack('f', struct.pack('f', 0.1))[0]),
    (DT.Float64, 0.1, 0.1),
])
def test_values_are_stored_converted_to_the_type(dtype, value, stored):
    b = VlmRasterBlock(dtype, 3, 2)
    assert b.isValid() and b.width() == 3 and b.height() == 2
    assert b.setValue(1, 2, value)
    assert b.value(1, 2) == stored
    assert b.value(5) == stored          # index form: row 1 x width 3 + column 2
    assert b.dataTypeSize() == VlmRasterBlock.typeSize(int(dtype))


def test_pixels_outside_the_block():
    b = VlmRasterBlock(DT.Float32, 4, 3)
    assert math.isnan(b.value(12))
    assert not b.setValue(12, 1.0)
    assert not b.isNoData(12)            # neither a no-data value nor a bitmap
    b.setNoDataValue(-1)
    assert b.isNoData(12)
    assert not b.setIsNoData(12)


def test_complex_type_stores_nothing_but_succeeds():
    b = VlmRasterBlock(DT.CFloat32, 2, 2)
    assert b.setValue(0, 1.5)
    assert math.isnan(b.value(0))


@pytest.mark.parametrize('dtype,nodata,value,expected', [
    (DT.Float32, 0.0, 0.0, True),
    (DT.Float32, 0.0, 1e-15, False),
    (DT.Float32, 0.0, float('nan'), True),
    (DT.Float64, 1.0, 1.0 + 8e-16, True),
    (DT.Float64, 1.0, 1.0 - 8.881784197001252e-16, False),
    (DT.Int16, -9999, -9999, True),
    (DT.Int16, -9999, -9998, False),
])
def test_no_data_value_tolerance(dtype, nodata, value, expected):
    b = VlmRasterBlock(dtype, 2, 1)
    b.setNoDataValue(nodata)
    b.setValue(0, value)
    assert b.isNoData(0) is expected
    assert b.hasNoData() and b.hasNoDataValue()


def test_no_data_bitmap_order():
    b = VlmRasterBlock(DT.Byte, 10, 2)
    assert not b.hasNoData()
    assert b.setIsNoData(1, 9)
    assert b.hasNoData() and not b.hasNoDataValue()
    assert b.isNoData(19) and not b.isNoData(18) and not b.isNoData(9)
    b.setIsData(1, 9)
    assert not b.isNoData(19)
    b.setIsNoData(0)
    assert b.isNoData(0, 0) and not b.isNoData(0, 1)


def test_set_is_no_data_with_value_writes_the_value():
    b = VlmRasterBlock(DT.Int32, 2, 2)
    b.setNoDataValue(-5)
    assert b.setIsNoData(3)
    assert b.value(3) == -5 and b.isNoData(3)
    b.setIsData(3)                       # nothing to clear with a no-data value
    assert b.isNoData(3)


def test_whole_block_and_except_rect():
    b = VlmRasterBlock(DT.Float32, 4, 4)
    assert b.setIsNoDataExcept(QRect(1, 1, 2, 2))
    flags = [[b.isNoData(r, c) for c in range(4)] for r in range(4)]
    assert flags[0] == [True] * 4 and flags[1] == [True, False, False, True]
    assert b.setIsNoData()
    assert all(b.isNoData(i) for i in range(16))


def test_apply_no_data_values_and_scale_offset():
    b = VlmRasterBlock(DT.Float64, 5, 1)
    for i in range(5):
        b.setValue(i, i)
    b.applyNoDataValues([VlmRasterRange(1, 2), VlmRasterRange(4, 4)])
    assert [b.isNoData(i) for i in range(5)] == [False, True, True, False, True]
    b.applyScaleOffset(2, 1)
    assert b.value(0) == 1 and b.value(3) == 7


def test_copy_shares_nothing_and_data_outlives_the_block():
    b = VlmRasterBlock(DT.Int16, 3, 1)
    b.setValue(0, 7)
    b.setIsNoData(2)
    c = VlmRasterBlock(b)
    c.setValue(0, 8)
    c.setIsData(2)
    assert b.value(0) == 7 and b.isNoData(2)
    data = b.data()
    del b
    assert struct.unpack('<3h', bytes(data))[0] == 7


def test_set_data_offset_and_truncation():
    b = VlmRasterBlock(DT.Byte, 4, 1)
    b.setData(b'\x01\x02\x03\x04\x05\x06', 1)
    assert [b.value(i) for i in range(4)] == [0, 1, 2, 3]
    b.setData(bytearray(b'\x09'))
    assert b.value(0) == 9


def test_colours():
    numeric = VlmRasterBlock(DT.Byte, 2, 2)
    assert numeric.color(0) == VlmRasterBlock(DT.Byte, 1, 1).color(0, 0)
    img = QImage(3, 2, QImage.Format_ARGB32)
    img.fill(QColor(10, 20, 30))
    b = VlmRasterBlock()
    assert b.setImage(img)
    assert b.dataType() == DT.ARGB32 and b.width() == 3
    assert b.setColor(1, 2, 0xff00ff00)
    assert b.color(5) == 0xff00ff00 and b.color(1, 2) == 0xff00ff00
    assert b.color(0) == QColor(10, 20, 30).rgba()
    assert not b.setColor(6, 0)
    assert b.image().pixel(2, 1) == 0xff00ff00


def test_convert_and_reset():
    b = VlmRasterBlock(DT.Float64, 2, 1)
    b.setValue(0, 3.7)
    assert b.convert(DT.Int32)
    assert b.dataType() == DT.Int32 and b.value(0) == 3
    assert b.reset(DT.Byte, 5, 5) and b.width() == 5 and b.value(24) == 0
    assert VlmRasterBlock().isEmpty()
    assert not VlmRasterBlock(DT.UnknownDataType, 2, 2).isValid()


def test_huge_block_is_refused_not_allocated():
    b = VlmRasterBlock(DT.Float64, 2000000, 2000000)
    assert not b.isValid()
    assert math.isnan(b.value(0))


@pytest.mark.parametrize('code,size', [(0, 0), (1, 1), (3, 2), (7, 8), (11, 16), (13, 4), (14, 0), (-1, 0)])
def test_type_sizes(code, size):
    assert VlmRasterBlock.typeSize(code) == size


def test_static_helpers():
    assert VlmRasterBlock.typeWithNoDataValue(DT.Byte) == (DT.Int16, -32768.0)
    assert VlmRasterBlock.typeIsNumeric(DT.Float32) and not VlmRasterBlock.typeIsNumeric(DT.ARGB32)
    assert VlmRasterBlock.typeIsColor(DT.ARGB32_Premultiplied)
    assert bytes(VlmRasterBlock.valueBytes(DT.Int16, -2)) == struct.pack('=h', -2)
    for v in (0.1, 1 / 3, 1e300, -2.5):
        assert float(VlmRasterBlock.printValue(v)) == v
    r = VlmRasterBlock.subRect(VlmRectangle(0, 0, 100, 100), 10, 10, VlmRectangle(20, 50, 60, 100))
    assert (r.x(), r.y(), r.width(), r.height()) == (2, 0, 4, 5)


def test_error_round_trip():
    b = VlmRasterBlock()
    b.setError(VlmError('bad', 'tag'))
    assert b.error().summary() == 'bad'
    with pytest.raises(TypeError):
        b.setError(None)
