"""GDAL's command-line programs and OGR's own writing and reading as the tests use them: to make
files as other programs write them, and to read back the tables a file holds."""

import shutil
import subprocess

import pytest
from osgeo import ogr, osr


def ogr2ogr(*args):
    """Runs ogr2ogr quietly with the given arguments; fails the test when it is missing or fails."""
    tool = shutil.which('ogr2ogr')
    if not tool:
        pytest.fail('ogr2ogr (Debian gdal-bin) is needed: scripts/deps installs it')
    subprocess.run([tool, '-q', *args], check=True, capture_output=True)


def write_point_tables(path, tables, driver='GPKG'):
    """A file written by OGR with the point tables {table: [names]} in EPSG:4326, a text field
    'name' holding the names."""
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    for table, names in tables.items():
        layer = ds.CreateLayer(table, srs, ogr.wkbPoint)
        layer.CreateField(ogr.FieldDefn('name', ogr.OFTString))
        for i, name in enumerate(names):
            f = ogr.Feature(layer.GetLayerDefn())
            f['name'] = name
            f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 1)' % i))
            layer.CreateFeature(f)
    ds = None


def ogr_tables(path):
    """What OGR reads of the file: {table: sorted values of its field 'name'}."""
    ds = ogr.Open(path)
    return {ds.GetLayer(i).GetName(): sorted(f['name'] for f in ds.GetLayer(i)) for i in range(ds.GetLayerCount())}
