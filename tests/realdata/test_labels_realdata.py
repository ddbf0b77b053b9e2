"""Labels on real data: the counties of the US atlas and the world's countries labelled around
their points with buffers of ordinary sizes, the counties of North Carolina labelled along
their outlines (curved labels on rings read upright) and some of them hidden by a
data-defined size of 0, and the Atlantic storm tracks of the R package sf labelled along the
tracks (curved labels on open lines that turn back read upright)."""

import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QFont, QFontDatabase, QGuiApplication

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFeatureRequest, VlmFillSymbol,
                        VlmGeometry, VlmLineSymbol, VlmMapRendererSequentialJob, VlmMapSettings, VlmMarkerSymbol,
                        VlmPalLayerSettings, VlmProperty, VlmRectangle, VlmSingleSymbolRenderer,
                        VlmTextFormat, VlmUnitTypes, VlmVectorLayer, VlmVectorLayerSimpleLabeling)

ogr.UseExceptions()
APP = QGuiApplication.instance() or QGuiApplication([])

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
COUNTIES = os.path.join(DATA, "counties-10m.json")
STORMS = os.path.join(DATA, "storms_xyz_feature.shp")
EVERYWHERE = VlmRectangle(-1e12, -1e12, 1e12, 1e12)
NORTH_CAROLINA = 'to_int("id") >= 37000 AND to_int("id") < 38000'


def text_format(size_pt):
    if "DejaVu Sans" not in QFontDatabase().families():
        pytest.skip("the font DejaVu Sans is not installed (Debian package fonts-dejavu-core)")
    fmt = VlmTextFormat()
    fmt.setFont(QFont("DejaVu Sans"))
    fmt.setSize(size_pt)
    fmt.setSizeUnit(VlmUnitTypes.RenderPoints)
    fmt.setColor(QColor(0, 0, 0))
    return fmt


def label(layer, placement, size_pt=8, buffer_mm=0.0):
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    s.placement = placement
    fmt = text_format(size_pt)
    if buffer_mm:
        fmt.buffer().setEnabled(True)
        fmt.buffer().setSize(buffer_mm)
        fmt.buffer().setSizeUnit(VlmUnitTypes.RenderMillimeters)
        fmt.buffer().setColor(QColor(255, 255, 255))
    s.setFormat(fmt)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
    return s


def render(layer, extent, size):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    return job.renderedImage(), job.takeLabelingResults().labelsWithinRect(EVERYWHERE)


def lower_48(fips):
    return fips < 60000 and not 2000 <= fips < 3000 and not 15000 <= fips < 16000


@pytest.fixture(scope="module")
def county_points():
    """A point on the surface of each county of the lower 48 states (by OGR), with its name."""
    ds = ogr.Open(COUNTIES)
    layer = VlmVectorLayer("Point?crs=EPSG:4326&field=name:string", "county points", "memory")
    features = []
    for f in ds.GetLayerByName("counties"):
        g = f.GetGeometryRef()
        if not lower_48(int(f.GetField("id"))) or g is None or g.IsEmpty():
            continue
        feature = VlmFeature(layer.fields())
        feature.setGeometry(VlmGeometry.fromWkt(g.PointOnSurface().ExportToWkt()))
        feature.setAttributes([f.GetField("name")])
        features.append(feature)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({"color": "200,30,30", "size": "1.5"})))
    assert layer.featureCount() == 3107
    return layer


# The counts below are those the engine placed while a buffer's room around the text counted
# in full around points (before buffers stopped moving point labels): a buffer keeps other
# labels off, so fewer labels fit as it grows, and no fewer than then (the buffer drawn round
# the text must not make room for fewer labels).
@pytest.mark.parametrize("buffer_mm, expected", [(0, 1259), (0.5, 908), (1, 702), (2, 453)])
def test_county_points_place_as_many_labels_with_a_buffer_as_before(county_points, buffer_mm, expected):
    label(county_points, VlmPalLayerSettings.AroundPoint, buffer_mm=buffer_mm)
    _, labels = render(county_points, (-125, 24, -66, 50), (1600, 900))
    assert len(labels) == expected


