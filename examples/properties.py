"""Data-defined properties: static, field and expression values evaluated for a feature,
property collections saved and restored, a stack of collections, and aggregates of a
memory layer's field.

Run with the build tree on the path: scripts/run examples/properties.py
"""

from velm._core import (VlmAggregateCalculator, VlmExpressionContext, VlmExpressionContextScope,
                        VlmFeature, VlmGenericNumericTransformer, VlmProperty,
                        VlmPropertyCollection, VlmPropertyCollectionStack, VlmPropertyDefinition,
                        VlmVectorLayer)

SIZE, COLOR = 0, 1
DEFINITIONS = {
    SIZE: VlmPropertyDefinition("size", "Symbol size", VlmPropertyDefinition.Size),
    COLOR: VlmPropertyDefinition("color", "Fill colour", VlmPropertyDefinition.ColorWithAlpha),
}


def main():
    layer = VlmVectorLayer("Point?field=name:string&field=population:integer", "cities", "memory")
    features = []
    for name, population in [("Paris", 2148000), ("Lyon", 513000), ("Nice", 342000), ("Metz", None)]:
        f = VlmFeature(layer.fields())
        f.setAttributes([name, population])
        features.append(f)
    layer.dataProvider().addFeatures(features)

    # An expression context with a scope that holds the current feature.
    context = VlmExpressionContext()
    context.appendScope(VlmExpressionContextScope("feature"))
    context.setFeature(features[1])

    # Three kinds of property; every accessor returns (value, ok).
    static = VlmProperty.fromValue(3)
    field = VlmProperty.fromField("population")
    expression = VlmProperty.fromExpression("upper(\"name\") || ' (' || \"population\" || ')'")
    print("static:", static.value(context))
    print("field:", field.valueAsInt(context))
    print("expression:", expression.valueAsString(context))
    print("inactive:", VlmProperty.fromValue(3, False).valueAsInt(context, -1))

    # A transformer scales the field into a symbol size; the property can be written as an expression.
    size = VlmProperty.fromField("population")
    size.setTransformer(VlmGenericNumericTransformer(0, 3000000, 1, 10))
    print("size for Lyon: %.2f" % size.valueAsDouble(context)[0])
    print("as expression:", size.asExpression())

    # A collection of properties keyed by integer, saved as a dict with the definitions' names.
    symbol = VlmPropertyCollection("symbol")
    symbol.setProperty(SIZE, size)
    symbol.setProperty(COLOR, "255,0,0")
    saved = symbol.toVariant(DEFINITIONS)
    restored = VlmPropertyCollection()
    restored.loadVariant(saved, DEFINITIONS)
    print("restored keys:", sorted(restored.propertyKeys()), "colour:",
          restored.valueAsColor(COLOR, context)[0].name())

    # A stack: the collection appended last takes priority.
    override = VlmPropertyCollection("override")
    override.setProperty(COLOR, "0,0,255")
    stack = VlmPropertyCollectionStack()
    stack.appendCollection(restored)
    stack.appendCollection(override)
    print("stacked colour:", stack.valueAsColor(COLOR, context)[0].name(),
          "size: %.2f" % stack.valueAsDouble(SIZE, context)[0])

    # Aggregates of a field or an expression over the layer, optionally filtered.
    calc = VlmAggregateCalculator(layer)
    for name in ("count", "count_missing", "mean", "median"):
        aggregate, _ = VlmAggregateCalculator.stringToAggregate(name)
        value, ok = calc.calculate(aggregate, "population")
        print("population %s: %s" % (name, value))
    calc.setFilter("\"population\" < 1000000")
    calc.setDelimiter(", ")
    print("small cities:", calc.calculate(VlmAggregateCalculator.StringConcatenate, "name")[0])


if __name__ == "__main__":
    main()
