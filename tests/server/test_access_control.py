"""Access-control filters, the access control that combines them, feature filters and groups."""

import gc
import os
import weakref

import pytest
from PyQt5.QtCore import QVariant

from gdaltools import ogr2ogr
from velm import _core as velm
from velm import _server as server


@pytest.fixture
def layer():
    lyr = velm.VlmVectorLayer("Point?crs=EPSG:4326&field=name:string&field=secret:string", "points", "memory")
    features = []
    for name in ("a", "b", "c"):
        f = velm.VlmFeature(lyr.fields())
        f.setAttributes([name, "s"])
        f.setGeometry(velm.VlmGeometry.fromWkt("POINT(0 0)"))
        features.append(f)
    lyr.dataProvider().addFeatures(features)
    return lyr


def names(layer, provider):
    request = velm.VlmFeatureRequest()
    provider.filterFeatures(layer, request)
    return sorted(f["name"] for f in layer.getFeatures(request))


class Rule(server.VlmAccessControlFilter):
    def __init__(self, expression="", subset="", read=True, attributes=None, key="k"):
        super().__init__(None)
        self.expression, self.subset, self.read, self.attributes, self.key = expression, subset, read, attributes, key

    def layerFilterExpression(self, layer):
        if self.expression == "raise":
            raise RuntimeError("rule store down")
        if self.expression == "wrong type":
            return 42
        return self.expression

    def layerFilterSubsetString(self, layer):
        if self.subset == "raise":
            raise RuntimeError("rule store down")
        return self.subset

    def layerPermissions(self, layer):
        if self.read == "raise":
            raise RuntimeError("rule store down")
        p = server.VlmAccessControlFilter.LayerPermissions()
        p.canRead = p.canUpdate = p.canInsert = p.canDelete = self.read
        return p

    def authorizedLayerAttributes(self, layer, attributes):
        return attributes if self.attributes is None else self.attributes

    def allowToEdit(self, layer, feature):
        return self.read is True

    def cacheKey(self):
        return self.key


def test_layer_permissions_record():
    p = server.VlmAccessControlFilter.LayerPermissions()
    assert (p.canRead, p.canUpdate, p.canInsert, p.canDelete) == (False, False, False, False)
    p.canRead = 1
    assert p.canRead is True
    assert server.VlmAccessControlFilter.LayerPermissions(p).canRead is True
    with pytest.raises(TypeError):
        p.canDelete = "yes please"


def test_combined_rules(layer):
    ac = server.VlmAccessControl()
    assert names(layer, ac) == ["a", "b", "c"]
    assert ac.layerReadPermission(layer) and ac.fillCacheKey([])
    ac.registerAccessControl(Rule("\"name\" <> 'a'", "id > 1", attributes=["name"], key="k1"), 1)
    ac.registerAccessControl(Rule("\"name\" <> 'b'", "id < 9", key="k2"), 2)
    assert names(layer, ac) == ["c"]
    assert ac.extraSubsetString(layer) == "((id > 1) AND (id < 9))"
    assert ac.layerAttributes(layer, ["name", "secret"]) == ["name"]
    keys = ["mine"]
    assert ac.fillCacheKey(keys) and keys == ["mine"]  # the caller's list is not filled
    ac.registerAccessControl(Rule(read=False, key=""))
    assert not ac.layerReadPermission(layer) and not ac.layerDeletePermission(layer)
    assert not ac.allowToEdit(layer, velm.VlmFeature())
    assert not ac.fillCacheKey([])  # a filter without a key allows no cache


@pytest.mark.parametrize("rule", [Rule("raise"), Rule("wrong type"), Rule(subset="raise"), Rule(read="raise")],
                         ids=["expression-raises", "expression-wrong-type", "subset-raises", "permissions-raise"])
