"""The native metadata validators and validators written in Python."""

import pytest
from PyQt5.QtCore import QDateTime

from velm._core import (VlmAbstractMetadataBase, VlmAbstractMetadataBaseValidator, VlmBox3d,
                        VlmCoordinateReferenceSystem, VlmLayerMetadata, VlmNativeMetadataBaseValidator,
                        VlmMetadataProbe, VlmNativeMetadataValidator, VlmNativeProjectMetadataValidator,
                        VlmProjectMetadata)

from metadata_samples import full_layer_metadata, full_project_metadata

Result = VlmAbstractMetadataBaseValidator.ValidationResult


def sections(results):
    return sorted({r.section for r in results})


def test_validation_result_construction():
    r = Result('s', 'n')
    assert (r.section, r.note) == ('s', 'n')
    # the default identifier is an invalid variant, which reaches Python as None
    assert r.identifier is None
    assert Result('s', 'n', 3).identifier == 3
    assert Result(section='a', note='b', identifier='c').identifier == 'c'
    copy = Result(r)
    copy.note = 'other'
    assert r.note == 'n'
    with pytest.raises(TypeError):
        Result('s')


def test_complete_metadata_is_valid():
    for validator, metadata in [(VlmNativeMetadataValidator(), full_layer_metadata()),
                                (VlmNativeProjectMetadataValidator(), full_project_metadata()),
                                (VlmNativeMetadataBaseValidator(), full_layer_metadata())]:
        ok, results = validator.validate(metadata)
        assert ok is True and results == [], [(r.section, r.note) for r in results]


def test_empty_layer_metadata_reports_every_required_section():
    ok, results = VlmNativeMetadataValidator().validate(VlmLayerMetadata())
    assert ok is False
    assert all(isinstance(r, Result) and isinstance(r.section, str) and r.note for r in results)
    assert sections(results) == ['abstract', 'contacts', 'crs', 'extent', 'identifier', 'keywords',
                                 'language', 'links', 'title', 'type']
    # results never accumulate across calls
    again = VlmNativeMetadataValidator().validate(VlmLayerMetadata())[1]
    assert len(again) == len(results)


@pytest.mark.parametrize('spoil, section, identifier', [
    (lambda m: m.setTitle('  '), 'title', None),
    (lambda m: m.setContacts(m.contacts() + [VlmAbstractMetadataBase.Contact('')]), 'contacts', 2),
    (lambda m: m.setLinks([m.links()[0], VlmAbstractMetadataBase.Link('n', '', 'u')]), 'links', 1),
    (lambda m: m.setKeywords({'v': []}), 'keywords', 0),
    (lambda m: m.setCrs(VlmCoordinateReferenceSystem()), 'crs', None),
    (lambda m: m.addConstraint(VlmLayerMetadata.Constraint('', 'use')), 'constraints', 2),
    (lambda m: m.extent().setSpatialExtents([m.extent().spatialExtents()[0], VlmLayerMetadata.SpatialExtent()]),
     'extent', 1),
])
def test_one_fault_gives_its_section(spoil, section, identifier):
    m = full_layer_metadata()
    spoil(m)
    ok, results = VlmNativeMetadataValidator().validate(m)
    assert ok is False
    assert {r.section for r in results} == {section}
    if identifier is not None:
        assert {r.identifier for r in results} == {identifier}


def test_project_validator_needs_author_and_creation():
    m = full_project_metadata()
    m.setAuthor('')
    m.setCreationDateTime(QDateTime())
    ok, results = VlmNativeProjectMetadataValidator().validate(m)
    assert ok is False and sections(results) == ['author', 'creation']


@pytest.mark.parametrize('validator, metadata', [
    (VlmNativeMetadataValidator(), full_project_metadata()),
    (VlmNativeProjectMetadataValidator(), full_layer_metadata()),
    (VlmNativeMetadataValidator(), None),
    (VlmNativeMetadataBaseValidator(), None),
])
def test_metadata_of_another_kind_or_none_fails(validator, metadata):
    ok, results = validator.validate(metadata)
    assert ok is False and len(results) == 1 and results[0].section == 'metadata'


class TitleValidator(VlmAbstractMetadataBaseValidator):
    """A validator in Python: the title must be upper case."""

    def __init__(self):
        super().__init__()
        self.seen = []

    def validate(self, metadata):
        self.seen.append(type(metadata))
        if metadata.title().isupper():
            return True, []
        return False, [Result('title', 'the title must be upper case', 7)]


class StricterLayerValidator(VlmNativeMetadataValidator):
    def validate(self, metadata):
        ok, results = VlmNativeMetadataValidator.validate(self, metadata)
        if metadata.fees() != 'free':
            results.append(Result('fees', 'must be free'))
            ok = False
        return ok, results


class BrokenValidator(VlmAbstractMetadataBaseValidator):
    def validate(self, metadata):
        return 'not', 'a tuple of bool and list'


class NoValidate(VlmAbstractMetadataBaseValidator):
    pass


def test_python_validator_is_called_by_the_library():
    v = TitleValidator()
    m = full_layer_metadata()
    ok, results = VlmMetadataProbe.validate(v, m, [])
    assert ok is False and len(results) == 1
    assert (results[0].section, results[0].identifier) == ('title', 7)
    # the metadata reaches Python with its most specific type, and None as None
    m.setTitle('RIVERS')
    assert VlmMetadataProbe.validate(v, m, []) == (True, [])
    assert VlmMetadataProbe.validate(v, full_project_metadata(), [])[0] is False
    assert v.seen == [VlmLayerMetadata, VlmLayerMetadata, VlmProjectMetadata]
    with pytest.raises(TypeError, match='abstract'):
        VlmAbstractMetadataBaseValidator.validate(v, m)


def test_python_subclass_of_a_native_validator_reaches_the_native_rules():
    v = StricterLayerValidator()
    ok, results = VlmMetadataProbe.validate(v, full_layer_metadata(), [])
    assert ok is False and [r.section for r in results] == ['fees']
    # called through the native class, the library's own rules run
    assert VlmNativeMetadataValidator.validate(v, full_layer_metadata()) == (True, [])
    # a native validator called by the library appends to the caller's list
    ok, results = VlmMetadataProbe.validate(VlmNativeMetadataValidator(), VlmLayerMetadata(), [Result('pre', 'set')])
    assert ok is False and results[0].section == 'pre' and len(results) > 1


@pytest.mark.parametrize('validator', [BrokenValidator(), NoValidate()])
def test_failing_python_validators_give_false_and_leave_the_list(excepthook, validator):
    ok, results = VlmMetadataProbe.validate(validator, full_layer_metadata(), [Result('pre', 'set')])
    assert ok is False and [(r.section, r.note) for r in results] == [('pre', 'set')]
    if isinstance(validator, BrokenValidator):
        assert excepthook
    assert validator.validate(full_layer_metadata())[0] in ('not', False)


def test_abstract_validator_cannot_be_instantiated():
    with pytest.raises(TypeError):
        VlmAbstractMetadataBaseValidator()
