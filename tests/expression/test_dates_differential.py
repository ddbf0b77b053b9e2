"""Differential check of the expression engine's dates and times against Python's datetime
and SQLite's date functions: seeded texts, valid and not (fields out of range, trailing
characters, offsets of a day or more, fractions of every length), read by to_date,
to_datetime and to_time; dates and date-times moved by intervals and subtracted; the parts of
a date; text and back. Each runs in a child process with its own time zone, so that the local
time zone (and its daylight-saving changes) is the one the case names."""

import datetime
import json
import os
import random
import sqlite3
import sys

import pytest

SEED = 20261230
TEXTS = 3000
ARITHMETIC = 2000


def _texts(rng):
    """(text, function) pairs: texts of dates, times and date-times, some of them invalid."""
    def two(lo, hi):
        return "%02d" % rng.randint(lo, hi)

    out = []
    for _ in range(TEXTS):
        year = "%04d" % rng.choice([rng.randint(1, 9999), 2020, 2000, 1900, 2024])
        date = "%s-%s-%s" % (year, two(0, 13), two(0, 32)) if rng.random() < 0.3 else \
            "%s-%s-%s" % (year, two(1, 12), two(1, 28))
        shape = rng.randint(0, 3)
        hh = two(0, 26) if rng.random() < 0.3 else two(0, 23)
        mm = two(0, 62) if rng.random() < 0.3 else two(0, 59)
        ss = two(0, 61) if rng.random() < 0.3 else two(0, 59)
        time = [hh, hh + ":" + mm, hh + ":" + mm + ":" + ss,
                hh + ":" + mm + ":" + ss + rng.choice(".,") + "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 7)))][shape]
        offset = ""
        r = rng.random()
        if r < 0.15:
            offset = "Z"
        elif r < 0.35:
            offset = "%s%s:%s" % (rng.choice("+-"), two(0, 25), two(0, 59))
        junk = rng.choice(["", "", "", "", "x", " ", "0", ":", "T"])
        kind = rng.randint(0, 2)
        if kind == 0:
            out.append((date + junk, "to_date"))
        elif kind == 1:
            out.append((time + offset + junk, "to_time"))
        else:
            out.append((date + rng.choice("T ") + time + offset + junk, "to_datetime"))
    return out


def _python_value(text, function):
    """What Python reads: a tuple of the value's fields (milliseconds cut as the engine cuts
    them), or None where Python raises."""
    stripped = text.strip()
    try:
        if function == "to_date":
            # the engine's date is the date of a date or of a date and time
            d = datetime.datetime.fromisoformat(stripped).date() if len(stripped) > 10 else datetime.date.fromisoformat(stripped)
            return [d.year, d.month, d.day]
        if function == "to_time":
            t = datetime.time.fromisoformat(stripped)
            return [t.hour, t.minute, t.second, t.microsecond // 1000]
        dt = datetime.datetime.fromisoformat(stripped)
        off = dt.utcoffset()
        return [dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.microsecond // 1000,
                None if off is None else int(off.total_seconds())]
    except ValueError:
        return None


def _engine_value(text, function):
    from velm._core import VlmExpression
    e = VlmExpression("%s('%s')" % (function, text.replace("'", "''")))
    v = e.evaluate()
    if e.hasEvalError():
        return None
    if function == "to_date":
        return [v.year(), v.month(), v.day()]
    if function == "to_time":
        return [v.hour(), v.minute(), v.second(), v.msec()]
    d, t = v.date(), v.time()
    from PyQt5.QtCore import Qt
    off = None if v.timeSpec() == Qt.LocalTime else v.offsetFromUtc()
    return [d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), off]


def _python_accepts(text, function):
    """Whether the text is one of the forms the engine reads (Python reads more: basic forms
    without separators, week dates, any separator between date and time)."""
    import re
    stripped = text.strip()
    date = r"\d{4}-\d{2}-\d{2}"
    time = r"\d{2}(:\d{2}(:\d{2}([.,]\d+)?)?)?"
    offset = r"(Z|[+-]\d{2}(:?\d{2})?)?"
    pattern = {"to_date": date + "(" + "[T ]" + time + offset + ")?", "to_time": time + offset,
               "to_datetime": date + "([T ]" + time + offset + ")?"}[function]
    return re.fullmatch(pattern, stripped) is not None


def run_texts():
    """Mismatches of reading texts: (text, function, python, engine)."""
    rng = random.Random(SEED)
    bad = []
    checked = 0
    for text, function in _texts(rng):
        python = _python_value(text, function)
        if python is not None and not _python_accepts(text, function):
            continue  # a form only Python reads
        engine = _engine_value(text, function)
        checked += 1
        if python != engine:
            bad.append((text, function, python, engine))
    return checked, bad


def _engine(text):
    from velm._core import VlmExpression
    e = VlmExpression(text)
    v = e.evaluate()
    return None if e.hasEvalError() else v


def run_arithmetic():
    """Mismatches of moving and subtracting dates: (expression, expected, engine)."""
    rng = random.Random(SEED + 1)
    con = sqlite3.connect(":memory:")
    bad = []
    for _ in range(ARITHMETIC):
        d = datetime.date(rng.randint(1900, 2100), rng.randint(1, 12), rng.randint(1, 28))
        days = rng.randint(-800, 800)
        kind = rng.randint(0, 5)
        if kind == 0:  # a date plus whole days is a date, in calendar days (Python and SQLite)
            expr = "to_date('%s') + '%d days'" % (d.isoformat(), days)
            expected = (d + datetime.timedelta(days=days)).isoformat()
            assert con.execute("SELECT date(?, ?)", (d.isoformat(), "%+d days" % days)).fetchone()[0] == expected
            got = _engine(expr)
            got = got.toString("yyyy-MM-dd") if got is not None and type(got).__name__ == "QDate" else repr(got)
        elif kind == 1:  # days between two dates
            e = d + datetime.timedelta(days=days)
            expr = "day(to_date('%s') - to_date('%s'))" % (e.isoformat(), d.isoformat())
            expected = float((e - d).days)
            assert con.execute("SELECT julianday(?) - julianday(?)", (e.isoformat(), d.isoformat())).fetchone()[0] == expected
            got = _engine(expr)
        elif kind == 2:  # age() of two date-times on the wall clock, as naive datetimes subtract
            a = datetime.datetime(d.year, d.month, d.day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
            b = a + datetime.timedelta(days=days, seconds=rng.randint(0, 86399))
            expr = "second(age(to_datetime('%s'), to_datetime('%s')))" % (b.isoformat(), a.isoformat())
            expected = (b - a).total_seconds()
            got = _engine(expr)
        elif kind == 3:  # a date-time moved by days, hours and minutes
            a = datetime.datetime(d.year, d.month, d.day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
            h, m = rng.randint(0, 48), rng.randint(0, 59)
            b = a + datetime.timedelta(days=days, hours=h, minutes=m)
            expr = "to_string(to_datetime('%s') + '%d days %d hours %d minutes')" % (a.isoformat(), days, h, m)
            expected = b.isoformat()
            got = _engine(expr)
        elif kind == 4:  # the parts of a date: day of the week (0 Sunday), ISO week, year, month, day
            expr = " || ',' || ".join("to_string(%s(to_date('%s')))" % (f, d.isoformat())
                                      for f in ("day_of_week", "week", "year", "month", "day"))
            expected = [d.isoweekday() % 7, d.isocalendar()[1], d.year, d.month, d.day]
            assert int(con.execute("SELECT strftime('%w', ?)", (d.isoformat(),)).fetchone()[0]) == expected[0]
            got = _engine(expr)
            got = None if got is None else [int(x) for x in got.split(',')]
        else:  # text and back keeps what the value holds, milliseconds too
            a = datetime.datetime(d.year, d.month, d.day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59),
                                  rng.choice([0, rng.randint(1, 999)]) * 1000)
            text = a.isoformat(timespec="milliseconds" if a.microsecond else "seconds")
            expr = "to_string(to_datetime(to_string(to_datetime('%s'))))" % text
            expected = text
            got = _engine(expr)
        if got != expected:
            bad.append((expr, expected, repr(got)))
    return ARITHMETIC, bad


CASES = {"texts": run_texts, "arithmetic": run_arithmetic}


def _run_child(name, tz):
    # Imported here: the child runs this file as a script, without the tests' own modules on
    # its path.
    import hangwatch
    env = dict(os.environ, TZ=tz)
    out = hangwatch.run([sys.executable, __file__, name], env=env, capture_output=True, text=True, cpu=300)
    assert out.returncode == 0, out.stderr[-3000:]
    return json.loads(out.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("tz", ["UTC", "Europe/Berlin", "America/New_York"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_dates_and_times_as_python_and_sqlite_answer(name, tz):
    checked, bad = _run_child(name, tz)
    assert checked > 1000
    assert not bad, "%d of %d differ, e.g. %s" % (len(bad), checked, bad[:5])


# A local time skipped by a daylight-saving change does not exist; an interval that is not
# finite or that overflows is no interval a date can move by; a date plus whole days across a
# change stays a date; hours of a date are refused as the help says ("of a time or date and
# time"); text minus a date reads the text as a date, as comparisons do.
EDGE_CASES = [
    ("to_datetime('2020-03-29T02:30:00')", None),
    ("to_string(to_datetime('2020-03-29T03:30:00'))", "2020-03-29T03:30:00"),
    ("to_date('2020-01-01') + 'inf'", None),
    ("to_date('2020-01-01') + 'nan'", None),
    ("to_date('2020-01-01') + '1e17'", None),
    ("to_string(to_date('2020-03-29') + '1 day')", "2020-03-30"),
    ("to_string(to_date('2020-10-25') + '1 day')", "2020-10-26"),
    ("day(age(to_date('2020-03-30'), to_date('2020-03-29')))", 1.0),
    ("day(age(to_datetime('2020-03-30T00:00:00'), to_datetime('2020-03-29T00:00:00')))", 1.0),
    ("hour(to_date('2020-01-01'))", None),
    ("day('2020-01-01' - to_date('2019-12-31'))", 1.0),
    ("to_string(to_date('9999-12-31') + '1 day')", "+10000-01-01"),
    ("to_string(to_date(to_string(to_date('9999-12-31') + '1 day')))", "+10000-01-01"),
    ("to_string(to_time('23:59:59.5'))", "23:59:59.500"),
    ("to_time('23:59:60Z')", None),
    ("to_datetime('2020-01-01T10:00:00+25:00')", None),
    ("to_datetime('2020-01-01T10:00:00+23:59') IS NOT NULL", 1),
    # the lengths a stored expression may rely on: a year is 365.25 days, a month 30
    ("day(to_interval('1 year'))", 365.25),
    ("day(to_interval('1 month'))", 30.0),
]


def run_edges():
    results = []
    for expr, expected in EDGE_CASES:
        got = _engine(expr)
        results.append([expr, expected, got if got is None or isinstance(got, (int, float, str)) else repr(got)])
    return len(results), [r for r in results if r[1] != r[2]]


CASES["edges"] = run_edges


def test_edges_under_a_daylight_saving_zone():
    checked, bad = _run_child("edges", "Europe/Berlin")
    assert checked == len(EDGE_CASES)
    assert not bad


if __name__ == "__main__":
    from PyQt5.QtCore import QCoreApplication
    app = QCoreApplication.instance() or QCoreApplication([])
    print(json.dumps(CASES[sys.argv[1]]()))