def test_failing_rules_deny(layer, excepthook, rule):
    ac = server.VlmAccessControl()
    ac.registerAccessControl(Rule("\"name\" <> 'a'"))
    ac.registerAccessControl(rule)
    if rule.subset == "raise":
        assert ac.extraSubsetString(layer) == "1 = 0"
    elif rule.read == "raise":
        assert not ac.layerReadPermission(layer)
    else:
        assert names(layer, ac) == []
    assert excepthook


def test_registered_filters_live_with_the_access_control(layer):
    ac = server.VlmAccessControl()
    rule = Rule("\"name\" = 'b'")
    ref = weakref.ref(rule)
    ac.registerAccessControl(rule)
    del rule
    gc.collect()
    assert ref() is not None and names(layer, ac) == ["b"]

    copy = server.VlmAccessControl(copy=ac)
    copy.registerAccessControl(Rule("\"name\" = 'c'"))
    assert names(layer, copy) == [] and names(layer, ac) == ["b"]
    clone = ac.clone()
    assert type(clone) is velm.VlmFeatureFilterProvider
    assert names(layer, clone) == ["b"]


def test_python_reimplemented_filter_features_and_clone(layer, excepthook):
    class OnlyA(server.VlmAccessControl):
        def filterFeatures(self, lyr, request):
            request.setFilterExpression("\"name\" = 'a'")

        def clone(self):
            return OnlyA()

    class Broken(server.VlmFeatureFilter):
        def filterFeatures(self, lyr, request):
            raise ValueError("broken")

    # the library calls the overrides: here through a group of providers
    group = server.VlmFeatureFilterProviderGroup()
    assert group.addProvider(OnlyA()) is group
    assert names(layer, group) == ["a"]
    group.addProvider(Broken())
    assert names(layer, group) == []  # the failing provider denies everything
    assert any(t is ValueError for t, _ in excepthook)


def test_feature_filter_and_groups(layer):
    ff = server.VlmFeatureFilter()
    ff.setFilter(layer, velm.VlmExpression("\"name\" <> 'a'"))
    assert names(layer, ff) == ["b", "c"]
    assert names(layer, server.VlmFeatureFilter(ff)) == ["b", "c"]
    assert type(ff.clone()) is velm.VlmFeatureFilterProvider and names(layer, ff.clone()) == ["b", "c"]

    other = server.VlmFeatureFilter()
    other.setFilter(layer, velm.VlmExpression("\"name\" <> 'b'"))
    group = server.VlmFeatureFilterProviderGroup().addProvider(ff)
    copy = server.VlmFeatureFilterProviderGroup(group)
    copy.addProvider(other)
    assert names(layer, group) == ["b", "c"] and names(layer, copy) == ["c"]
    del ff, other
    gc.collect()
    assert names(layer, copy) == ["c"]  # the providers live with the groups


def test_edit_check_receives_a_copy(layer):
    seen = []

    class Edits(server.VlmAccessControlFilter):
        def allowToEdit(self, lyr, feature):
            seen.append((lyr is layer, feature["name"]))
            feature.setAttribute("name", "changed")
            return feature["name"] == "changed"

    ac = server.VlmAccessControl()
    ac.registerAccessControl(Edits(None))
    f = next(layer.getFeatures())
    assert ac.allowToEdit(layer, f)
    assert seen == [(True, "a")] and f["name"] == "a"


def drawn(response, tmp_path):
    from PyQt5.QtGui import QImage
    assert response.statusCode() == 200
    png = tmp_path / "map.png"
    png.write_bytes(bytes(response.body()))
    image = QImage(str(png))
    # the north parcel covers the upper third of the 100 x 100 map, the south one the lower half
    return {place: (image.pixelColor(50, y).name(), image.pixelColor(50, y).alpha())
            for place, y in (("north", 20), ("south", 80))}


GETMAP = "http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=%s&BBOX=0,0,100,100&WIDTH=100&HEIGHT=100"


