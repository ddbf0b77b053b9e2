"""VlmCoordinateReferenceSystem: creation from definitions and ids, properties, XML, caching."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (GEOCRS_ID, USER_CRS_START_ID, VlmCoordinateReferenceSystem as Crs, VlmRectangle,
                        VlmUnitTypes)


@pytest.fixture
def wgs84():
    return Crs('EPSG:4326')


def test_default_and_invalid_definitions():
    assert not Crs().isValid()
    for bad in ['', 'garbage', 'EPSG:999999999', 'WKT:nonsense', 'PROJ4:+proj=nothing', '4326', 'POSTGIS:abc']:
        c = Crs(bad)
        assert not c.isValid(), bad
        assert c.authid() == '' and c.srsid() == 0
    assert not Crs.fromEpsgId(-5).isValid()
    assert not Crs.fromSrsId(123456789).isValid()


def test_wgs84(wgs84):
    assert wgs84.isValid()
    assert wgs84.authid() == 'EPSG:4326'
    assert wgs84.srsid() == GEOCRS_ID == 3452
    assert wgs84.postgisSrid() == 4326
    assert wgs84.isGeographic()
    assert wgs84.hasAxisInverted()
    assert wgs84.mapUnits() == VlmUnitTypes.DistanceDegrees
    assert wgs84.description() == 'WGS 84'
    assert wgs84.ellipsoidAcronym() == 'EPSG:7030'
    assert wgs84.projectionAcronym() == 'longlat'
    assert '+proj=longlat' in wgs84.toProj4() and '+datum=WGS84' in wgs84.toProj4()
    assert wgs84.toWkt().startswith('GEOGCRS["WGS 84"')
    assert wgs84.geographicCrsAuthId() == 'EPSG:4326'
    b = wgs84.bounds()
    assert isinstance(b, VlmRectangle)
    assert (b.xMinimum(), b.yMinimum(), b.xMaximum(), b.yMaximum()) == (-180, -90, 180, 90)


def test_projected_system():
    utm = Crs('EPSG:32633')
    assert utm.isValid() and not utm.isGeographic() and not utm.hasAxisInverted()
    assert utm.mapUnits() == VlmUnitTypes.DistanceMeters
    assert utm.projectionAcronym() == 'utm'
    assert utm.geographicCrsAuthId() == 'EPSG:4326'
    assert Crs('EPSG:2249').mapUnits() == VlmUnitTypes.DistanceFeet  # US survey feet


@pytest.mark.parametrize('make', [
    lambda: Crs('EPSG:4326'),
    lambda: Crs('epsg:4326'),
    lambda: Crs(4326),
    lambda: Crs(4326, Crs.EpsgCrsId),
    lambda: Crs(GEOCRS_ID, Crs.InternalCrsId),
    lambda: Crs('POSTGIS:4326'),
    lambda: Crs('INTERNAL:%d' % GEOCRS_ID),
    lambda: Crs.fromEpsgId(4326),
    lambda: Crs.fromSrsId(GEOCRS_ID),
    lambda: Crs.fromOgcWmsCrs('urn:ogc:def:crs:EPSG::4326'),
    lambda: Crs.fromOgcWmsCrs('urn:ogc:def:crs:EPSG:6.6:4326'),
    lambda: Crs.fromOgcWmsCrs('http://www.opengis.net/def/crs/EPSG/0/4326'),
])
def test_ways_to_wgs84(make, wgs84):
    c = make()
    assert c.isValid() and c.authid() == 'EPSG:4326'
    assert c == wgs84 and not c != wgs84


def test_create_from_methods(wgs84):
    c = Crs()
    assert c.createFromString('EPSG:3857') and c.authid() == 'EPSG:3857'
    assert c.createFromId(4326) and c == wgs84
    assert c.createFromId(id=3857, type=Crs.EpsgCrsId) and c.authid() == 'EPSG:3857'
    assert c.createFromSrid(4326) and c == wgs84
    assert c.createFromSrsId(srsId=GEOCRS_ID) and c == wgs84
    assert c.createFromOgcWmsCrs('EPSG:3857')
    assert c.createFromWkt(wgs84.toWkt()) and c.authid() == 'EPSG:4326'
    assert c.createFromProj4('+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs')
    assert c.isValid() and not c.isGeographic()
    assert not c.createFromWkt('not a wkt') and not c.isValid()
    assert not c.createFromProj4('') and not c.isValid()


@pytest.mark.parametrize('text, authid', [
    ('EPSG:4326', 'EPSG:4326'),
    ('EPSGA:4326', 'EPSG:4326'),
    ('urn:ogc:def:crs:EPSG.4326', 'EPSG:4326'),
    ('WGS84', 'EPSG:4326'),
    ('NAD27', 'EPSG:4267'),
    ('NAD83', 'EPSG:4269'),
    ('WGS72', 'EPSG:4322'),
    ('+proj=longlat +datum=WGS84 +no_defs', 'EPSG:4326'),
    ('IGNF:LAMB93', 'IGNF:LAMB93'),
    ('GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],'
     'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]', 'EPSG:4326'),
])
def test_user_input(text, authid):
    c = Crs()
    assert c.createFromUserInput(text)
    assert c.authid() == authid


def test_user_input_auto_and_file(tmp_path, wgs84):
    c = Crs()
    assert c.createFromUserInput('AUTO:42001,9001,15,52')
    assert c.isValid() and c.projectionAcronym() == 'utm'
    f = tmp_path / 'crs.wkt'
    f.write_text(wgs84.toWkt())
    assert c.createFromUserInput(str(f)) and c.authid() == 'EPSG:4326'
    assert not c.createFromUserInput(str(tmp_path / 'missing.wkt'))


def test_string_is_wkt_and_int_is_srid():
    assert not Crs('4326').isValid()
    assert Crs(4326).authid() == 'EPSG:4326'


def test_equality(wgs84):
    assert Crs() == Crs()
    assert Crs('EPSG:4326') != Crs('EPSG:3857')
    assert not (wgs84 == 'EPSG:4326') and wgs84 != 'EPSG:4326'
    assert not (wgs84 == None)  # noqa: E711
    with pytest.raises(TypeError):
        Crs(Crs(), 1)


def test_xml_round_trip(wgs84):
    doc = QDomDocument()
    root = doc.createElement('layer')
    doc.appendChild(root)
    assert wgs84.writeXml(root, doc)
    assert doc.toString().count('<spatialrefsys') == 1
    assert '<authid>EPSG:4326</authid>' in doc.toString()
    c = Crs()
    assert c.readXml(root) and c == wgs84
    custom = Crs.fromProj4('+proj=tmerc +lat_0=0 +lon_0=11.5 +k=0.999 +x_0=100 +y_0=0 +ellps=GRS80 +units=m +no_defs')
    doc2 = QDomDocument()
    root2 = doc2.createElement('layer')
    doc2.appendChild(root2)
    custom.writeXml(root2, doc2)
    back = Crs()
    assert back.readXml(root2) and back.toProj4() == custom.toProj4()
    assert not Crs().readXml(doc.createElement('empty'))


def test_statics_and_lists():
    ids = Crs.validSrsIds()
    assert isinstance(ids, list) and GEOCRS_ID in ids and all(isinstance(i, int) for i in ids[:10])
    assert isinstance(Crs.recentProjections(), list)
    assert Crs.syncDatabase() == 0
    Crs.invalidateCache()
    assert Crs('EPSG:4326').authid() == 'EPSG:4326'
    Crs.setupESRIWktFix()
    meta = Crs.staticMetaObject
    assert meta is not Crs.staticMetaObject and meta.className() == 'VlmCoordinateReferenceSystem'


def test_validate_and_hint():
    c = Crs()
    c.setValidationHint('<b>pick one</b>')
    assert c.validationHint() == '<b>pick one</b>'
    c.validate()
    assert c.isValid() and c.authid() == 'EPSG:4326'
    # the hint of one system does not leak into the cached definition
    assert Crs('EPSG:4326').validationHint() == ''


@pytest.mark.parametrize('make', [lambda: Crs('EPSG:4326'), lambda: Crs.fromSrsId(GEOCRS_ID)])
def test_cached_systems_are_not_shared_by_changes(make):
    first = make()
    first.setValidationHint('mine')
    again = make()
    assert again.validationHint() == '' and again.authid() == 'EPSG:4326' and again.srsid() == GEOCRS_ID
    assert again == first
    Crs.invalidateCache()
    assert make().authid() == 'EPSG:4326'


def test_user_crs(tmp_path, monkeypatch):
    monkeypatch.setenv('XDG_DATA_HOME', str(tmp_path))
    custom = Crs.fromProj4('+proj=laea +lat_0=45 +lon_0=-100 +x_0=0 +y_0=0 +ellps=sphere +units=m +no_defs')
    assert custom.isValid()
    assert Crs().saveAsUserCrs('invalid') == -1
    srsid = custom.saveAsUserCrs('My projection')
    assert srsid >= USER_CRS_START_ID
    assert custom.srsid() == srsid and custom.authid() == 'VELM:%d' % srsid
    again = Crs.fromSrsId(srsid)
    assert again.isValid() and again.description() == 'My projection'
    assert again.authid() == 'VELM:%d' % srsid
    assert Crs.fromOgcWmsCrs('USER:%d' % srsid).isValid()
    assert srsid in Crs.validSrsIds()
    second = Crs.fromProj4('+proj=robin +datum=WGS84 +no_defs').saveAsUserCrs('Second')
    assert second == srsid + 1


def test_concurrent_creation_and_transforms():
    from concurrent.futures import ThreadPoolExecutor
    from velm._core import VlmCoordinateTransform, VlmCoordinateTransformContext, VlmPointXY
    Crs.invalidateCache()
    codes = ['EPSG:%d' % c for c in (4326, 3857, 32633, 32632, 2056, 27700, 3035, 4258)]

    def work(i):
        src = Crs(codes[i % len(codes)])
        dst = Crs(codes[(i + 1) % len(codes)])
        t = VlmCoordinateTransform(Crs('EPSG:4326'), dst, VlmCoordinateTransformContext())
        p = t.transform(VlmPointXY(7.5, 47.0))
        return src.isValid(), t.transform(p, VlmCoordinateTransform.ReverseTransform)

    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(work, range(200)))
    for valid, back in results:
        assert valid
        assert back.x() == pytest.approx(7.5, abs=1e-6) and back.y() == pytest.approx(47.0, abs=1e-6)


@pytest.mark.parametrize('text', [
    'GEOGCRS[' * 1000, 'x' * 100000, '[', 'PROJCS["a",GEOGCS[]]', '+proj=', 'EPSG:', 'EPSG:-1', 'EPSG:abc',
    'urn:ogc:def:crs:EPSG::', 'AUTO:42001,9001,nan,inf', 'AUTO:1,2,3,4', '/', '\x00', 'VELM:abc',
])
def test_bad_input_gives_invalid_systems(text):
    c = Crs()
    assert c.createFromUserInput(text) is c.isValid()
    assert not Crs(text).isValid()
    assert not Crs.fromOgcWmsCrs(text).isValid()
