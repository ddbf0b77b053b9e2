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


def acl(path):
    try:
        return os.getxattr(path, ACL).hex()
    except OSError:
        return None


def attributes(folder):
    out = {}
    for name in files(folder):
        st = os.lstat(os.path.join(folder, name))
        out[name] = [st.st_mode & 0o7777, st.st_uid, st.st_gid, os.path.islink(os.path.join(folder, name))]
        if scenario == 'acl':
            out[name].append(acl(os.path.join(folder, name)))
    return out


ACL = 'system.posix_acl_access'


result = {}
for kind in kinds:
    name, export, check = EXPORTS[kind]
    real = os.path.join(root, kind)
    os.makedirs(real)
    if scenario != 'dangling':
        ok, msg = export(real, old=True)
        assert ok, msg
    target = real
    if scenario == 'private':
        for entry in files(real):
            os.chmod(os.path.join(real, entry), mode)
            if uid >= 0:
                os.chown(os.path.join(real, entry), uid, gid)
    elif scenario == 'acl':
        for entry in files(real):
            os.chmod(os.path.join(real, entry), 0o640)
            os.setxattr(os.path.join(real, entry), ACL, bytes.fromhex(sys.argv[7]))
    elif scenario in ('links', 'links but cpg'):
        target = os.path.join(root, kind + '-links')
        os.makedirs(target)
        for entry in files(real):
            if scenario == 'links but cpg' and entry.endswith('.cpg'):
                # a set from before code pages were written: its new .cpg goes beside the others
                os.unlink(os.path.join(real, entry))
                continue
            os.symlink(os.path.join(real, entry), os.path.join(target, entry))
    elif scenario == 'dangling':
        # a link made for a file not written yet
        target = os.path.join(root, kind + '-links')
        os.makedirs(target)
        os.symlink(os.path.join(real, name), os.path.join(target, name))
    before = {'real': attributes(real), 'target': attributes(target)}
    ok, msg = export(target)
    result[kind] = {'ok': ok, 'message': msg, 'problem': check(real) if ok else None,
                    'before': before, 'after': {'real': attributes(real), 'target': attributes(target)}}
print(json.dumps(result))
'''


def run(tmp_path, scenario, root, mode=0o644, owner=(-1, -1), kinds=KINDS, acl=b''):
    source = tmp_path / 'source'
    source.mkdir(exist_ok=True)
    env = dict(os.environ, VELM_FAULT_SOURCE=str(source))
    p = hangwatch.run([sys.executable, '-c', CHILD, scenario, root, '%o' % mode, str(owner[0]), str(owner[1]),
                       ','.join(kinds), acl.hex()], capture_output=True, text=True, env=env, cpu=300)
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


def test_every_export_over_a_file_keeps_its_access_control_list(tmp_path):
    probe = tmp_path / 'probe'
    probe.write_bytes(b'')
    wanted = fsmounts.access_acl(0o640, 65534)
    try:
        os.setxattr(str(probe), 'system.posix_acl_access', wanted)
    except OSError as e:
        pytest.skip('no ACLs here: %s' % e)
    out = run(tmp_path, 'acl', str(tmp_path / 'out'), acl=wanted)
    for kind in KINDS:
        r = out[kind]
        assert r['ok'] and r['problem'] is None, (kind, r)
        assert sorted(r['after']['real']) == sorted(r['before']['real']), kind
        # every file replaced has the named user's entry still, and the mode that goes with it
        for name, attrs in r['after']['real'].items():
            assert attrs[0] == 0o640 and attrs[4] == wanted.hex(), (kind, name, r['before']['real'][name], attrs)


# (a shapefile onto a link of its .shp alone: test_export_links.py, the link is replaced there)
@pytest.mark.parametrize('kind', ['geojson', 'gpkg'])
def test_an_export_onto_a_link_to_no_file_yet_creates_the_file_where_it_leads(tmp_path, kind):
    out = run(tmp_path, 'dangling', str(tmp_path / 'out'), kinds=[kind])[kind]
    assert out['ok'] and out['problem'] is None, out
    # the link stays a link, and the data set is where it leads (with its side files)
    assert out['after']['target'] == out['before']['target'] and all(a[3] for a in out['after']['target'].values())
    assert out['after']['real'] and not any(a[3] for a in out['after']['real'].values()), out


def test_a_shapefile_export_through_links_puts_a_new_side_file_beside_the_linked_files(tmp_path):
    out = run(tmp_path, 'links but cpg', str(tmp_path / 'out'), kinds=['shp'])['shp']
    assert out['ok'] and out['problem'] is None, out
    assert 'cells.cpg' not in out['before']['real'] and 'cells.cpg' not in out['before']['target']
    # the links are as they were, and the new .cpg is beside the files they lead to
    assert out['after']['target'] == out['before']['target'], out
    assert sorted(out['after']['real']) == sorted(list(out['before']['real']) + ['cells.cpg']), out
    with open(os.path.join(str(tmp_path / 'out'), 'shp', 'cells.cpg')) as f:
        assert f.read().strip().upper() in ('UTF-8', 'UTF8')
