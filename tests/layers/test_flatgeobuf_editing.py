"""FlatGeobuf files are read only: GDAL updates them in place and the file it leaves does not
hold the edits. Editing is refused with that reason in the message log, and the file stays as it
was; an edited copy is written with the vector file writer."""

import os

from osgeo import ogr

from velm._core import VlmVectorLayer

from gdaltools import ogr2ogr

ogr.UseExceptions()

STATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'realdata', 'data', 'states-10m.json')


def test_editing_a_flatgeobuf_file_is_refused_with_the_reason(tmp_path, messages):
    path = str(tmp_path / 'states.fgb')
    ogr2ogr('-f', 'FlatGeobuf', '-nln', 'states', path, STATES)
    with open(path, 'rb') as f:
        before = f.read()
    layer = VlmVectorLayer(path, 'states', 'ogr')
    ds = ogr.Open(path)
    count = ds.GetLayer().GetFeatureCount()
    ds = None
    assert layer.isValid() and layer.featureCount() == count > 50
    assert not layer.startEditing()
    assert not layer.isEditable()
    said = [m for m in messages if m.startswith('states cannot be edited')]
    assert len(said) == 1 and 'FlatGeobuf files are read only' in said[0], messages
    with open(path, 'rb') as f:
        assert f.read() == before
    # other formats say nothing when they can be edited
    messages.clear()
    copy = str(tmp_path / 'states.geojson')
    ogr2ogr('-f', 'GeoJSON', copy, path)
    other = VlmVectorLayer(copy, 'copy', 'ogr')
    assert other.startEditing()
    assert not [m for m in messages if 'cannot be edited' in m]
    other.rollBack()
