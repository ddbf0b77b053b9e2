"""Expression contexts: the standard scopes with user variables, a feature, a function written
in Python held by a scope, and an expression evaluated against them.

Run with the build tree on the path: scripts/run examples/expression_context.py
"""

from PyQt5.QtCore import QVariant

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope,
                        VlmExpressionContextUtils, VlmFeature, VlmField, VlmFields, VlmProject,
                        VlmScopedExpressionFunction)


class Density(VlmScopedExpressionFunction):
    """density(population, area): inhabitants per square kilometre, rounded."""

    def __init__(self):
        super().__init__('density', 2, 'Custom', 'Inhabitants per square kilometre.')

    def func(self, values, context, parent, node):
        population, area = values
        return round(population / area)

    def clone(self):
        return Density()


def main():
    # user variables of the application and of a project, shown by their scopes
    VlmExpressionContextUtils.setGlobalVariable('author', 'survey team')
    project = VlmProject()
    VlmExpressionContextUtils.setProjectVariable(project, 'threshold', 5000)

    # the project's context: the global scope, then the project scope
    context = project.createExpressionContext()

    # a scope of our own on top: a function written in Python and a feature
    fields = VlmFields()
    fields.append(VlmField('name', QVariant.String))
    fields.append(VlmField('population', QVariant.Int))
    fields.append(VlmField('area', QVariant.Double))
    city = VlmFeature(fields, 1)
    city['name'] = 'Paris'
    city['population'] = 2148000
    city['area'] = 105.4

    scope = VlmExpressionContextScope('City')
    scope.addFunction('density', Density())
    context.appendScope(scope)
    context.setFeature(city)
    context.setFields(fields)

    # the engine must know the name to parse calls of it; the scope's function is used
    VlmExpression.registerFunction(Density())

    print('scopes:', [s.name() for s in context.scopes()])
    print('author:', context.variable('author'))
    expression = VlmExpression(
        "\"name\" || ': ' || density(\"population\", \"area\") || "
        "CASE WHEN density(\"population\", \"area\") > @threshold THEN ' (dense)' ELSE '' END")
    print(expression.evaluate(context))

    # a copy of the context clones the Python function through its clone()
    copy = VlmExpressionContext(context)
    print('copy has density():', copy.hasFunction('density'))

    VlmExpression.unregisterFunction('density')
    VlmExpressionContextUtils.removeGlobalVariable('author')


if __name__ == '__main__':
    main()
