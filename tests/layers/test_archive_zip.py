import os
import stat
import struct
import zipfile
import zlib

import pytest

from velm._core import (VlmArchive, VlmProjectArchive, VlmProjectServicesProbe,
                        VlmZipUtils)


@pytest.fixture
def zip_errors(message_log):
    """The messages that the zip functions log."""
    return message_log('Zip')


@pytest.fixture
def project_files(tmp_path):
    src = tmp_path / 'src'
    src.mkdir()
    (src / 'my project.vlm').write_text('<velm version="0.1.0"/>', encoding='utf-8')
    (src / 'my project.vlx').write_bytes(b'SQLite format 3\x00' + bytes(range(256)) * 64)
    return [str(src / 'my project.vlm'), str(src / 'my project.vlx')]


def test_zip_and_unzip_real_files(tmp_path, project_files):
    target = str(tmp_path / 'p.vlk')
    assert VlmZipUtils.zip(target, project_files)
    with zipfile.ZipFile(target) as z:  # an independent reader
        assert sorted(z.namelist()) == ['my project.vlm', 'my project.vlx']
        assert z.read('my project.vlx') == open(project_files[1], 'rb').read()
        assert z.testzip() is None
    out = tmp_path / 'out'
    out.mkdir()
    ok, files = VlmZipUtils.unzip(target, str(out))
    assert ok and sorted(files) == sorted(str(out / os.path.basename(f)) for f in project_files)
    for f in project_files:
        assert (out / os.path.basename(f)).read_bytes() == open(f, 'rb').read()


def test_zip_failures(tmp_path, project_files, zip_errors):
    existing = tmp_path / 'exists.vlk'
    existing.write_bytes(b'keep')
    assert VlmZipUtils.zip(str(existing), project_files) is False
    assert existing.read_bytes() == b'keep'
    assert VlmZipUtils.zip('', project_files) is False
    assert VlmZipUtils.zip(str(tmp_path / 'n.vlk'), project_files + [str(tmp_path / 'none')]) is False
    assert not (tmp_path / 'n.vlk').exists()
    assert len(zip_errors) == 3
    with pytest.raises(TypeError):
        VlmZipUtils.zip(str(tmp_path / 'x.vlk'), 'not a list')
    with pytest.raises(TypeError):
        VlmZipUtils()


def test_is_zip_file():
    assert VlmZipUtils.isZipFile('/a/b.vlk') and VlmZipUtils.isZipFile(filename='B.VLK')
    assert not VlmZipUtils.isZipFile('/a/b.vlm') and not VlmZipUtils.isZipFile('vlk')


