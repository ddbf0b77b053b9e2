"""Containers for which sip would silently pick one of PyQt5's templates with other rules must
be declared explicitly in core/conversions (the family files say why)."""

import os
import re

from velm import _core

ROOT = os.path.join(os.path.dirname(__file__), '..', '..', 'core')

# sets of values or pointers (PyQt5's QSet templates keep an extra reference to every object they
# return) and vectors of pointers (PyQt5's template makes Python own the library's objects)
GUARDED = [re.compile(r'QSet<[^<>]*>'), re.compile(r'QVector<[^<>]*\*\s*>')]


def normalised(name):
    return re.sub(r'\s+', '', name)


def sip_lines():
    for folder, _, files in os.walk(ROOT):
        for name in files:
            if name.endswith('.sip'):
                with open(os.path.join(folder, name), encoding='utf-8') as f:
                    for line in f:
                        code = line.split('//', 1)[0]
                        yield os.path.relpath(os.path.join(folder, name), ROOT), code


def test_guarded_containers_are_declared_explicitly():
    declared = set()
    used = {}
    for path, code in sip_lines():
        m = re.match(r'\s*%MappedType\s+(.*?)\s*(/.*)?$', code)
        if m and path.startswith('conversions'):
            declared.add(normalised(m.group(1)))
            continue
        for pattern in GUARDED:
            for found in pattern.findall(code):
                used.setdefault(normalised(found), path)
    missing = {t: p for t, p in used.items() if t not in declared and '_TYPE' not in t}
    assert not missing, 'declare these in core/conversions: %s' % missing


def enumeration_names():
    """The C++ names of the module's enumerations (sip's element conversions do not take them)."""
    enum_meta = type(_core.Velm.MessageLevel)
    names = set()

    def walk(scope, prefix):
        for attr, value in vars(scope).items():
            if not isinstance(value, type) or attr.startswith('_'):
                continue
            if type(value) is enum_meta:
                names.add(prefix + attr)
            elif prefix.count('::') < 3 and value.__module__ == 'velm._core':
                walk(value, prefix + attr + '::')

    walk(_core, '')
    return names


def test_containers_of_enumerations_are_declared_explicitly():
    enums = enumeration_names()
    assert 'VlmTolerance::UnitType' in enums and 'Velm::MessageLevel' in enums
    container = re.compile(r'Q(?:List|Vector|Set|Map|Hash)<([^<>]*)>')
    declared = set()
    used = {}
    for path, code in sip_lines():
        m = re.match(r'\s*%MappedType\s+(.*?)\s*(/.*)?$', code)
        if m and path.startswith('conversions'):
            declared.add(normalised(m.group(1)))
            continue
        for found in container.finditer(code):
            args = [normalised(a) for a in found.group(1).split(',')]
            # library enumerations, and Qt ones (a Qt class's scoped name in a container)
            if any(a in enums or re.fullmatch(r'Q\w+::\w+', a) for a in args):
                used.setdefault(normalised(found.group(0)), path)
    missing = {t: p for t, p in used.items() if t not in declared}
    assert not missing, 'declare these in core/conversions: %s' % missing


def test_containers_are_found_by_their_registered_names():
    # Blanks are not significant; containers of PyQt5's modules are found too.
    find = _core.VlmConversionProbe.isRegisteredContainer
    for name in ('QList<QColor>', 'QHash<QString,QString>', 'QMap<QString,QString>',
                 'QVector< QVector< QVariant > >', 'QSet<qint64>', 'QList<QSslError::SslError>',
                 'QMap<qint64,QMap<int,QVariant> >', 'QList<QPair<QColor,QString> >',
                 'QMultiMap<QString,QString>', 'QList<VlmConversionProbe*>', 'QMap<int, QVariant>',
                 'QVector<QVariant>'):
        assert find(name), name
    assert not find('QList<NoSuchType>')
    assert not find('VlmConversionProbe')
