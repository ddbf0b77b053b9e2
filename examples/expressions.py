"""Expressions: parse, check and evaluate expressions against features in a context, read the
parse errors, walk the parsed tree, and call a function written in Python.

Run with the build tree on the path: scripts/run examples/expressions.py
"""

from PyQt5.QtCore import QVariant

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope,
                        VlmExpressionFunction, VlmFeature, VlmField, VlmFields, VlmGeometry,
                        VlmPointXY)

CITIES = [("Paris", 2148000, 2.35, 48.85), ("London", 8982000, -0.13, 51.51),
          ("Berlin", 3645000, 13.40, 52.52), ("Rome", None, 12.50, 41.90)]


class Millions(VlmExpressionFunction):
    """millions(value, digits:=1): a number in millions, as text."""

    def __init__(self):
        super().__init__("millions", [VlmExpressionFunction.Parameter("value"),
                                      VlmExpressionFunction.Parameter("digits", True, 1)], "Custom")

    def func(self, values, context, parent, node):
        return "%.*f M" % (values[1], values[0] / 1e6)


def main():
    fields = VlmFields()
    fields.append(VlmField("name", QVariant.String))
    fields.append(VlmField("population", QVariant.Int))

    scope = VlmExpressionContextScope("example")
    scope.setVariable("threshold", 3000000)
    context = VlmExpressionContext([scope])
    context.setFields(fields)

    VlmExpression.registerFunction(Millions())
    label = VlmExpression(
        "upper(\"name\") || ': ' || CASE WHEN population IS NULL THEN 'unknown' "
        "WHEN population > @threshold THEN millions(population, digits:=2) ELSE 'small' END "
        "|| ' at ' || round($x, 1) || ', ' || round($y, 1)")
    label.prepare(context)
    print("columns used:", sorted(label.referencedColumns()), "variables:", sorted(label.referencedVariables()))

    for fid, (name, population, x, y) in enumerate(CITIES, start=1):
        f = VlmFeature(fields, fid)
        f["name"] = name
        f["population"] = population
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
        context.setFeature(f)
        print(label.evaluate(context))

    broken = VlmExpression("round(population, 2) +\n  * 3")
    for error in broken.parserErrors():
        print("parse error at line %d, column %d: %s" % (error.firstLine, error.firstColumn, error.errorMsg))

    tree = VlmExpression("1 + 2 * 3")
    root = tree.rootNode()
    print("tree:", type(root).__name__, root.text(), type(root.opRight()).__name__, "=", tree.evaluate())

    VlmExpression.unregisterFunction("millions")


if __name__ == "__main__":
    main()
