"""GeoJSON files whose features carry integer ids, as ogr2ogr writes them: the ids come from an
integer "id" property, from the features' own "id" members (-lco ID_FIELD), or from both
(-preserve_fid). A feature added or changed is committed so that the file, read back by OGR or
by a new layer, holds each feature once and every edit on the feature that was edited; an edit
the file cannot take so is refused with the reason, and the file stays as it was."""

import os
import shutil

import pytest
from osgeo import ogr

from velm._core import VlmFeature, VlmGeometry, VlmVectorLayer

from gdaltools import ogr2ogr

ogr.UseExceptions()

STATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'realdata', 'data', 'states-10m.json')
# the US states with their FIPS codes as integers (the TopoJSON holds them as texts)
STATES_SQL = 'SELECT CAST(id AS integer) AS id, name FROM states'

FORMS = {
    'id property': [],
    'feature ids': ['-lco', 'ID_FIELD=id'],
    'ids and property': ['-preserve_fid'],
}


@pytest.fixture(scope='module')
def written(tmp_path_factory):
    """The states in each form, written once by ogr2ogr."""
    out = tmp_path_factory.mktemp('geojson_ids')
    paths = {}
    for form, options in FORMS.items():
        path = str(out / (form.replace(' ', '_') + '.geojson'))
        ogr2ogr('-f', 'GeoJSON', '-sql', STATES_SQL, '-nln', 'states', *options, path, STATES)
        paths[form] = path
    return paths


@pytest.fixture
def states(written, tmp_path, request):
    path = str(tmp_path / 'states.geojson')
    shutil.copy(written[request.param], path)
    return path


def ogr_rows(path):
    """(fid, name, centroid x) of every feature, as osgeo.ogr reads the file."""
    ds = ogr.Open(path)
    rows = [(f.GetFID(), f.GetField('name'), round(f.GetGeometryRef().Centroid().GetX(), 3)) for f in ds.GetLayer()]
    ds = None
    return rows


def layer_rows(layer):
    return [(f.id(), f['name'], round(f.geometry().centroid().asPoint().x(), 3)) for f in layer.getFeatures()]


def assert_each_once(path):
    """Each feature once in the file, read by OGR and by a new layer alike; returns OGR's rows."""
    rows = ogr_rows(path)
    fids = [fid for fid, _, _ in rows]
    assert len(fids) == len(set(fids)), 'two features with one id'
    fresh = VlmVectorLayer(path, 'fresh', 'ogr')
    assert sorted(layer_rows(fresh)) == sorted(rows)
    return rows


def square(x):
    """A polygon far from the states, whose centroid lies at x + 0.5."""
    return VlmGeometry.fromWkt('POLYGON ((%d -40, %d -40, %d -39, %d -39, %d -40))' % (x, x + 1, x + 1, x, x))


def copy_of(layer, name, x=-100):
    """A new feature with the attributes of the state named `name` (its id too) and a geometry elsewhere."""
    source = next(f for f in layer.getFeatures() if f['name'] == name)
    feature = VlmFeature(layer.fields())
    feature.setAttributes(source.attributes())
    feature.setGeometry(square(x))
    return source.id(), feature


# (form, whether the copy is written, whether the edit of the original is): a copy whose "id"
# property is the id of the feature it copies cannot be told from it, and is refused; features
# with ids of their own give the copy a new id. In a file with both, OGR's writer drops the
# property where it equals the feature's id and writes new features without their ids: its
# commits are refused, and nothing of the file is lost.
@pytest.mark.parametrize('states, added, edited', [
    ('id property', False, True),
    ('feature ids', True, True),
    ('ids and property', False, False),
], indirect=['states'])
def test_copied_feature_then_edit_of_the_original(states, added, edited):
    with open(states, 'rb') as f:
        before_bytes = f.read()
    before = ogr_rows(states)
    layer = VlmVectorLayer(states, 'states', 'ogr')
    assert layer.isValid()
    alabama, copy = copy_of(layer, 'Alabama')

    layer.startEditing()
    assert layer.addFeature(copy)
    assert layer.commitChanges() is added, layer.commitErrors()
    if added:
        rows = assert_each_once(states)
        new = [row for row in rows if row not in before]
        assert len(rows) == len(before) + 1 and len(new) == 1
        assert new[0][1:] == ('Alabama', -99.5) and new[0][0] not in {fid for fid, _, _ in before}
    else:
        errors = ' '.join(layer.commitErrors())
        assert ('is the id of another feature' in errors) if edited else ('could not be written' in errors)
        with open(states, 'rb') as f:
            assert f.read() == before_bytes
        layer.rollBack()
    expected = ogr_rows(states)

    # the edit of the original lands on it, and only on it
    layer.startEditing()
    assert layer.changeAttributeValue(alabama, layer.fields().indexOf('name'), 'Alabama (edited)')
    assert layer.commitChanges() is edited, layer.commitErrors()
    if not edited:
        assert 'would leave out values of the field "id"' in ' '.join(layer.commitErrors())
        with open(states, 'rb') as f:
            assert f.read() == before_bytes
        return
    rows = assert_each_once(states)
    assert sorted(rows) == sorted((fid, 'Alabama (edited)' if fid == alabama else name, x) for fid, name, x in expected)
    assert sorted(layer_rows(layer)) == sorted(rows)


