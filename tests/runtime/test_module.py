"""Start-up of velm._core: constants, exceptions, module functions and their texts."""

import math

import pytest
from PyQt5.QtCore import QDate, QVariant

import hangwatch

from velm import _core


@pytest.mark.parametrize("name, value, kind", [
    ("USER_CRS_START_ID", 100000, int),
    ("GEOCRS_ID", 3452, int),
    ("GEOSRID", 4326, int),
    ("GEO_EPSG_CRS_ID", 4326, int),
    ("DEFAULT_LINE_WIDTH", 0.26, float),
    ("DEFAULT_POINT_SIZE", 2.0, float),
    ("DEFAULT_SEGMENT_EPSILON", 1e-08, float),
])
def test_numeric_constants(name, value, kind):
    got = getattr(_core, name)
    assert type(got) is kind
    assert got == value


@pytest.mark.parametrize("name", ["GEOPROJ4", "GEOWKT", "GEO_EPSG_CRS_AUTHID", "GEO_NONE",
                                  "PROJECT_SCALES"])
def test_string_constants_are_str(name):
    assert isinstance(getattr(_core, name), str)
    assert getattr(_core, name)


def test_string_constant_values():
    assert _core.GEO_EPSG_CRS_AUTHID == "EPSG:4326"
    assert "+proj=longlat" in _core.GEOPROJ4
    assert all(s.startswith("1:") for s in _core.PROJECT_SCALES.split(","))


@pytest.mark.parametrize("name, value", [
    ("ColorrampId", 0), ("ColorrampFavoriteId", 3), ("SmartgroupXML", 2), ("SymbolFavoriteId", 3),
    ("TagName", 1), ("TagmapTagId", 0), ("TagmapSymbolId", 1),
])
def test_module_level_enumeration_members(name, value):
    assert getattr(_core, name) == value


@pytest.mark.parametrize("name", ["VlmCsException", "VlmProcessingException", "VlmException"])
def test_exception_classes(name):
    cls = getattr(_core, name)
    assert cls.__bases__ == (Exception,)
    assert cls.__name__ == name
    assert cls.__module__ == "_core"
    assert cls.__qualname__ == name


def test_exception_classes_are_distinct():
    assert len({_core.VlmCsException, _core.VlmProcessingException, _core.VlmException}) == 3


def test_velm_event_is_not_visible():
    assert not hasattr(_core, "VelmEvent")


# ------------------------------------------------------------------ module functions

@pytest.mark.parametrize("a, b, tolerance, expected", [
    ("POINT(1 2)", "POINT(1.0000005 2)", None, True),
    ("POINT(1 2)", "POINT(1 2 3)", None, False),
    # a signed exponent is not part of a number: 1e-5 yields the numbers 1 and -5
    ("POINT(1e-5 0)", "POINT(1 0)", None, False),
    ("POINT(1 2)", "POINT(1.1 2)", None, False),
    ("POINT(1 2)", "POINT(1.1 2)", 0.2, True),
    ("POLYGON((0 0,1 0,1 1,0 0))", "POLYGON((0 0,1 0,1 1,0 0))", None, True),
    ("LINESTRING EMPTY", "LINESTRING EMPTY", None, True),
    ("POINT(-1 2)", "POINT(1 2)", None, False),
    # the difference must satisfy -tol < d <= tol
    ("POINT(1)", "POINT(0.5)", 0.5, True),
    ("POINT(0.5)", "POINT(1)", 0.5, False),
])
def test_compare_wkt(a, b, tolerance, expected):
    args = (a, b) if tolerance is None else (a, b, tolerance)
    assert _core.compareWkt(*args) is expected


def test_compare_wkt_keywords():
    assert _core.compareWkt(b="POINT(1 2)", a="POINT(1 2.5)", tolerance=0.6)


@pytest.mark.parametrize("number, places, expected", [
    (2.5, 0, 3.0),
    (1234.5678, -2, 1200.0),
    (1.005, 2, 1.0),  # 1.005 * 100 is just below 100.5 in double precision
    (1234.5678, 2, 1234.57),
    # halves and negative values round away from zero, symmetric to positive values
    (-2.5, 0, -3.0),
    (-2.6, 0, -3.0),
    (-1.4, 0, -1.0),
    (-1234.5678, 2, -1234.57),
])
def test_vlm_round(number, places, expected):
    assert _core.vlmRound(number, places) == expected


def test_vlm_round_carries_nan():
    assert math.isnan(_core.vlmRound(float("nan"), 2))