@pytest.fixture
def filter_by(iface):
    """Registers an access control whose layerFilterExpression is the function given; access
    controls stay with the interface, so it filters nothing after the test."""
    class ByFunction(server.VlmAccessControlFilter):
        function = None

        def layerFilterExpression(self, layer):
            return self.function(layer) if self.function else ""

    control = ByFunction(iface)
    iface.registerAccessControl(control, 100)
    yield lambda function: setattr(control, "function", function)
    control.function = None


def test_the_examples_filter_leaves_a_layer_without_the_field_whole(iface, handle, example, with_seas, filter_by, tmp_path):
    iface.serviceRegistry().registerService(example.MapService(iface))
    filter_by(example.HideSouth(None).layerFilterExpression)
    # the seas have no "name": all of them are drawn
    assert drawn(handle(GETMAP % "seas", project=with_seas), tmp_path) == {"north": ("#0000ff", 255), "south": ("#0000ff", 255)}
    # the parcels have one: the south parcel stays hidden
    assert drawn(handle(GETMAP % "parcels", project=with_seas), tmp_path) == {"north": ("#dc1e1e", 255), "south": ("#000000", 0)}


def test_a_filter_naming_a_missing_field_matches_nothing_and_the_log_says_why(vlm_server, iface, example, served, with_seas, filter_by, tmp_path):
    """Through the HTTP front end: the layer is drawn on the rendering job's worker thread for a
    request on a thread of the HTTP server, and the message reaches the server's log from there,
    with no event loop running in the application's thread."""
    from test_http import fetch
    folder, _ = served
    assert with_seas.write(str(folder / "seas.vlm"))
    iface.serviceRegistry().registerService(example.MapService(iface))
    log = tmp_path / "server.log"
    vlm_server.putenv("VELM_SERVER_LOG_FILE", str(log))
    httpd = example.start_http_server(vlm_server)
    try:
        def seas_drawn():
            from PyQt5.QtGui import QImage
            status, _, body = fetch("http://127.0.0.1:%d/%s&MAP=seas.vlm" % (httpd.server_address[1], (GETMAP % "seas")[9:]))
            assert status == 200
            image = QImage.fromData(body, "PNG")
            return image.pixelColor(50, 20).alpha() == 255 and image.pixelColor(50, 80).alpha() == 255

        assert seas_drawn()
        filter_by(lambda layer: "\"owner\" = 'me'")
        assert not seas_drawn()
    finally:
        httpd.shutdown()
        httpd.server_close()
        vlm_server.putenv("VELM_SERVER_LOG_FILE", "")
    lines = [line for line in log.read_text().splitlines() if "owner" in line]
    assert len(lines) == 1, lines
    assert "WARNING" in lines[0] and "layer seas" in lines[0] and "Column 'owner' not found" in lines[0]


def test_the_examples_filter_hides_only_the_features_named_south(example):
    """A feature without a name is not named 'south': it is shown."""
    lyr = velm.VlmVectorLayer("Point?crs=EPSG:4326&field=name:string", "points", "memory")
    features = []
    for name in ("north", "south", None, "South", ""):
        f = velm.VlmFeature(lyr.fields())
        f.setAttributes([name])
        f.setGeometry(velm.VlmGeometry.fromWkt("POINT(0 0)"))
        features.append(f)
    assert lyr.dataProvider().addFeatures(features)
    ac = server.VlmAccessControl()
    ac.registerAccessControl(example.HideSouth(None))
    request = velm.VlmFeatureRequest()
    ac.filterFeatures(lyr, request)
    shown = [f["name"] for f in lyr.getFeatures(request)]
    shown = ["NULL" if isinstance(v, QVariant) and v.isNull() else v for v in shown]
    assert sorted(shown) == ["", "NULL", "South", "north"]


COUNTRIES = os.path.join(os.path.dirname(__file__), "..", "realdata", "data", "countries-110m.json")


