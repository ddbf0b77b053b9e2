"""What a user set about reference systems is what a project reads back in a new process: the
datum operation chosen in the transform context (and used by the transforms it makes, compared
with pyproj running that operation) and the system chosen for a layer, whatever its source
declares."""

import json
import os
import sys

import pytest
from osgeo import ogr, osr
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransform as Ct,
                        VlmCoordinateTransformContext as Ctx, VlmDatumTransform, VlmPointXY, VlmProject,
                        VlmVectorLayer)

ogr.UseExceptions()

# points over Cuba, where NAD27 to WGS 84 (30), EPSG:1530, applies
CUBA = [(-84.5 + 0.37 * i, 20.0 + 0.29 * (i % 17)) for i in range(30)]


def run_child(code, *args):
    out = hangwatch.run([sys.executable, '-c', code, *map(str, args)], env=dict(os.environ),
                        capture_output=True, text=True, cpu=120)
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout.strip().splitlines()[-1])


CONTEXT_READER = r'''
import json, sys
from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransform as Ct, VlmPointXY,
                        VlmProject)
p = VlmProject()
ok = p.read(sys.argv[1])
ctx = p.transformContext()
points = json.loads(sys.argv[2])
t = Ct(Crs('EPSG:4267'), Crs('EPSG:4326'), p)
out = [[q.x(), q.y()] for q in (t.transform(VlmPointXY(x, y)) for x, y in points)]
stored = {'%s>%s' % k: [v.sourceTransformId, v.destinationTransformId]
          for k, v in ctx.sourceDestinationDatumTransforms().items()}
print(json.dumps({'ok': ok, 'stored': stored, 'source': t.sourceDatumTransformId(), 'points': out}))
'''


def test_the_chosen_datum_operation_survives_a_project_round_trip(tmp_path):
    pyproj = pytest.importorskip('pyproj')
    from pyproj.crs import CoordinateOperation
    nad27, wgs = Crs('EPSG:4267'), Crs('EPSG:4326')
    op_id = VlmDatumTransform.projStringToDatumTransformId('EPSG:1530')
    assert op_id > 0
    ctx = Ctx()
    assert ctx.addSourceDestinationDatumTransform(nad27, wgs, op_id, -1)
    project = VlmProject()
    project.setTransformContext(ctx)
    path = str(tmp_path / 'p.vlm')
    assert project.write(path), project.error()

    doc = QDomDocument()
    with open(path, 'rb') as f:
        assert doc.setContent(f.read())[0]
    contexts = doc.elementsByTagName('transformContext')
    assert contexts.count() == 1
    src_dest = contexts.at(0).toElement().elementsByTagName('srcDest')
    assert src_dest.count() == 1
    assert src_dest.at(0).toElement().attribute('sourceTransform') == 'EPSG:1530'

    got = run_child(CONTEXT_READER, path, json.dumps(CUBA))
    assert got['ok'] and got['stored'] == {'EPSG:4267>EPSG:4326': [op_id, -1]} and got['source'] == op_id
    # pyproj running the same operation (its CRSs are latitude first)
    op = pyproj.Transformer.from_pipeline(CoordinateOperation.from_epsg(1530).to_proj4())
    expected = [list(op.transform(y, x))[::-1] for x, y in CUBA]
    assert got['points'] == expected
    # what the default operation gives instead: the choice matters here
    default = Ct(nad27, wgs, Ctx())
    moved = [default.transform(VlmPointXY(x, y)) for x, y in CUBA]
    geod = pyproj.Geod(ellps='WGS84')
    shifts = [geod.inv(q.x(), q.y(), *e)[2] for q, e in zip(moved, expected)]
    assert min(shifts) > 0.3, shifts


def test_a_project_of_the_nested_form_still_reads():
    """Projects written before held the context's element inside a second one of its name."""
    doc = QDomDocument()
    doc.setContent('<velm><transformContext><transformContext><srcDest source="EPSG:4267" dest="EPSG:4326" '
                   'sourceTransform="EPSG:1530" destTransform=""/></transformContext></transformContext></velm>')
    from velm._core import VlmReadWriteContext
    ctx = Ctx()
    ok, missing = ctx.readXml(doc.documentElement().firstChildElement('transformContext'), VlmReadWriteContext())
    assert ok and missing == []
    assert ctx.calculateDatumTransforms(Crs('EPSG:4267'), Crs('EPSG:4326')).sourceTransformId == \
        VlmDatumTransform.projStringToDatumTransformId('EPSG:1530')


LAYER_READER = r'''
import json, sys
from velm._core import VlmProject
p = VlmProject()
ok = p.read(sys.argv[1])
print(json.dumps({'ok': ok, 'layers': {l.name(): [l.crs().authid(), l.crs().isValid(), l.crs().toWkt()]
                                      for l in p.mapLayers().values()}}))
'''


