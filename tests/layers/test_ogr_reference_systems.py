"""The reference system of an OGR layer whose definition carries no authority code (a .prj of
ESRI WKT beside a CSV file) is matched to its EPSG code."""

import pytest
from osgeo import osr

from velm._core import VlmVectorLayer


@pytest.mark.parametrize('epsg', [4326, 32633, 3035])
def test_a_definition_without_its_code_is_matched(tmp_path, epsg):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    srs.MorphToESRI()
    wkt = srs.ExportToWkt()
    assert 'AUTHORITY[' not in wkt
    (tmp_path / 'points.prj').write_text(wkt)
    (tmp_path / 'points.csv').write_text('WKT,k\n"POINT (10 20)",a\n')
    layer = VlmVectorLayer(str(tmp_path / 'points.csv'), 'points', 'ogr')
    assert layer.isValid()
    assert layer.crs().authid() == 'EPSG:%d' % epsg
