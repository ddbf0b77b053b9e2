"""Every example runs to its end against the build (in a configuration location of its own);
the quickstart's world map and its PDF layout are read back (Pillow, poppler's tools)."""

import collections
import glob
import os
import shutil
import subprocess
import sys

import pytest
from PIL import Image

import hangwatch

EXAMPLES = sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "..", "examples", "*.py")))


def run(script, tmp_path, *args):
    (tmp_path / "tmp").mkdir(exist_ok=True)
    env = dict(os.environ, HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
               XDG_DATA_HOME=str(tmp_path / "data"), XDG_CACHE_HOME=str(tmp_path / "cache"),
               TMPDIR=str(tmp_path / "tmp"))
    # as the README's command runs them where the session names no runtime folder (a container,
    # a CI job): Qt's warning about it is not printed
    env.pop("XDG_RUNTIME_DIR", None)
    r = hangwatch.run([sys.executable, script, *args], env=env, cwd=str(tmp_path), capture_output=True,
                      text=True, cpu=120)
    assert r.returncode == 0, r.stderr
    assert "XDG_RUNTIME_DIR" not in r.stderr, r.stderr
    assert r.stdout.strip()
    return r.stdout


@pytest.mark.parametrize("script", EXAMPLES, ids=os.path.basename)
def test_example_runs(script, tmp_path):
    run(script, tmp_path)
    # what an example writes goes into a folder of its own: nothing lands in the current
    # folder (here the home folder, beside the configuration folders) nor loose in the
    # system's temporary folder
    assert sorted(os.listdir(tmp_path)) == sorted(n for n in ("cache", "config", "data", "tmp") if (tmp_path / n).exists())
    assert [n for n in os.listdir(tmp_path / "tmp") if not (tmp_path / "tmp" / n).is_dir()] == []


SEA = (214, 232, 246)
OTHER_COUNTRIES = (200, 200, 190)
# ColorBrewer's "Paired" scheme of twelve colours: the largest countries' categories
PAIRED = ["a6cee3", "1f78b4", "b2df8a", "33a02c", "fb9a99", "e31a1c",
          "fdbf6f", "ff7f00", "cab2d6", "6a3d9a", "ffff99", "b15928"]


def near(colour, reference, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, reference))