def gpkg(path, epsg):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    srs = None
    if epsg:
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(epsg)
    layer = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (650000 6860000)'))
    layer.CreateFeature(f)
    ds = None
    return str(path)


@pytest.mark.parametrize('declared, chosen', [(2154, 'EPSG:27700'), (None, 'EPSG:3035'), (2154, None)],
                         ids=['declares-another', 'declares-none', 'not-changed'])
def test_the_system_chosen_for_a_layer_is_what_the_project_reads_back(tmp_path, declared, chosen):
    source = gpkg(tmp_path / 'd.gpkg', declared)
    layer = VlmVectorLayer(source + '|layername=pts', 'pts', 'ogr')
    assert layer.isValid()
    if chosen:
        layer.setCrs(Crs(chosen))
    expected = layer.crs()
    project = VlmProject()
    project.addMapLayer(layer)
    path = str(tmp_path / 'p.vlm')
    assert project.write(path), project.error()
    got = run_child(LAYER_READER, path)
    assert got['ok']
    authid, valid, wkt = got['layers']['pts']
    assert valid and authid == expected.authid() and Crs.fromWkt(wkt) == expected
    # and the source still declares its own
    if declared:
        assert VlmVectorLayer(source + '|layername=pts', 'x', 'ogr').crs() == Crs('EPSG:%d' % declared)


def test_a_datum_operation_whose_grid_is_not_installed_is_reported(tmp_path, messages):
    pyproj = pytest.importorskip('pyproj')
    from pyproj.crs import CoordinateOperation
    operation = CoordinateOperation.from_epsg(5339)      # OSGB36 to WGS 84 (7), by the OSTN02 grid
    if all(g.available for g in operation.grids):
        pytest.skip('the grid of EPSG:5339 is installed here')
    # pyproj refuses to run it
    with pytest.raises(pyproj.exceptions.ProjError):
        pyproj.Transformer.from_pipeline(operation.to_proj4())
    osgb, wgs = Crs('EPSG:4277'), Crs('EPSG:4326')
    missing = VlmDatumTransform.projStringToDatumTransformId('EPSG:5339')
    assert missing > 0 and VlmDatumTransform.TransformPair(missing, -1) in VlmDatumTransform.datumTransformations(osgb, wgs)

    ctx = Ctx()
    assert ctx.addSourceDestinationDatumTransform(osgb, wgs, missing, -1) is False
    assert ctx.sourceDestinationDatumTransforms() == {} and not ctx.hasTransform(osgb, wgs)
    assert any('EPSG:5339' in m and 'OSTN02_NTv2.gsb' in m for m in messages), messages
    # an operation that runs here is taken without a word; one that is in no catalogue is not
    del messages[:]
    helmert = VlmDatumTransform.projStringToDatumTransformId('EPSG:1314')     # OSGB36 to WGS 84 (6)
    assert ctx.addSourceDestinationDatumTransform(osgb, wgs, helmert, -1) and messages == []
    assert ctx.addSourceDestinationDatumTransform(osgb, wgs, 99999999, -1) is False and messages

    # a transform asked for that operation says that it runs another one
    del messages[:]
    t = Ct(osgb, wgs, missing, -1)
    fallback = t.transform(VlmPointXY(-1.5, 52.5))
    assert any('EPSG:5339' in m and 'default operation' in m for m in messages), messages
    default = Ct(osgb, wgs, Ctx()).transform(VlmPointXY(-1.5, 52.5))
    assert (fallback.x(), fallback.y()) == (default.x(), default.y())

    # a project that chose it, read where the grid is missing: reported missing, and kept
    from velm._core import VlmReadWriteContext
    doc = QDomDocument()
    doc.setContent('<velm><transformContext><srcDest source="EPSG:4277" dest="EPSG:4326" '
                   'sourceTransform="EPSG:5339" destTransform=""/></transformContext></velm>')
    read = Ctx()
    ok, names = read.readXml(doc.documentElement(), VlmReadWriteContext())
    assert ok is False and names == ['EPSG:5339']
    assert read.calculateDatumTransforms(osgb, wgs).sourceTransformId == missing
    path = tmp_path / 'p.vlm'
    project = VlmProject()
    assert project.write(str(path))
    text = path.read_text().replace('<transformContext/>', '<transformContext><srcDest source="EPSG:4277" dest="EPSG:4326" '
                                    'sourceTransform="EPSG:5339" destTransform=""/></transformContext>')
    assert 'EPSG:5339' in text
    path.write_text(text)
    reported = []
    again = VlmProject()
    again.missingDatumTransforms.connect(reported.append)
    assert again.read(str(path))
    assert reported == [['EPSG:5339']]
