"""Script code of parameter definitions: every kind reads back equal through the library's
own reader, values are quoted and escaped so that no default, option or parent name can end
its line or add declarations, and definitions written without quotes still read."""

import pytest
from velm import _core
from velm._core import VlmProcessing, VlmProcessingParameters as P

F = _core.VlmProcessingParameterField
HOSTILE = [
    'say "x"',
    'back\\slash',
    'ends with a backslash\\',
    '\\"',
    'two\nlines\n##evil=string injected',
    'carriage\rreturn\ttab',
    'hash # not a comment',
    'a=b',
    '"',
    '  padded  ',
    'unicode ä \u2028 separator \x85 next line',
    'point',
    'long',
    'default',
]


def desc(name):
    return P.descriptionFromName(name)


def string_kinds(value):
    """Every kind whose default is free text, with that default."""
    return [
        _core.VlmProcessingParameterCrs('c', desc('c'), value),
        _core.VlmProcessingParameterMapLayer('l', desc('l'), value, True),
        _core.VlmProcessingParameterExtent('e', desc('e'), value),
        _core.VlmProcessingParameterPoint('p', desc('p'), value),
        _core.VlmProcessingParameterFile('f', desc('f'), _core.VlmProcessingParameterFile.File, '', value),
        _core.VlmProcessingParameterFile('d', desc('d'), _core.VlmProcessingParameterFile.Folder, '', value, True),
        _core.VlmProcessingParameterMatrix('m', desc('m'), defaultValue=value),
        _core.VlmProcessingParameterMultipleLayers('ml', desc('ml'), VlmProcessing.TypeRaster, [value, 'second']),
        _core.VlmProcessingParameterRange('r', desc('r'), _core.VlmProcessingParameterNumber.Double, value),
        _core.VlmProcessingParameterRasterLayer('rl', desc('rl'), value),
        _core.VlmProcessingParameterEnum('en', desc('en'), [value, 'b;c', 'd'], False, value),
        _core.VlmProcessingParameterString('s', desc('s'), value),
        _core.VlmProcessingParameterString('sl', desc('sl'), value, True, True),
        _core.VlmProcessingParameterExpression('x', desc('x'), value),
        _core.VlmProcessingParameterVectorLayer('v', desc('v'), [], value),
        F('fd', desc('fd'), value, value, F.String, True),
        F('fa', desc('fa'), value, 'INPUT'),
        _core.VlmProcessingParameterFeatureSource('src', desc('src'),
                                                  [VlmProcessing.TypeVectorPoint, VlmProcessing.TypeVectorPolygon], value),
        _core.VlmProcessingParameterFeatureSink('snk', desc('snk'), VlmProcessing.TypeVector, value),
        _core.VlmProcessingParameterVectorDestination('vd', desc('vd'), VlmProcessing.TypeVectorLine, value, True),
        _core.VlmProcessingParameterRasterDestination('rd', desc('rd'), value),
        _core.VlmProcessingParameterFileDestination('fdst', desc('fdst'), '', value),
        _core.VlmProcessingParameterFolderDestination('fo', desc('fo'), value),
    ]


OTHER_KINDS = [
    _core.VlmProcessingParameterBoolean('b', desc('b'), True, True),
    _core.VlmProcessingParameterBoolean('b', desc('b'), False),
    _core.VlmProcessingParameterNumber('n', desc('n'), _core.VlmProcessingParameterNumber.Integer, 5),
    _core.VlmProcessingParameterNumber('n', desc('n'), _core.VlmProcessingParameterNumber.Double, 3.0),
    _core.VlmProcessingParameterNumber('n', desc('n'), _core.VlmProcessingParameterNumber.Double, -2.5e-7, True),
    _core.VlmProcessingParameterNumber('n', desc('n')),
    _core.VlmProcessingParameterDistance('dist', desc('dist'), 2.5, 'INPUT'),
    _core.VlmProcessingParameterDistance('dist', desc('dist'), 10.0, 'in "x"\nline', True),
    _core.VlmProcessingParameterDistance('dist', desc('dist')),
    _core.VlmProcessingParameterEnum('en', desc('en'), ['one', 'two', 'three'], True, [0, 2]),
    _core.VlmProcessingParameterEnum('en', desc('en'), ['one', 'two'], False, 1, True),
    _core.VlmProcessingParameterEnum('en', desc('en')),
    _core.VlmProcessingParameterBand('band', desc('band'), 3, 'RASTER "a"\n##x=number 1'),
    _core.VlmProcessingParameterBand('band', desc('band'), None, '', True, True),
    F('f', desc('f')),
]


def read_back(definition):
    code = definition.asScriptCode()
    # one line, whatever the values hold
    assert code.splitlines() == [code] and '\n' not in code and '\r' not in code, code
    back = P.parameterFromScriptCode(code)
    assert back is not None, code
    return code, back


@pytest.mark.parametrize('value', HOSTILE, ids=range(len(HOSTILE)))
def test_free_text_kinds_read_back_equal(value):
    for definition in string_kinds(value):
        code, back = read_back(definition)
        assert type(back) is type(definition), code
        assert back.toVariantMap() == definition.toVariantMap(), code


@pytest.mark.parametrize('definition', OTHER_KINDS, ids=lambda d: d.asScriptCode())
def test_other_kinds_read_back_equal(definition):
    code, back = read_back(definition)
    assert type(back) is type(definition)
    assert back.toVariantMap() == definition.toVariantMap(), code


def test_values_cannot_add_declarations():
    evil = _core.VlmProcessingParameterString('s', desc('s'), 'x\n##evil=string y\nimport os')
    script = evil.asScriptCode() + '\n' + _core.VlmProcessingParameterNumber('n', desc('n')).asScriptCode()
    lines = script.splitlines()
    assert len(lines) == 2
    definitions = [P.parameterFromScriptCode(line) for line in lines]
    assert [d.name() for d in definitions] == ['s', 'n']
    assert definitions[0].defaultValue() == 'x\n##evil=string y\nimport os'
    # a name that is not an identifier cannot break the line either
    odd = _core.VlmProcessingParameterString('a b\n##c', desc('x'), 'v')
    code, back = read_back(odd)
    assert back.name() == 'a_b___c' and back.defaultValue() == 'v'


@pytest.mark.parametrize('code, kind, default', [
    ('##s=string hello world', 'string', 'hello world'),
    ("##s=optional string 'quoted'", 'string', 'quoted'),
    ('##s=string long text', 'string', 'text'),
    ('##e=enum a;b;c 1', 'enum', '1'),
    ('##f=field INPUT name', 'field', 'name'),
    ('##m=multiple vector a,b', 'multilayer', ['a', 'b']),
    ('##n=number 2.5', 'number', 2.5),
    ('##x=expression "a" || \'b\'', 'expression', '"a" || \'b\''),
    ('##b=band RASTER 2', 'band', 2),
])
def test_definitions_without_quotes_still_read(code, kind, default):
    back = P.parameterFromScriptCode(code)
    assert back.type() == kind and back.defaultValue() == default
