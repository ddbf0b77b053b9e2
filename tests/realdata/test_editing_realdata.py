"""One editing session on the real countries, in the writable formats: a field deleted and its
name given to another, a field added and filled for some countries, countries deleted, one added.
What the file holds afterwards is read with OGR and compared row by row with the file before:
the untouched countries keep their values and their geometries; a second layer on the file and a
layer opened afresh read the same."""

import os
import shutil

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant
from shapely import wkb

from velm._core import VlmFeature, VlmField, VlmGeometry, VlmVectorLayer

from conftest import CONVERSIONS

ogr.UseExceptions()

WRITABLE = ['geojson', 'shapefile', 'gpkg']


def rows_by_name(path, name_field):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    rows = {}
    for f in layer:
        g = f.GetGeometryRef()
        rows[f.GetField(name_field)] = (f.GetFID(), f.items(), wkb.loads(bytes(g.ExportToWkb())) if g else None)
    ds = None
    return names, rows


def plain(v):
    return None if isinstance(v, QVariant) and v.isNull() else v


def layer_rows(layer):
    names = layer.fields().names()
    return names, {plain(f['id']): [plain(v) for v in f.attributes()] for f in layer.getFeatures()}


@pytest.mark.parametrize('fmt', WRITABLE)
def test_editing_session_on_real_countries(data_dir, tmp_path, fmt):
    file_name = CONVERSIONS[fmt][0]
    folder = data_dir / fmt
    for other in os.listdir(folder):
        shutil.copy(folder / other, tmp_path / other)
    path = str(tmp_path / file_name)
    _, before = rows_by_name(path, 'name')
    assert len(before) == 177

    layer = VlmVectorLayer(path, 'countries', 'ogr')
    reader = VlmVectorLayer(path, 'reader', 'ogr')
    assert layer.isValid() and reader.isValid()
    added_ids = []
    layer.committedFeaturesAdded.connect(lambda layer_id, features: added_ids.extend(f.id() for f in features))
    fid_of = {plain(f['name']): f.id() for f in layer.getFeatures()}

    assert layer.startEditing()
    assert layer.deleteAttribute(layer.fields().lookupField('id'))
    assert layer.renameAttribute(layer.fields().lookupField('name'), 'id')
    assert layer.addAttribute(VlmField('pop', QVariant.Double))
    pop = layer.fields().lookupField('pop')
    filled = {'France': 68.1, 'Brazil': 216.4, "Côte d'Ivoire": 28.9}
    for country, value in filled.items():
        assert layer.changeAttributeValue(fid_of[country], pop, value)
    gone = ['Antarctica', 'Fiji']
    for country in gone:
        assert layer.deleteFeature(fid_of[country])
    new = VlmFeature(layer.fields())
    new.setAttributes(['Atlantis', 0.5])
    new.setGeometry(VlmGeometry.fromWkt('MULTIPOLYGON(((-30 30,-29 30,-29 31,-30 31,-30 30)))'))
    assert layer.addFeature(new)
    assert layer.commitChanges(), layer.commitErrors()

    names, after = rows_by_name(path, 'id')
    assert names == ['id', 'pop']
    assert sorted(after) == sorted([n for n in before if n not in gone] + ['Atlantis'])
    for country, (_, values, geometry) in before.items():
        if country in gone:
            continue
        fid, new_values, new_geometry = after[country]
        assert new_values == {'id': country, 'pop': filled.get(country)}
        assert new_geometry.equals_exact(geometry, 1e-9), country
    # the id the commit reported is the one the file gives the new country
    assert added_ids == [after['Atlantis'][0]]
    assert after['Atlantis'][1] == {'id': 'Atlantis', 'pop': 0.5}

    file_view = ({n: [v['id'], v['pop']] for n, (_, v, _) in after.items()})
    for lyr in (layer, reader, VlmVectorLayer(path, 'fresh', 'ogr')):
        got_names, got = layer_rows(lyr)
        assert got_names == ['id', 'pop']
        assert got == file_view
        assert lyr.featureCount() == len(after)


@pytest.mark.parametrize('fmt', ['geojson', 'gpkg'])
def test_moved_countries_keep_the_geometry_type_the_file_held(data_dir, tmp_path, fmt):
    """The countries hold Polygons and MultiPolygons side by side (a GeoJSON file, a GeoPackage
    GEOMETRY column), read as a MultiPolygon layer: each country moved and committed is written
    back as the type OGR read it in, moved by the distance asked."""
    name = CONVERSIONS[fmt][0]
    path = str(tmp_path / name)
    shutil.copy(str(data_dir / fmt / name), path)
    _, before = rows_by_name(path, 'name')
    types = {n: g.geom_type for n, (_, _, g) in before.items()}
    assert {'Polygon', 'MultiPolygon'} <= set(types.values())
    layer = VlmVectorLayer(path, 'countries', 'ogr')
    assert layer.isValid() and layer.startEditing()
    for feature in layer.getFeatures():
        assert layer.translateFeature(feature.id(), 0.5, 0.25) == 0
    assert layer.commitChanges(), layer.commitErrors()
    _, after = rows_by_name(path, 'name')
    assert {n: g.geom_type for n, (_, _, g) in after.items()} == types
    for n, (_, _, g) in before.items():
        moved = after[n][2]
        assert abs(moved.bounds[0] - g.bounds[0] - 0.5) < 1e-9 and abs(moved.bounds[1] - g.bounds[1] - 0.25) < 1e-9, n
