"""Helpers of the benchmarks: time two statements in the same run and print their ratio."""

import timeit


def best_times(stmts, namespace, number, repeat=7):
    """Best time of one execution of each statement, in seconds, over `repeat` rounds of
    `number` executions. The statements take turns within each round, so that a change of
    the machine's load affects them alike."""
    timers = [timeit.Timer(s, globals=namespace) for s in stmts]
    best = [float("inf")] * len(stmts)
    for _ in range(repeat):
        for i, t in enumerate(timers):
            best[i] = min(best[i], t.timeit(number))
    return [b / number for b in best]


def compare(name, ours, peer, namespace, number=200000, repeat=7, peer_name="peer"):
    """Times the statements `ours` and `peer` (evaluated in `namespace`; give both the same
    shape of name look-ups) and prints one line with the ratio ours/peer."""
    eval(ours, namespace)
    eval(peer, namespace)
    t_ours, t_peer = best_times([ours, peer], namespace, number, repeat)
    ratio = t_ours / t_peer if t_peer else float("inf")
    print("%-48s ours %9.1f ns  %s %9.1f ns  ratio %.2f" % (
        name + ":", t_ours * 1e9, peer_name, t_peer * 1e9, ratio), flush=True)
    return ratio


def mapnik_fill_map(path, layer_name, width, height, rgb, background=None, crs="epsg:3857",
                    source_crs=None):
    """A python3-mapnik map in `crs` (EPSG:3857 by default) of one layer of an OGR file, whose
    data is in `source_crs` (the map's by default), filled with the colour `rgb` (no outline):
    the peer of the benchmarks that draw such a layer."""
    import mapnik
    m = mapnik.Map(width, height, crs)
    if background:
        m.background = mapnik.Color(background)
    style = mapnik.Style()
    rule = mapnik.Rule()
    fill = mapnik.PolygonSymbolizer()
    fill.fill = mapnik.Color(*rgb)
    rule.symbols.append(fill)
    style.rules.append(rule)
    m.append_style(layer_name, style)
    layer = mapnik.Layer(layer_name, source_crs or crs)
    layer.datasource = mapnik.Ogr(file=path, layer=layer_name)
    layer.styles.append(layer_name)
    m.layers.append(layer)
    return m


def median_times(stmts, namespace, number=1, repeat=3):
    """Median time of one execution of each statement, in seconds, over `repeat` rounds of
    `number` executions; the statements take turns within each round as in best_times()."""
    timers = [timeit.Timer(s, globals=namespace) for s in stmts]
    runs = [[] for _ in stmts]
    for _ in range(repeat):
        for i, t in enumerate(timers):
            runs[i].append(t.timeit(number) / number)
    return [sorted(r)[len(r) // 2] for r in runs]


def label_by_name(layer, size, unit, **settings):
    """Labels the layer by its "name" field in text of the size (in the VlmUnitTypes unit named),
    other label settings given as keywords."""
    from velm._core import VlmPalLayerSettings, VlmTextFormat, VlmUnitTypes, VlmVectorLayerSimpleLabeling
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    for key, value in settings.items():
        setattr(s, key, value)
    fmt = VlmTextFormat()
    fmt.setSize(size)
    fmt.setSizeUnit(getattr(VlmUnitTypes, unit))
    s.setFormat(fmt)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)


def mercator_map(layers, extent, size):
    """Map settings of the layers on white in EPSG:3857, antialiased."""
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor
    from velm._core import VlmCoordinateReferenceSystem, VlmMapSettings, VlmRectangle
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setFlag(VlmMapSettings.Antialiasing)
    ms.setLayers(layers)
    return ms