def test_unzip_failures(tmp_path, zip_errors):
    ok, files = VlmZipUtils.unzip(str(tmp_path / 'missing.vlk'), str(tmp_path))
    assert ok is False and files == []
    good = tmp_path / 'good.vlk'
    with zipfile.ZipFile(good, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('a.vlm', 'x' * 100000)
    assert VlmZipUtils.unzip(str(good), str(tmp_path / 'no such dir'))[0] is False
    readonly = tmp_path / 'ro'
    readonly.mkdir()
    readonly.chmod(stat.S_IRUSR | stat.S_IXUSR)
    try:
        if not os.access(readonly, os.W_OK):  # root writes anywhere
            assert VlmZipUtils.unzip(str(good), str(readonly))[0] is False
    finally:
        readonly.chmod(stat.S_IRWXU)
    assert zip_errors


@pytest.mark.parametrize('damage', ['truncated', 'garbage', 'corrupt data', 'empty'])
def test_damaged_zips_fail_cleanly(tmp_path, zip_errors, damage):
    path = tmp_path / 'bad.vlk'
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('p.vlm', os.urandom(1000) * 50)
    data = bytearray(path.read_bytes())
    if damage == 'truncated':
        data = data[:len(data) // 2]
    elif damage == 'garbage':
        data = bytearray(os.urandom(len(data)))
    elif damage == 'corrupt data':
        start = 30 + len('p.vlm')  # the compressed bytes of the only entry
        for i in range(start + 10, start + 400):
            data[i] ^= 0x5A
    else:
        data = bytearray()
    path.write_bytes(bytes(data))
    out = tmp_path / 'out'
    out.mkdir()
    ok, files = VlmZipUtils.unzip(str(path), str(out))
    assert ok is False and files == []
    assert zip_errors
    archive = VlmProjectArchive()
    assert archive.unzip(str(path)) is False and archive.projectFile() == ''


def make_zip(path, entries):
    with zipfile.ZipFile(path, 'w') as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)


@pytest.mark.parametrize('entry', [
    ('../x', b'escaped', None),
    ('sub/../../x', b'escaped', None),
    ('/tmp/velm-absolute-entry-x', b'escaped', None),
    ('link', b'../../x', stat.S_IFLNK | 0o777),
    ('abslink', b'/etc/passwd', stat.S_IFLNK | 0o777),
])
def test_entries_never_write_outside_the_folder(tmp_path, zip_errors, entry):
    path = tmp_path / 'evil.vlk'
    make_zip(path, [('fine.vlm', b'ok', None), entry])
    out = tmp_path / 'a' / 'b'
    out.mkdir(parents=True)
    before = sorted(p for p in tmp_path.rglob('*'))
    ok, files = VlmZipUtils.unzip(str(path), str(out))
    assert ok is False and files == []
    assert sorted(p for p in tmp_path.rglob('*')) == before  # nothing written, inside or out
    assert not os.path.lexists('/tmp/velm-absolute-entry-x')
    assert zip_errors


@pytest.mark.parametrize('name', ['sub/x.vlm', 'file.vlm', 'sub/newdir/deeper/x.vlm', 'sub/newdir/'])
def test_an_existing_link_in_the_folder_is_not_followed(tmp_path, zip_errors, name):
    outside = tmp_path / 'outside'
    outside.mkdir()
    out = tmp_path / 'out'
    out.mkdir()
    os.symlink(str(outside), str(out / 'sub'))
    os.symlink(str(outside / 'target'), str(out / 'file.vlm'))
    path = tmp_path / 'z.vlk'
    # the entries before the one that is refused are not written either
    make_zip(path, [('first.vlm', b'first', None), ('d/second.txt', b'x', None), (name, b'data', None)])
    ok, files = VlmZipUtils.unzip(str(path), str(out))
    assert ok is False and files == []
    assert list(outside.iterdir()) == []
    assert sorted(os.listdir(out)) == ['file.vlm', 'sub']
    assert zip_errors


def test_a_failed_unzip_removes_what_it_wrote_and_keeps_what_was_there(tmp_path, zip_errors):
    out = tmp_path / 'out'
    (out / 'd').mkdir(parents=True)
    (out / 'keep.txt').write_bytes(b'mine')
    (out / 'a.vlm').write_bytes(b'old')
    path = tmp_path / 'bad.vlk'
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('a.vlm', b'new')
        z.writestr('d/new/n.txt', b'n')
        z.writestr('e/f/g.txt', b'g')
        z.writestr('z.vlx', os.urandom(1000) * 50)
    data = bytearray(path.read_bytes())
    with zipfile.ZipFile(path) as z:
        info = z.getinfo('z.vlx')
    start = info.header_offset + 30 + len('z.vlx')  # the last entry's compressed bytes
    for i in range(start + 10, start + 400):
        data[i] ^= 0x5A
    path.write_bytes(bytes(data))
    ok, files = VlmZipUtils.unzip(str(path), str(out))
    assert ok is False and files == []
    assert sorted(str(p.relative_to(out)) for p in out.rglob('*')) == ['a.vlm', 'd', 'keep.txt']
    assert (out / 'a.vlm').read_bytes() == b'old' and (out / 'keep.txt').read_bytes() == b'mine'
    assert zip_errors


def test_an_entry_that_is_a_file_and_a_folder_is_refused(tmp_path, zip_errors):
    path = tmp_path / 'clash.vlk'
    make_zip(path, [('a', b'file', None), ('a/b.txt', b'below', None)])
    out = tmp_path / 'out'
    out.mkdir()
    assert VlmZipUtils.unzip(str(path), str(out)) == (False, [])
    assert list(out.iterdir()) == []


ZEROS = bytes(1 << 20)


def deflated_zeros(mebibytes):
    """A raw deflate stream of so many MiB of zeros and its CRC, made without compressing
    them all: after a full flush the compressor starts afresh, so every MiB gives the same
    bytes."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = compressor.compress(ZEROS) + compressor.flush(zlib.Z_FULL_FLUSH)
    crc = 0
    for _ in range(mebibytes):
        crc = zlib.crc32(ZEROS, crc)
    return block * mebibytes + compressor.flush(), crc


def write_raw_zip(path, entries):
    """Writes a zip file from (name, deflated data, crc, declared size) entries, the sizes
    being written as given, true or not."""
    out = bytearray()
    central = bytearray()
    for name, data, crc, size in entries:
        encoded = name.encode()
        offset = len(out)
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(data), size,
                           len(encoded), 0) + encoded + data
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc,
                               len(data), size, len(encoded), 0, 0, 0, 0, 0, offset) + encoded
    out += central + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries),
                                 len(central), len(out), 0)
    path.write_bytes(bytes(out))


def test_raw_zip_helper_is_a_valid_zip(tmp_path):
    data, crc = deflated_zeros(3)
    write_raw_zip(tmp_path / 'z.zip', [('z.bin', data, crc, 3 << 20)])
    with zipfile.ZipFile(tmp_path / 'z.zip') as z:  # an independent reader
        assert z.read('z.bin') == bytes(3 << 20)


@pytest.fixture(scope='module')
def gibibyte_of_zeros():
    return deflated_zeros(1025)  # just over 1 GiB


@pytest.mark.parametrize('case', ['too many entries', 'one large entry', 'entries that add up'])
def test_archives_beyond_the_limits_are_refused_before_writing(tmp_path, zip_errors, gibibyte_of_zeros, case):
    path = tmp_path / 'big.vlk'
    if case == 'too many entries':
        with zipfile.ZipFile(path, 'w') as z:
            for i in range(10001):
                z.writestr('e%05d' % i, b'')
    else:
        fine = zlib.compressobj(9, zlib.DEFLATED, -15)
        fine = (fine.compress(b'fine') + fine.flush(), zlib.crc32(b'fine'))
        entries = [('fine.vlm', fine[0], fine[1], 4)]
        if case == 'one large entry':
            data, crc = gibibyte_of_zeros
            entries.append(('big.vlx', data, crc, 1025 << 20))
        else:
            data, crc = deflated_zeros(600)
            entries += [('a.vlx', data, crc, 600 << 20), ('b.vlx', data, crc, 600 << 20)]
        write_raw_zip(path, entries)
    out = tmp_path / 'out'
    out.mkdir()
    assert VlmZipUtils.unzip(str(path), str(out)) == (False, [])
    assert list(out.iterdir()) == []
    assert zip_errors
    archive = VlmProjectArchive()
    assert archive.unzip(str(path)) is False and archive.files() == []
    assert os.listdir(archive.dir()) == []


def test_archives_at_the_limits_unpack(tmp_path):
    path = tmp_path / 'many.vlk'
    with zipfile.ZipFile(path, 'w') as z:
        for i in range(10000):
            z.writestr('d%d/e%05d' % (i % 10, i), b'%d' % i)
    out = tmp_path / 'out'
    out.mkdir()
    ok, files = VlmZipUtils.unzip(str(path), str(out))
    assert ok and len(files) == 10000
    assert (out / 'd7' / 'e09997').read_bytes() == b'9997'


def test_an_entry_larger_than_it_declares_is_not_written(tmp_path, zip_errors):
    fine = zlib.compressobj(9, zlib.DEFLATED, -15)
    fine = (fine.compress(b'fine') + fine.flush(), zlib.crc32(b'fine'))
    data, crc = deflated_zeros(64)
    path = tmp_path / 'liar.vlk'
    write_raw_zip(path, [('fine.vlm', fine[0], fine[1], 4), ('small.vlx', data, crc, 1000)])
    out = tmp_path / 'out'
    out.mkdir()
    assert VlmZipUtils.unzip(str(path), str(out)) == (False, [])
    assert list(out.iterdir()) == []
    assert zip_errors


def test_folders_in_zips(tmp_path):
    path = tmp_path / 'dirs.vlk'
    longest = 'n' * 255  # the longest name a folder holds
    make_zip(path, [('d/', b'', None), ('d/e/f.txt', b'deep', None), ('./g.txt', b'g', None),
                    ('d/' + longest, b'long', None)])
    out = tmp_path / 'out'
    out.mkdir()
    ok, files = VlmZipUtils.unzip(str(path), str(out))
    assert ok and sorted(files) == [str(out / 'd' / 'e' / 'f.txt'), str(out / 'd' / longest), str(out / 'g.txt')]
    assert (out / 'd' / 'e' / 'f.txt').read_bytes() == b'deep' and (out / 'd' / longest).read_bytes() == b'long'
    assert sorted(os.listdir(out / 'd')) == ['e', longest]  # no temporary file is left


def test_archive_round_trip(tmp_path, project_files):
    archive = VlmArchive()
    folder = archive.dir()
    assert os.path.isdir(folder) and archive.files() == []
    for f in project_files:
        archive.addFile(f)
    target = str(tmp_path / 'a.vlk')
    (tmp_path / 'a.vlk').write_bytes(b'old content')  # zip() replaces the file
    assert archive.zip(target)
    assert zipfile.ZipFile(target).testzip() is None

    project = VlmProjectArchive()
    assert project.unzip(zipFilename=target)
    assert os.path.basename(project.projectFile()) == 'my project.vlm'
    assert os.path.basename(project.auxiliaryStorageFile()) == 'my project.vlx'
    assert project.projectFile().startswith(project.dir())
    copy = VlmProjectArchive(project)
    assert copy.dir() != project.dir()
    assert open(copy.projectFile()).read() == '<velm version="0.1.0"/>'
    unpacked = project.dir()
    del project
    assert not os.path.exists(unpacked)  # the temporary folder goes with the archive
    assert os.path.isfile(copy.projectFile())  # the copy has its own files
    assert copy.clearProjectFile() and copy.projectFile() == ''
    assert os.path.basename(copy.auxiliaryStorageFile()) == 'my project.vlx'

    kept = VlmArchive(other=archive)  # files outside the temporary folder are shared by name
    assert kept.files() == archive.files() and kept.dir() != archive.dir()
    old = archive.dir()
    archive.clear()
    assert archive.files() == [] and archive.dir() != old and not os.path.exists(old)


def test_remove_file_only_removes_members(tmp_path):
    outsider = tmp_path / 'not a member'
    outsider.write_text('keep')
    archive = VlmArchive()
    member = tmp_path / 'member'
    member.write_text('x')
    archive.addFile(str(member))
    assert archive.removeFile(str(outsider)) is False and outsider.exists()
    assert archive.removeFile(str(member)) is True and not member.exists()
    assert archive.files() == []


def test_zip_without_a_project_file_is_no_project(tmp_path):
    path = tmp_path / 'plain.vlk'
    make_zip(path, [('readme.txt', b'x', None)])
    assert VlmArchive().unzip(str(path)) is True
    project = VlmProjectArchive()
    assert project.unzip(str(path)) is False and project.projectFile() == ''
    assert len(project.files()) == 1


def test_python_unzip_is_called_by_the_library(tmp_path, project_files, excepthook):
    target = str(tmp_path / 'p.vlk')
    assert VlmZipUtils.zip(target, project_files)

    class Counting(VlmProjectArchive):
        calls = []

        def unzip(self, zipFilename):
            self.calls.append(zipFilename)
            return super().unzip(zipFilename)

    archive = Counting()
    assert VlmProjectServicesProbe.unzip(archive, target) is True
    assert Counting.calls == [target] and archive.projectFile()
    # called on the Python object the wrapper runs the library's own unzip
    assert VlmProjectArchive.unzip(archive, target) and Counting.calls == [target]

    class Wrong(VlmArchive):
        def unzip(self, zipFilename):
            return 'yes'

    assert VlmProjectServicesProbe.unzip(Wrong(), target) is False
    assert excepthook
