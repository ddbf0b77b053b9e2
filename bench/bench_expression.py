"""Expressions: evaluating one filter over 100 000 features against SQLite evaluating the same
expression over a 100 000-row table, in one run.

Ours evaluates a prepared expression once per feature from a Python loop (each call releases the
interpreter lock and converts the result); SQLite evaluates the same expression in one SELECT.
When feature requests take filter expressions, the library's own loop over the features of a
memory layer is timed as well: once iterated from Python (each match becomes a Python object) and
once counted inside the library by the aggregate calculator, where no feature reaches Python.
"""

import sqlite3

from PyQt5.QtCore import QVariant

from benchlib import compare
import velm._core as core
from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope, VlmFeature,
                        VlmField, VlmFields)

N = 100000
TEXT = '"a" * 2 + length("s") > 10 AND "b" IS NOT NULL'
SQL = 'SELECT count(*) FROM t WHERE a * 2 + length(s) > 10 AND b IS NOT NULL'


def rows():
    return [(i % 10, "x" * (i % 7), None if i % 5 == 0 else float(i)) for i in range(N)]


def make_fields():
    fields = VlmFields()
    fields.append(VlmField("a", QVariant.Int))
    fields.append(VlmField("s", QVariant.String))
    fields.append(VlmField("b", QVariant.Double))
    return fields


def main():
    data = rows()
    fields = make_fields()
    features = []
    for i, row in enumerate(data):
        f = VlmFeature(fields, i)
        f.setAttributes(list(row))
        features.append(f)

    context = VlmExpressionContext()
    context.appendScope(VlmExpressionContextScope())
    context.setFields(fields)
    expression = VlmExpression(TEXT)
    expression.prepare(context)

    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE t (a INTEGER, s TEXT, b REAL)")
    db.executemany("INSERT INTO t VALUES (?, ?, ?)", data)

    def ours():
        set_feature = context.setFeature
        evaluate = expression.evaluate
        count = 0
        for f in features:
            set_feature(f)
            if evaluate(context):
                count += 1
        return count

    def peer():
        return db.execute(SQL).fetchone()[0]

    assert ours() == peer(), (ours(), peer())
    ns = {"ours": ours, "peer": peer}
    compare("filter of 100000 features, Python loop", "ours()", "peer()", ns, number=1, repeat=5,
            peer_name="sqlite3")

    # The library's own loop: a memory layer filtered by a request.
    layer_cls = getattr(core, "VlmVectorLayer", None)
    request_cls = core.VlmFeatureRequest
    if layer_cls is None or not hasattr(request_cls, "setFilterExpression"):
        print("filter through a feature request: not available in this build")
        return
    layer = layer_cls("None?field=a:integer&field=s:string&field=b:double", "bench", "memory")
    if not layer.isValid():
        print("filter through a feature request: no memory layer in this build")
        return
    for f in features:
        layer.dataProvider().addFeature(f)
    request = request_cls()
    request.setFilterExpression(TEXT)
    request.setFlags(request_cls.NoGeometry)

    def ours_request():
        count = 0
        for _ in layer.getFeatures(request):
            count += 1
        return count

    assert ours_request() == peer()
    ns.update(ours_request=ours_request)
    compare("filter of 100000 features, feature request", "ours_request()", "peer()", ns,
            number=1, repeat=5, peer_name="sqlite3")

    calculator_cls = getattr(core, "VlmAggregateCalculator", None)
    if calculator_cls is None:
        print("filter counted in the library: not available in this build")
        return
    calculator = calculator_cls(layer)
    calculator.setFilter(TEXT)

    def ours_count():
        # "a" is never null, so the count of its values is the count of matching features
        value, ok = calculator.calculate(calculator_cls.Count, "a")
        assert ok
        return int(value)

    assert ours_count() == peer(), (ours_count(), peer())
    ns.update(ours_count=ours_count)
    compare("filter of 100000 features, counted in library", "ours_count()", "peer()", ns,
            number=1, repeat=5, peer_name="sqlite3")


if __name__ == "__main__":
    main()
