"""Exports over existing files keep what the files had: their mode, group and (as root) owner,
for every exporter (vector writer, layout PDF/SVG/PNG, DXF, raster writer); a target reached
through a symbolic link is written where the link leads and the link stays; and a shapefile is
exported over an existing one on an exFAT stick, which has no hard links. Each export runs in a
child (the exporters of the fault tests), and every file is read back with an independent
reader."""

import json
import os
import sys

import pytest

import fsmounts
from test_export_faults import EXPORTS
import hangwatch

KINDS = ['geojson', 'gpkg', 'shp', 'pdf', 'svg', 'png', 'dxf', 'tif']

CHILD = EXPORTS + r'''
import json
import sys

scenario, root, mode, uid, gid = sys.argv[1], sys.argv[2], int(sys.argv[3], 8), int(sys.argv[4]), int(sys.argv[5])
kinds = sys.argv[6].split(',')


def files(folder):
    return sorted(os.listdir(folder))


def attributes(folder):
    out = {}
    for name in files(folder):
        st = os.lstat(os.path.join(folder, name))
        out[name] = [st.st_mode & 0o7777, st.st_uid, st.st_gid, os.path.islink(os.path.join(folder, name))]
    return out


result = {}
for kind in kinds:
    name, export, check = EXPORTS[kind]
    real = os.path.join(root, kind)
    os.makedirs(real)
    ok, msg = export(real, old=True)
    assert ok, msg
    target = real
    if scenario == 'private':
        for entry in files(real):
            os.chmod(os.path.join(real, entry), mode)
            if uid >= 0:
                os.chown(os.path.join(real, entry), uid, gid)
    elif scenario == 'links':
        target = os.path.join(root, kind + '-links')
        os.makedirs(target)
        for entry in files(real):
            os.symlink(os.path.join(real, entry), os.path.join(target, entry))
    before = {'real': attributes(real), 'target': attributes(target)}
    ok, msg = export(target)
    result[kind] = {'ok': ok, 'message': msg, 'problem': check(real) if ok else None,
                    'before': before, 'after': {'real': attributes(real), 'target': attributes(target)}}
print(json.dumps(result))
'''


def run(tmp_path, scenario, root, mode=0o644, owner=(-1, -1), kinds=KINDS):
    source = tmp_path / 'source'
    source.mkdir(exist_ok=True)
    env = dict(os.environ, VELM_FAULT_SOURCE=str(source))
    p = hangwatch.run([sys.executable, '-c', CHILD, scenario, root, '%o' % mode, str(owner[0]), str(owner[1]),
                        ','.join(kinds)], capture_output=True, text=True, env=env, cpu=300)
    assert p.returncode == 0, p.stderr[-3000:]
    return json.loads(p.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize('mode', [0o600, 0o640])
def test_every_export_over_a_file_keeps_its_mode_group_and_owner(tmp_path, mode):
    # as root: another owner and group (nobody's); else the user's own, the mode alone
    owner = (65534, 65534) if os.geteuid() == 0 else (-1, -1)
    st = os.stat(str(tmp_path))
    want = [mode, owner[0] if owner[0] >= 0 else st.st_uid, owner[1] if owner[1] >= 0 else os.getegid(), False]
    out = run(tmp_path, 'private', str(tmp_path / 'out'), mode, owner)
    for kind in KINDS:
        r = out[kind]
        assert r['ok'] and r['problem'] is None, (kind, r)
        # every file now there (a new side file too) has the mode, group and owner of the files replaced
        assert r['after']['real'], kind
        for name, attrs in r['after']['real'].items():
            assert attrs == want, (kind, name, oct(attrs[0]), attrs[1:], r['before']['real'])


def test_an_export_through_links_writes_where_they_lead_and_keeps_the_links(tmp_path):
    out = run(tmp_path, 'links', str(tmp_path / 'out'))
    for kind in KINDS:
        r = out[kind]
        assert r['ok'] and r['problem'] is None, (kind, r)
        # the links are links still, to the same files, and nothing was added beside them
        assert r['after']['target'] == r['before']['target'], kind
        assert all(a[3] for a in r['after']['target'].values()), kind
        assert sorted(r['after']['real']) == sorted(r['before']['real']), kind
        assert not any(a[3] for a in r['after']['real'].values()), kind


def test_a_shapefile_export_over_an_existing_one_on_an_exfat_stick(tmp_path):
    with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
        assert not fsmounts.hard_links_work(stick)
        out = run(tmp_path, 'plain', stick, kinds=['shp', 'geojson', 'png'])
        for kind, r in out.items():
            assert r['ok'] and r['problem'] is None, (kind, r)
            # no staging folder or kept original left beside the export
            assert sorted(r['after']['real']) == sorted(r['before']['real']), (kind, r)