@pytest.mark.parametrize("a, b, expected", [
    (1.0, 1.0 + 4e-16, True),
    (0.0, 1e-15, False),
    (1.0, float("nan"), False),
    (float("nan"), float("nan"), False),
    (-1.0, -1.0 - 8e-16, True),
])
def test_vlm_double_near(a, b, expected):
    assert _core.vlmDoubleNear(a, b) is expected


def test_vlm_double_near_epsilon_bounds():
    # d > -epsilon and d <= epsilon
    assert _core.vlmDoubleNear(1.5, 1.0, 0.5)
    assert not _core.vlmDoubleNear(1.0, 1.5, 0.5)
    assert _core.vlmDoubleNear(1.0, 1.4, epsilon=0.5)


def test_vlm_float_near_is_single_precision():
    # 1e-8 is lost when 1 + 1e-8 is rounded to single precision
    assert _core.vlmFloatNear(1.0, 1.0 + 1e-8, 1e-12)
    assert not _core.vlmDoubleNear(1.0, 1.0 + 1e-8, 1e-12)
    assert _core.vlmFloatNear(1.0, 1.0 + 4e-7)
    assert not _core.vlmFloatNear(1.0, 1.0 + 1e-6)


@pytest.mark.parametrize("a, b, digits, expected", [
    (1.0, 1.00000000001, 10, True),
    (1.0, 1.0000000001, 10, False),
    (0.9, 1.1, 10, False),  # different binary exponents
    (1.0, 1.001, 2, True),
    (-3.0, -3.0, 10, True),
])
def test_vlm_double_near_sig(a, b, digits, expected):
    assert _core.vlmDoubleNearSig(a, b, digits) is expected


@pytest.mark.parametrize("value, precision, expected", [
    (1.5, None, "1.5"),
    (2.0, None, "2"),
    (10.0, None, "10"),
    (0.1, None, "0.10000000000000001"),
    (-0.0, 0, "0"),
    (2.5, 0, "3"),
    (123.456, 2, "123.46"),
    (100.0, 2, "100"),
    (-1.25, 1, "-1.3"),
    # a value that rounds to zero is shown without a sign at any precision
    (-0.0001, 2, "0"),
    (0.5, 10 ** 6, "0.5"),
])
def test_vlm_double_to_string(value, precision, expected):
    args = (value,) if precision is None else (value, precision)
    assert _core.vlmDoubleToString(*args) == expected


@pytest.mark.parametrize("text, expected", [
    ("1,000", (1000, True)),
    ("1,0000", (10000, True)),
    ("12", (12, True)),
    ("x", (0, False)),
    ("", (0, False)),
])
def test_vlm_permissive_to_int(text, expected):
    assert _core.vlmPermissiveToInt(text) == expected


def test_vlm_permissive_parsers():
    assert _core.vlmPermissiveToLongLong("10,000,000,000") == (10000000000, True)
    value, ok = _core.vlmPermissiveToDouble("1,000.5")
    assert ok and value == 1000.5
    assert _core.vlmPermissiveToDouble("abc")[1] is False
    # out of the range of a 32-bit int: reported, not wrapped
    assert _core.vlmPermissiveToInt("10,000,000,000")[1] is False


@pytest.mark.parametrize("lhs, rhs", [
    (1, 2), (1.5, 2), ("a", "b"), (QDate(2020, 1, 1), QDate(2021, 1, 1)),
    (QVariant(), QVariant(QVariant.Int)),  # invalid < NULL
    (QVariant(QVariant.String), 0),  # NULL < values
    ([1, 2], [1, 3]),
])
def test_variant_ordering(lhs, rhs):
    assert _core.vlmVariantLessThan(lhs, rhs)
    assert not _core.vlmVariantLessThan(rhs, lhs)
    assert _core.vlmVariantGreaterThan(rhs, lhs)
    assert not _core.vlmVariantGreaterThan(lhs, rhs)
    if QVariant(lhs).isNull() != QVariant(rhs).isNull() or not QVariant(lhs).isNull():
        assert not _core.vlmVariantEqual(lhs, rhs)


def test_variant_equality():
    assert _core.vlmVariantEqual(QVariant(QVariant.Int), QVariant(QVariant.String))
    assert _core.vlmVariantEqual(1, 1.0)
    assert _core.vlmVariantEqual("x", "x")
    assert not _core.vlmVariantEqual("x", QVariant(QVariant.String))
    assert not _core.vlmVariantLessThan(2, 2)


