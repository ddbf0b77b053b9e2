"""Raster pipes and their ownership rules, the nuller and the projector."""

import gc
import math

import numpy as np
import pytest

from rasterutil import data_layer, write_tif
from velm._core import (Velm, VlmRasterBlock, VlmRasterInterface, VlmRasterLayer, VlmRasterNuller, VlmRasterPipe,
                        VlmRasterProjector, VlmRasterRange, VlmRectangle, VlmPointXY,
                        VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext)

DT = Velm.DataType


class Stage(VlmRasterInterface):
    def clone(self):
        return Stage()

    def dataType(self, bandNo):
        return DT.Byte

    def bandCount(self):
        return 1

    def block(self, bandNo, extent, width, height, feedback=None):
        return VlmRasterBlock(DT.Byte, width, height)


class Refusing(Stage):
    def setInput(self, input):
        return False


def test_layer_pipe_holds_the_provider_and_the_drawing_stages(float_tif):
    path, a = float_tif
    layer = VlmRasterLayer(path, 'r')
    pipe = layer.pipe()
    assert pipe.provider() is layer.dataProvider() and pipe.at(0) is pipe.provider()
    assert [type(pipe.at(i)).__name__ for i in range(pipe.size())] == [
        'VlmRasterDataProvider', 'VlmMultiBandColorRenderer', 'VlmBrightnessContrastFilter',
        'VlmHueSaturationFilter', 'VlmRasterResampleFilter', 'VlmRasterProjector']
    assert pipe.renderer() is pipe.at(1) and pipe.brightnessFilter() is pipe.at(2)
    assert pipe.hueSaturationFilter() is pipe.at(3) and pipe.resampleFilter() is pipe.at(4)
    assert pipe.projector() is pipe.last() and pipe.nuller() is None
    assert not pipe.canSetOn(1, False)            # the renderer is always on
    assert data_layer(path).pipe().size() == 1


@pytest.mark.parametrize('idx', [1, -1, 100])
def test_indexes_are_checked(float_tif, idx):
    path, a = float_tif
    layer = data_layer(path)
    with pytest.raises(IndexError):
        layer.pipe().at(idx)
    assert not layer.pipe().remove(idx)
    assert not layer.pipe().setOn(idx, False)
    assert VlmRasterPipe().last() is None


def test_set_orders_known_roles_and_refuses_unknown(float_tif):
    path, a = float_tif
    layer = data_layer(path)
    pipe = layer.pipe()
    projector = VlmRasterProjector()
    nuller = VlmRasterNuller()
    assert pipe.set(projector)
    assert pipe.set(nuller)
    assert pipe.size() == 3
    assert pipe.at(1) is nuller and pipe.at(2) is projector
    assert nuller.input() is layer.dataProvider() and projector.input() is nuller
    stage = Stage()
    assert not pipe.set(stage)                    # no role: refused, stays Python's
    assert pipe.size() == 3
    assert pipe.setOn(1, False) and not nuller.on()
    assert not pipe.canSetOn(0, False)            # the provider is always on
    # Replacing a role deletes the old stage.
    other = VlmRasterNuller()
    assert pipe.set(other)
    assert pipe.nuller() is other and pipe.size() == 3
    with pytest.raises(RuntimeError):
        nuller.bandCount()


def test_refused_interface_stays_owned_by_python():
    pipe = VlmRasterPipe()
    pipe.insert(0, Stage())
    refused = Refusing()
    assert not pipe.insert(1, refused)
    pipe.insert(1, Stage())
    assert not pipe.replace(1, Refusing())
    assert not pipe.set(Stage())
    assert pipe.size() == 2
    # The refused stage is still alive and usable, and is freed with its Python object.
    assert refused.bandCount() == 1
    del refused
    gc.collect()
    assert pipe.size() == 2 and pipe.at(1).bandCount() == 1


def test_stage_of_another_pipe_is_refused(float_tif):
    path, a = float_tif
    layer = VlmRasterLayer(path, 'r')
    first, second = VlmRasterPipe(), VlmRasterPipe()
    stage = Stage()
    assert first.insert(0, stage)
    assert not second.insert(0, stage)            # the first pipe owns it
    assert not second.set(layer.dataProvider())   # the layer's pipe owns its provider
    assert second.set(layer.dataProvider().clone())
    del first
    gc.collect()
    assert second.size() == 1 and layer.dataProvider().bandCount() == 2