def test_the_examples_filter_shows_a_kml_of_countries_without_names(iface, handle, example, filter_by, tmp_path):
    """Natural Earth's countries as a KML whose placemarks have no name (its "Name" is NULL):
    the map of the world shows them all. Pixels sampled where land and sea are."""
    from PyQt5.QtGui import QImage
    kml = str(tmp_path / "countries.kml")
    ogr2ogr("-f", "KML", "-select", "id", "-a_srs", "EPSG:4326", "-nln", "countries", kml, COUNTRIES, "countries")
    countries = velm.VlmVectorLayer(kml, "countries", "ogr")
    assert countries.isValid() and countries.featureCount() == 177
    assert countries.fields().lookupField("name") >= 0
    assert all(f["Name"].isNull() for f in countries.getFeatures())
    countries.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple(
        {"color": "220,30,30", "outline_style": "no"})))
    project = velm.VlmProject()
    project.addMapLayer(countries)
    project.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:4326"))
    iface.serviceRegistry().registerService(example.MapService(iface))
    filter_by(example.HideSouth(None).layerFilterExpression)
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=countries&BBOX=-180,-90,180,90&WIDTH=360&HEIGHT=180",
                      project=project)
    assert response.statusCode() == 200
    png = tmp_path / "map.png"
    png.write_bytes(bytes(response.body()))
    image = QImage(str(png))
    assert image.size().width() == 360

    def pixel(lon, lat):
        colour = image.pixelColor(int(lon + 180), int(90 - lat))
        return colour.name(), colour.alpha()
    # Congo, Brazil, the United States, India, Australia; the Atlantic and the Pacific
    for lon, lat in ((20, 0), (-55, -10), (-100, 40), (78, 22), (134, -25)):
        assert pixel(lon, lat) == ("#dc1e1e", 255), (lon, lat)
    for lon, lat in ((-30, 0), (-140, 0)):
        assert pixel(lon, lat)[1] == 0, (lon, lat)


def drawn_points(renderer_kind, provider):
    """Which of the points a (20, 20), b (80, 80) a job with the feature filter provider draws."""
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor
    lyr = velm.VlmVectorLayer("Point?crs=EPSG:3857&field=name:string", "points", "memory")
    features = []
    for name, (x, y) in (("a", (20, 20)), ("b", (80, 80))):
        f = velm.VlmFeature(lyr.fields())
        f.setAttributes([name])
        f.setGeometry(velm.VlmGeometry.fromWkt("POINT(%d %d)" % (x, y)))
        features.append(f)
    lyr.dataProvider().addFeatures(features)
    symbol = velm.VlmMarkerSymbol.createSimple({"size": "6", "color": "255,0,0", "outline_style": "no"})
    if renderer_kind == "single symbol":
        lyr.setRenderer(velm.VlmSingleSymbolRenderer(symbol))
    elif renderer_kind == "rules":
        root = velm.VlmRuleBasedRenderer.Rule(None)
        root.appendChild(velm.VlmRuleBasedRenderer.Rule(symbol, filterExp="\"name\" IN ('a', 'b')"))
        lyr.setRenderer(velm.VlmRuleBasedRenderer(root))
    else:
        lyr.setRenderer(velm.VlmCategorizedSymbolRenderer("name", [
            velm.VlmRendererCategory(n, symbol.clone(), n) for n in ("a", "b")]))
    provider.setFilter(lyr, velm.VlmExpression("\"name\" <> 'b'"))
    ms = velm.VlmMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(velm.VlmRectangle(0, 0, 100, 100))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([lyr])
    job = velm.VlmMapRendererSequentialJob(ms)
    job.setFeatureFilterProvider(provider)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    return [name for name, (x, y) in (("a", (20, 80)), ("b", (80, 20))) if QColor(image.pixel(x, y)) != QColor(255, 255, 255)]


@pytest.mark.parametrize("renderer_kind", ["single symbol", "rules", "categories"])
def test_a_feature_filter_hides_features_from_a_draw_whatever_the_renderer(app, renderer_kind):
    """A renderer that narrows the draw's request by a filter of its own narrows the feature
    filter's request further; it never replaces it."""
    assert drawn_points(renderer_kind, server.VlmFeatureFilter()) == ["a"]