@pytest.mark.parametrize('states', ['id property'], indirect=True)
def test_new_features_without_id_get_ids_of_their_own(states):
    before = ogr_rows(states)
    top = max(fid for fid, _, _ in before)
    layer = VlmVectorLayer(states, 'states', 'ogr')
    added = []
    layer.committedFeaturesAdded.connect(lambda layer_id, features: added.extend((f.id(), f['id']) for f in features))
    layer.startEditing()
    for x in (-100, -101):
        feature = VlmFeature(layer.fields())
        feature.setAttribute('name', 'new %d' % x)
        feature.setGeometry(square(x))
        assert layer.addFeature(feature)
    # one with an id of its own, above the others: the ones without come after it
    given = VlmFeature(layer.fields())
    given.setAttributes([top + 10, 'given'])
    given.setGeometry(square(-102))
    assert layer.addFeature(given)
    assert layer.commitChanges(), layer.commitErrors()

    rows = assert_each_once(states)
    ids = {name: fid for fid, name, _ in rows}
    assert ids['given'] == top + 10
    assert {ids['new -100'], ids['new -101']} == {top + 11, top + 12}
    # the ids reported at the commit are those of the file, and the property holds them
    assert sorted(added) == sorted((ids[n], ids[n]) for n in ('new -100', 'new -101', 'given'))
    ds = ogr.Open(states)
    assert all(f.GetField('id') == f.GetFID() for f in ds.GetLayer())
    ds = None


@pytest.mark.parametrize('states', ['id property'], indirect=True)
@pytest.mark.parametrize('value', ['taken', 'free', None])
def test_id_property_of_a_feature_is_not_changed(states, value):
    with open(states, 'rb') as f:
        before_bytes = f.read()
    layer = VlmVectorLayer(states, 'states', 'ogr')
    features = {f['name']: f for f in layer.getFeatures()}
    new_id = {'taken': features['Alaska'].id(), 'free': 999, None: None}[value]
    layer.startEditing()
    assert layer.changeAttributeValue(features['Alabama'].id(), layer.fields().indexOf('id'), new_id)
    assert not layer.commitChanges()
    assert 'gives the file\'s features their ids' in ' '.join(layer.commitErrors())
    with open(states, 'rb') as f:
        assert f.read() == before_bytes
    # the same value again is no change of the id: the other edits of the feature are written
    layer.rollBack()
    layer.startEditing()
    alabama = features['Alabama'].id()
    assert layer.changeAttributeValues(alabama, {0: alabama, 1: 'Alabama (edited)'})
    assert layer.commitChanges(), layer.commitErrors()
    rows = assert_each_once(states)
    assert (alabama, 'Alabama (edited)') in [(fid, name) for fid, name, _ in rows]


# A feature and a field added in one commit: where the file's features take their ids from a
# property, the new feature keeps its id and its value of the new field, as each edit alone
# does. GDAL writes features created after a field was added without the ids of their own: such
# a commit is refused with that reason and the file stays as it was; the field committed first,
# the feature then commits (a file with ids and an "id" property takes no commit, see above).
@pytest.mark.parametrize('states, together, apart', [
    ('id property', True, True),
    ('feature ids', False, True),
    ('ids and property', False, False),
], indirect=['states'])
def test_feature_and_field_added_in_one_commit(states, together, apart):
    from PyQt5.QtCore import QVariant
    from velm._core import VlmField

    with open(states, 'rb') as f:
        before_bytes = f.read()
    before = ogr_rows(states)
    layer = VlmVectorLayer(states, 'states', 'ogr')

    def add_feature():
        feature = VlmFeature(layer.fields())
        feature.setAttribute('name', 'new')
        feature.setAttribute('extra', 7)
        feature.setGeometry(square(-100))
        assert layer.addFeature(feature)

    layer.startEditing()
    assert layer.addAttribute(VlmField('extra', QVariant.Int))
    add_feature()
    assert layer.commitChanges() is together, layer.commitErrors()
    if not together:
        errors = ' '.join(layer.commitErrors())
        assert 'in the commit that adds fields' in errors and 'the id 0' not in errors, errors
        # nothing was written, and the reason is given once
        assert not [e for e in layer.commitErrors() if e.startswith('SUCCESS')], layer.commitErrors()
        assert errors.count('in the commit that adds fields') == 1, layer.commitErrors()
        with open(states, 'rb') as f:
            assert f.read() == before_bytes
        layer.rollBack()
        if not apart:
            return
        layer.startEditing()
        assert layer.addAttribute(VlmField('extra', QVariant.Int))
        assert layer.commitChanges(), layer.commitErrors()
        layer.startEditing()
        add_feature()
        assert layer.commitChanges(), layer.commitErrors()
    rows = assert_each_once(states)
    new = [row for row in rows if row not in before]
    assert len(rows) == len(before) + 1 and [r[1:] for r in new] == [('new', -99.5)]
    assert new[0][0] not in {fid for fid, _, _ in before}
    ds = ogr.Open(states)
    values = {f.GetField('name'): f.GetField('extra') for f in ds.GetLayer()}
    ds = None
    assert int(values['new']) == 7 and values['Alabama'] is None