def test_taken_interface_lives_with_the_pipe():
    pipe = VlmRasterPipe()
    stage = Stage()
    assert pipe.insert(0, stage)
    del stage
    gc.collect()
    assert pipe.at(0).bandCount() == 1
    assert pipe.remove(0) and pipe.size() == 0
    assert not pipe.remove(None)


def test_pipe_of_a_layer_freed_with_the_layer(float_tif):
    path, a = float_tif
    layer = VlmRasterLayer(path, 'r')
    nuller = VlmRasterNuller()
    layer.pipe().set(nuller)
    del layer
    gc.collect()
    with pytest.raises(RuntimeError):
        nuller.bandCount()


def test_nuller_ranges_and_output_value(float_tif):
    path, a = float_tif
    layer = data_layer(path)
    nuller = VlmRasterNuller()
    layer.pipe().set(nuller)
    nuller.setNoData(2, [VlmRasterRange(0, 20), VlmRasterRange(100, 100)])
    assert nuller.noData(2) == [VlmRasterRange(0, 20), VlmRasterRange(100, 100)]
    assert nuller.noData(0) == [] and nuller.noData(9) == []
    nuller.setOutputNoDataValue(2, -1)
    b = layer.pipe().last().block(2, layer.extent(), 100, 50)
    assert b.hasNoDataValue() and b.noDataValue() == -1
    assert [b.isNoData(0, c) for c in (0, 10, 11, 50)] == [True, True, False, True]
    assert b.value(0, 10) == -1 and b.value(0, 11) == 22
    c = nuller.clone()
    assert isinstance(c, VlmRasterNuller) and c.noData(2) == nuller.noData(2)


def test_projector_reprojects_on_the_fly(float_tif):
    path, a = float_tif
    layer = data_layer(path)
    provider = layer.dataProvider()
    projector = VlmRasterProjector()
    src = layer.crs()
    dst = VlmCoordinateReferenceSystem('EPSG:4326')
    projector.setCrs(src, dst)
    assert projector.sourceCrs() == src and projector.destinationCrs() == dst
    assert layer.pipe().set(projector)
    ct = VlmCoordinateTransform(src, dst, VlmCoordinateTransformContext())
    ok, extent, w, h = projector.destExtentSize(layer.extent(), 100, 50)
    assert ok and w > 0 and h > 0
    assert w * h == pytest.approx(5000, rel=0.1)
    b = layer.pipe().last().block(2, extent, 80, 40)
    assert b.isValid() and b.width() == 80
    checked = 0
    for r in range(0, 40, 7):
        for c in range(0, 80, 9):
            x = extent.xMinimum() + (c + 0.5) * extent.width() / 80
            y = extent.yMaximum() - (r + 0.5) * extent.height() / 40
            p = ct.transform(VlmPointXY(x, y), VlmCoordinateTransform.ReverseTransform)
            value, inside = provider.sample(p, 2)
            if inside and not b.isNoData(r, c):
                # The same source cell, unless the centre lies within a hair of a cell edge.
                assert b.value(r, c) == value or abs(b.value(r, c) - value) in (2, 200)
                checked += 1
            elif not inside:
                assert b.isNoData(r, c)
    assert checked > 20
    # Off: blocks pass through unchanged.
    projector.setOn(False)
    same = layer.pipe().last().block(2, layer.extent(), 100, 50)
    assert same.value(3, 4) == a[3, 4] * 2
    assert VlmRasterProjector.precisionLabel(VlmRasterProjector.Exact) == 'Exact'


def test_layer_xml_reopens_the_raster_in_a_new_layer(float_tif):
    from PyQt5.QtXml import QDomDocument
    from velm._core import VlmReadWriteContext
    path, a = float_tif
    layer = VlmRasterLayer(path, 'elev')
    doc = QDomDocument('velm')
    element = doc.createElement('maplayer')
    doc.appendChild(element)
    assert layer.writeLayerXml(element, doc, VlmReadWriteContext())
    assert element.attribute('type') == 'raster'
    assert element.firstChildElement('provider').text() == 'gdal'
    again = QDomDocument()
    assert again.setContent(doc.toString())[0]
    copy = VlmRasterLayer()
    assert copy.readLayerXml(again.documentElement(), VlmReadWriteContext())
    assert copy.isValid() and copy.name() == 'elev' and copy.bandCount() == 2
    assert copy.dataProvider().sample(VlmPointXY(1015, 1995), 2) == (2.0, True)
    clone = layer.clone()
    assert clone.isValid() and clone.dataProvider() is not layer.dataProvider()
    assert clone.extent() == layer.extent()