@pytest.mark.parametrize("buffer_mm, expected", [(0, 153), (1, 118), (2, 93)])
def test_world_countries_place_as_many_labels_around_their_points_with_a_buffer_as_before(buffer_mm, expected):
    countries = VlmVectorLayer(os.path.join(DATA, "countries-110m.json") + "|layername=countries", "countries", "ogr")
    countries.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    label(countries, VlmPalLayerSettings.AroundPoint, buffer_mm=buffer_mm)
    _, labels = render(countries, (-180, -90, 180, 90), (1200, 600))
    assert len(labels) == expected


@pytest.fixture(scope="module")
def north_carolina():
    source = VlmVectorLayer(COUNTIES + "|layername=counties", "counties", "ogr")
    source.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    layer = source.materialize(VlmFeatureRequest().setFilterExpression(NORTH_CAROLINA))
    assert layer.featureCount() == 100
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {"color": "240,240,220", "outline_color": "120,120,120"})))
    return layer


NC_EXTENT = ((-84.4, 33.8, -75.4, 36.6), (1600, 700))


def test_curved_labels_on_the_outlines_of_counties_read_upright(north_carolina):
    label(north_carolina, VlmPalLayerSettings.Curved, size_pt=7)
    _, labels = render(north_carolina, *NC_EXTENT)
    names = {p.labelText for p in labels}
    assert len(labels) > 80
    # (the rings of these three run from east to west where their labels go)
    assert {"Union", "Bladen", "Onslow"} <= names
    assert sorted(p.labelText for p in labels if p.upsideDown) == []


def test_data_defined_size_of_zero_hides_the_labels_of_small_counties(north_carolina):
    ds = ogr.Open(COUNTIES)
    areas = sorted((f.GetGeometryRef().GetArea(), f.GetField("name")) for f in ds.GetLayerByName("counties")
                   if 37000 <= int(f.GetField("id")) < 38000)
    threshold = (areas[33][0] + areas[34][0]) / 2
    small = {name for _, name in areas[:34]}
    s = label(north_carolina, VlmPalLayerSettings.Horizontal, size_pt=7)
    s.dataDefinedProperties().setProperty(VlmPalLayerSettings.Size, VlmProperty.fromExpression(
        "CASE WHEN area($geometry) < %r THEN 0 ELSE 7 END" % threshold))
    north_carolina.labeling().setSettings(s)
    _, labels = render(north_carolina, *NC_EXTENT)
    names = {p.labelText for p in labels}
    assert not names & small
    assert len(names) > 50


def test_curved_labels_on_storm_tracks_that_recurve_read_upright():
    """The tracks run west and then turn back north-east (3D lines): every label reads upright
    on the stretch it takes, among them those on tracks that end west or east of their start,
    and no fewer labels are placed than when some of them read upside down."""
    tracks = VlmVectorLayer(STORMS, "storms", "ogr")
    assert tracks.isValid() and tracks.featureCount() == 71
    tracks.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    tracks.setRenderer(VlmSingleSymbolRenderer(VlmLineSymbol.createSimple({"color": "40,40,200"})))
    s = label(tracks, VlmPalLayerSettings.Curved)
    s.fieldName = "Track"
    tracks.labeling().setSettings(s)
    _, labels = render(tracks, (-105, 5, 5, 62), (1600, 830))
    names = {p.labelText for p in labels}
    assert len(labels) >= 70
    # (each of these read upside down while a track's direction was decided for the whole track)
    assert {"EARL", "IRENE", "TOMAS", "SANDY", "PHILIPPE", "MARIA"} <= names
    assert sorted(p.labelText for p in labels if p.upsideDown) == []