def test_qhash_of_variants():
    assert _core.qHash("abc") == _core.qHash("abc")
    assert _core.qHash(1) != _core.qHash(2)
    assert 0 <= _core.qHash(12345) < 2 ** 32


@pytest.mark.parametrize("path, prefix", [
    ("/data/a.zip", "/vsizip/"),
    ("/data/a.ZIP", "/vsizip/"),
    ("/data/a.tar.gz", "/vsitar/"),
    ("/data/a.tgz", "/vsitar/"),
    ("/data/a.gz", "/vsigzip/"),
    ("/data/a.shp", ""),
    ("/vsizip//data/a.zip", ""),
])
def test_vsi_prefix(path, prefix):
    assert _core.vlmVsiPrefix(path) == prefix


@pytest.mark.parametrize("name, first_line", [
    ("compareWkt", "compareWkt(a: str, b: str, tolerance: float = 1e-06) -> bool"),
    ("vlmVsiPrefix", "vlmVsiPrefix(path: str) -> str"),
    ("vlmVariantGreaterThan", "vlmVariantGreaterThan(lhs: Any, rhs: Any) -> bool"),
    ("vlmVariantEqual", "vlmVariantEqual(lhs: Any, rhs: Any) -> bool"),
    ("vlmVariantLessThan", "vlmVariantLessThan(lhs: Any, rhs: Any) -> bool"),
    ("vlmPermissiveToLongLong", "vlmPermissiveToLongLong(string: str) -> Tuple[int, bool]"),
    ("vlmPermissiveToInt", "vlmPermissiveToInt(string: str) -> Tuple[int, bool]"),
    ("vlmPermissiveToDouble", "vlmPermissiveToDouble(string: str) -> Tuple[float, bool]"),
    ("vlmRound", "vlmRound(number: float, places: float) -> float"),
    ("vlmDoubleNearSig", "vlmDoubleNearSig(a: float, b: float, significantDigits: int = 10) -> bool"),
    ("vlmFloatNear", "vlmFloatNear(a: float, b: float, epsilon: float = 4*FLT_EPSILON) -> bool"),
    ("vlmDoubleNear", "vlmDoubleNear(a: float, b: float, epsilon: float = 4*DBL_EPSILON) -> bool"),
    ("vlmDoubleToString", "vlmDoubleToString(a: float, precision: int = 17) -> str"),
    ("qHash", "qHash(variant: Any) -> int"),
])
def test_function_docstring_signatures(name, first_line):
    doc = getattr(_core, name).__doc__
    assert doc.splitlines()[0] == first_line


def test_function_docstring_texts():
    assert _core.vlmVsiPrefix.__doc__ == "vlmVsiPrefix(path: str) -> str"
    assert "Compare two WKT strings with some tolerance" in _core.compareWkt.__doc__
    assert "Invalid < NULL < Values" in _core.vlmVariantLessThan.__doc__
    assert "Hash for QVariant" in _core.qHash.__doc__


@pytest.mark.parametrize("call", [
    lambda: _core.vlmRound("a", 1),
    lambda: _core.vlmRound(1.0),
    lambda: _core.compareWkt("a"),
    lambda: _core.compareWkt(1, 2),
    lambda: _core.vlmDoubleNear(1.0, 2.0, nope=1),
    lambda: _core.vlmDoubleToString(1.0, 2 ** 40),
    lambda: _core.vlmVsiPrefix(1),
])
def test_bad_arguments_raise_type_error(call):
    with pytest.raises((TypeError, OverflowError)):
        call()


def test_type_error_text_names_the_function():
    with pytest.raises(TypeError, match="vlmRound"):
        _core.vlmRound("a", 1)


def test_imports_the_seven_pyqt5_modules():
    import sys
    for name in ("QtCore", "QtGui", "QtWidgets", "QtPrintSupport", "QtSql", "QtNetwork", "QtXml"):
        assert "PyQt5." + name in sys.modules


def test_import_fails_when_the_runtime_api_is_not_a_capsule():
    import sys
    code = ("import PyQt5.sip as s\n"
            "s._C_API = 1\n"
            "try:\n"
            "    import velm._core\n"
            "except (ImportError, SystemError, AttributeError) as e:\n"
            "    print('failed', type(e).__name__)\n"
            "else:\n"
            "    print('imported')\n")
    r = hangwatch.run([sys.executable, "-c", code], capture_output=True, text=True, cpu=300)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("failed")