def test_quickstart_draws_the_world_map_and_its_layout(tmp_path):
    out = tmp_path / "out"
    stdout = run(os.path.join(os.path.dirname(EXAMPLES[0]), "quickstart.py"), tmp_path, str(out))
    printed = dict(line.split(": ", 1) for line in stdout.splitlines() if line.startswith("map "))
    assert printed == {"map image": str(out / "world.png"), "map layout": str(out / "world.pdf")}
    assert "ms  in all" in stdout

    image = Image.open(out / "world.png").convert("RGB")
    assert image.size == (1600, 800)
    counts = collections.Counter(image.getdata())
    total = image.size[0] * image.size[1]
    # sea around the land, most of the land the colour of the countries without a category,
    # each category's colour where its country is, dark label text over the map
    assert 0.55 < counts[SEA] / total < 0.85
    assert counts.most_common(2)[1][0] == OTHER_COUNTRIES
    for hex_colour in PAIRED:
        colour = tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4))
        assert counts[colour] > 300, hex_colour
    assert sum(n for c, n in counts.items() if max(c) < 80) > 300

    pdfinfo, pdftoppm = shutil.which("pdfinfo"), shutil.which("pdftoppm")
    assert pdfinfo and pdftoppm, "poppler-utils is needed: scripts/deps installs it"
    info = subprocess.run([pdfinfo, str(out / "world.pdf")], capture_output=True, text=True, check=True).stdout
    assert "Pages:           1" in info
    assert "A4" in info
    subprocess.run([pdftoppm, "-r", "60", "-png", "-singlefile", str(out / "world.pdf"), str(tmp_path / "page")],
                   check=True, capture_output=True)
    page = Image.open(tmp_path / "page.png").convert("RGB")
    assert page.size[0] > page.size[1]                      # landscape
    pixels = list(page.getdata())
    # the map fills most of the page, with the legend's and the scale bar's marks below it
    assert sum(near(p, SEA) for p in pixels) / len(pixels) > 0.3
    # the countries without a category and the largest country's category
    for colour, share in ((OTHER_COUNTRIES, 0.015), ((166, 206, 227), 0.004)):
        assert sum(near(p, colour) for p in pixels) / len(pixels) > share, colour
    lower = pixels[len(pixels) * 3 // 4:]
    assert sum(max(p) < 80 for p in lower) > 100


def test_raster_example_writes_a_layer_from_the_system_set_on_it(tmp_path):
    from pyproj import Transformer
    stdout = run(os.path.join(os.path.dirname(EXAMPLES[0]), "raster.py"), tmp_path)
    assert stdout.count("written: True") == 2
    line = next(l for l in stdout.splitlines() if l.startswith("set system written at: "))
    east, north = (float(v.split()[0]) for v in line.split(": ", 1)[1].split(", "))
    # the grid's corner (500000, 4650000) in UTM zone 33N, the system the user set on the layer
    lon, lat = Transformer.from_crs("EPSG:32633", "EPSG:4326", always_xy=True).transform(500000, 4650000)
    assert abs(east - lon) < 0.01 and abs(north - lat) < 0.01
    # the cells are there (from the provider's own system, which the file lacks, none would be)
    cells = int(next(l for l in stdout.splitlines() if l.startswith("set system data cells: ")).split(": ")[1])
    assert cells > 232 * 87 * 0.8


TOWN_DOT = (200, 30, 30)


def town_dots(path):
    """The pixels of the towns' dots in their own colour (their blended edges left out), dot by dot."""
    image = Image.open(path).convert("RGB")
    width, height = image.size
    px = image.load()
    left = {(x, y) for y in range(height) for x in range(width)
            if abs(px[x, y][0] - TOWN_DOT[0]) <= 40 and px[x, y][1] <= 70 and px[x, y][2] <= 70}
    dots = []
    while left:
        todo = [left.pop()]
        dot = set(todo)
        while todo:
            x, y = todo.pop()
            for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if q in left:
                    left.remove(q)
                    dot.add(q)
                    todo.append(q)
        dots.append(dot)
    return dots


def test_labeling_example_draws_its_town_dots_whole(tmp_path, monkeypatch):
    """The labeling example's map is drawn again without its labels: the towns' labels, their
    halos included, leave the dots as they are without them. (The halo of a label set at the
    corner of its point reaches the point: the 2 mm dots are wider than the halo, and keep all
    but a sliver on that corner.)"""
    import tempfile
    import types
    # the example loaded as a module of its own, without running its main()
    path = os.path.join(os.path.dirname(EXAMPLES[0]), "labeling.py")
    example = types.ModuleType("labeling_example")
    example.__file__ = path
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), example.__dict__)
    maps = []
    render = example.render

    def render_twice(layers, path):
        results = render(layers, path)
        enabled = [layer.labelsEnabled() for layer in layers]
        for layer in layers:
            layer.setLabelsEnabled(False)
        render(layers, path + ".bare.png")
        for layer, on in zip(layers, enabled):
            layer.setLabelsEnabled(on)
        maps.append(path)
        return results
    monkeypatch.setattr(example, "render", render_twice)
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    example.main()
    assert [os.path.basename(p) for p in maps] == ["labels.png", "big_towns.png"]
    # the map of every town with its label (the other labels only the big towns)
    bare = town_dots(maps[0] + ".bare.png")
    assert len(bare) == 25
    labelled = set().union(*town_dots(maps[0]))
    kept = sorted(len(dot & labelled) / len(dot) for dot in bare)
    assert kept[0] >= 0.7
    assert sum(len(dot & labelled) for dot in bare) >= 0.93 * sum(len(dot) for dot in bare)
