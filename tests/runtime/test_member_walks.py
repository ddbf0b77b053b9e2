"""Module-wide walks over the bound members: every colour argument takes Qt's global colours
and refuses other integers, every flag-set type combines from its members and is taken where
a member expects it, and the keyword names of the members are the documented ones.

Each walk runs in a child process (member_walk.py) in a directory of its own: a crash is
reported with the call that caused it."""

import json
import os
import subprocess
import sys

import pytest

import hangwatch

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, "member_walk.py")

# Enumerations whose members combine into a plain int: they have no `|` of their own, and
# their flag sets are made from a member (Flags(a) | b).
PLAIN_INT_ENUMS = (
    "VlmFeatureSink.SinkFlag",
    "VlmPointLocator.Type",
    "VlmDiagramLayerSettings.LinePlacementFlag",
    "VlmLayoutRenderContext.Flag",
    "VlmProcessingFeatureSource.Flag",
)


def run_walk(tmp_path, mode, table=None):
    table_path = "-"
    if table is not None:
        table_path = str(tmp_path / "table.txt")
        with open(table_path, "w") as f:
            f.write("\n".join(table) + "\n")
    out = tmp_path / "report.json"
    home = tmp_path / "home"
    home.mkdir()
    # The child runs in its own directory: the module path must not depend on this one.
    path = os.pathsep.join(os.path.abspath(p) for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p)
    env = dict(os.environ, PYTHONPATH=path, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_DATA_HOME=str(home / ".local"), XDG_CACHE_HOME=str(home / ".cache"),
               XDG_RUNTIME_DIR=str(home), QT_QPA_PLATFORM="offscreen")
    proc = hangwatch.run([sys.executable, CHILD, mode, table_path, str(out)], cwd=str(tmp_path),
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cpu=500)
    calls = [l for l in proc.stderr.decode(errors="replace").splitlines() if l.startswith("CALL ")]
    assert proc.returncode == 0, "walk exited with %d after %s\n%s" % (
        proc.returncode, calls[-1] if calls else "no call",
        proc.stderr.decode(errors="replace")[-3000:])
    with open(out) as f:
        return json.load(f)


def test_every_colour_argument_takes_global_colours_and_refuses_other_integers(tmp_path):
    report = run_walk(tmp_path, "colours")
    assert not report["failures"], "\n".join(report["failures"])
    checked = {e.split("(")[0] for e in report["checked"]}
    # The members that refused every global colour, constructors and setters alike.
    named = {
        "VlmSimpleMarkerSymbolLayer.__init__", "VlmSimpleMarkerSymbolLayer.setStrokeColor",
        "VlmSimpleFillSymbolLayer.setStrokeColor", "VlmSimpleFillSymbolLayer.setFillColor",
        "VlmSymbolLayer.setColor", "VlmSymbolLayerUtils.premultiplyColor",
        "VlmSymbolLayerUtils.getSvgParametricPath", "VlmSymbolLayerUtils.ogrFeatureStylePen",
        "VlmSymbolLayerUtils.fillFromSld", "VlmGradientColorRamp.setColor1",
        "VlmRecentColorScheme.addRecentColor", "VlmMapSettings.setBackgroundColor",
        "VlmLayoutUtils.drawText", "VlmLayoutGridSettings.setPen",
        "VlmLayoutItemScaleBar.setFillColor",
    }
    assert named <= checked, sorted(named - checked)


def test_flag_sets_combine_from_members_and_are_taken_by_members(tmp_path):
    report = run_walk(tmp_path, "flags", PLAIN_INT_ENUMS)
    assert not report["failures"], "\n".join(report["failures"])
    types = set(report["types"])
    assert {"VlmFieldProxyModel.Filters", "VlmLayoutItem.Flags", "VlmTask.Flags",
            "VlmFeatureSink.SinkFlags", "VlmPointLocator.Types"} <= types, sorted(types)
    taken = report["taken"]
    # The combined value reached a member that takes the flags.
    for qn in ("VlmFieldProxyModel.Filters", "VlmMapSettings.Flags", "VlmFeatureRequest.Flags",
               "VlmDiagramLayerSettings.LinePlacementFlags"):
        assert taken.get(qn), (qn, sorted(taken))


def test_members_take_their_documented_keywords(tmp_path):
    with open(os.path.join(HERE, "keyword_names.jsonl")) as f:
        table = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    report = run_walk(tmp_path, "keywords", table)
    assert not report["failures"], "\n".join(report["failures"])
    checked = set(report["checked"])
    for qn in ("VlmSimpleFillSymbolLayer.setStrokeColor", "VlmLegendSymbolItem.setSymbol",
               "VlmProcessingParameterMatrix.setHasFixedNumberRows",
               "VlmProcessingParameterDistance.setParentParameterName",
               "VlmProcessingParameterFile.fromScriptCode", "VlmSimpleFillSymbolLayer.setStrokeWidth"):
        assert qn in checked, qn
