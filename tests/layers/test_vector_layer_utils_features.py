"""Vector layer utilities that make, duplicate and check features: compatibility with a layer,
duplication with related children, validation against field constraints."""

import pytest

from velm._core import (VlmFeature, VlmFieldConstraints, VlmGeometry, VlmProject, VlmRelation,
                        VlmVectorLayer, VlmVectorLayerUtils)


def memory(kind, fields='field=name:string&field=v:integer'):
    return VlmVectorLayer(kind + '?crs=epsg:4326&' + fields, kind, 'memory')


def feature(layer, wkt, attrs):
    f = VlmFeature(layer.fields())
    f.setAttributes(attrs)
    if wkt:
        f.setGeometry(VlmGeometry.fromWkt(wkt))
    return f


@pytest.mark.parametrize('kind, wkt, expected', [
    ('multipolygon', 'Polygon ((0 0, 1 0, 1 1, 0 0))', ['MultiPolygon (((0 0, 1 0, 1 1, 0 0)))']),
    ('polygon', 'MultiPolygon (((0 0, 1 0, 1 1, 0 0)),((5 5, 6 5, 6 6, 5 5)))',
     ['Polygon ((0 0, 1 0, 1 1, 0 0))', 'Polygon ((5 5, 6 5, 6 6, 5 5))']),
    ('multipoint', 'Point (1 2)', ['MultiPoint ((1 2))']),
    ('point', 'PointZM (1 2 3 4)', ['Point (1 2)']),
    ('none', 'Point (1 2)', [None]),
])
def test_make_feature_compatible(kind, wkt, expected):
    layer = memory(kind)
    source = VlmVectorLayer('point?crs=epsg:4326&field=v:integer&field=extra:string&field=name:string', 's', 'memory')
    f = feature(source, wkt, [7, 'x', 'n'])
    out = VlmVectorLayerUtils.makeFeatureCompatible(f, layer)
    assert [g.geometry().asWkt() if g.hasGeometry() else None for g in out] == expected
    # attributes matched by name: the extra one dropped
    assert all(o.attributes() == ['n', 7] for o in out)
    assert len(VlmVectorLayerUtils.makeFeaturesCompatible([f, f], layer)) == 2 * len(expected)


def test_validate_attribute_without_constraints_and_bad_indexes():
    layer = memory('point')
    f = feature(layer, 'Point (1 1)', ['b', None])
    assert VlmVectorLayerUtils.validateAttribute(layer, f, 1) == (True, [])
    assert VlmVectorLayerUtils.validateAttribute(layer, f, 99) == (False, [])
    assert VlmVectorLayerUtils.validateAttribute(None, f, 0) == (False, [])


def test_validate_attribute_against_provider_constraints(tmp_path):
    from osgeo import ogr, osr
    path = str(tmp_path / 'c.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('c', srs, ogr.wkbPoint)
    fd = ogr.FieldDefn('v', ogr.OFTInteger)
    fd.SetNullable(False)
    lyr.CreateField(fd)
    fd = ogr.FieldDefn('u', ogr.OFTString)
    fd.SetUnique(True)
    lyr.CreateField(fd)
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('v', 1)
    f.SetField('u', 'taken')
    lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, 'c', 'ogr')
    c = layer.fields().at(0).constraints()
    assert c.constraintOrigin(VlmFieldConstraints.ConstraintNotNull) == VlmFieldConstraints.ConstraintOriginProvider
    candidate = feature(layer, 'Point (0 0)', [None, 'taken'])
    valid, errors = VlmVectorLayerUtils.validateAttribute(layer, candidate, 0)
    assert not valid and errors == ['value is NULL']
    valid, errors = VlmVectorLayerUtils.validateAttribute(layer, candidate, 1)
    assert not valid and errors == ['value is not unique']
    # only the constraints of the asked origin are tested
    assert VlmVectorLayerUtils.validateAttribute(layer, candidate, 0, VlmFieldConstraints.ConstraintStrengthNotSet,
                                                 VlmFieldConstraints.ConstraintOriginLayer) == (True, [])
    candidate.setAttributes([3, 'free'])
    assert VlmVectorLayerUtils.validateAttribute(layer, candidate, 0) == (True, [])
    assert VlmVectorLayerUtils.validateAttribute(layer, candidate, 1) == (True, [])


def test_duplicate_feature_with_children():
    parents = memory('point', 'field=id:integer&field=name:string')
    children = memory('point', 'field=pid:integer&field=what:string')
    project = VlmProject.instance()
    project.addMapLayers([parents, children])
    relation = VlmRelation()
    relation.setId('r')
    relation.setReferencingLayer(children.id())
    relation.setReferencedLayer(parents.id())
    relation.addFieldPair('pid', 'id')
    assert relation.isValid()
    project.relationManager().addRelation(relation)
    parents.startEditing()
    children.startEditing()
    p = feature(parents, 'Point (1 1)', [1, 'home'])
    parents.addFeature(p)
    children.addFeatures([feature(children, None, [1, 'chair']), feature(children, None, [1, 'table']),
                          feature(children, None, [2, 'other'])])
    copy, context = VlmVectorLayerUtils.duplicateFeature(parents, p, project, 0)
    assert copy.attribute(1) == 'home' and copy.id() != p.id()
    assert parents.featureCount() == 2
    assert set(context.layers()) == {parents, children}
    assert len(context.duplicatedFeatures(children)) == 2
    copied = [f for f in children.getFeatures() if f.id() in context.duplicatedFeatures(children)]
    assert sorted(f['what'] for f in copied) == ['chair', 'table']
    assert all(f['pid'] == copy['id'] for f in copied)
    # depth 1: no children
    _, ctx = VlmVectorLayerUtils.duplicateFeature(parents, p, project, 1)
    assert ctx.layers() == [parents]
    project.removeMapLayers([parents.id(), children.id()])
