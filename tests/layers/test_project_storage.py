import gc
import os
import weakref

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QBuffer, QByteArray, QDateTime, QIODevice

from velm._core import (VlmApplication, VlmProjectServicesProbe, VlmProjectStorage,
                        VlmProjectStorageRegistry, VlmReadWriteContext)

Metadata = VlmProjectStorage.Metadata


class FolderStorage(VlmProjectStorage):
    """Keeps each project as a file in a folder: "folder:<name>"."""

    def __init__(self, folder, kind='folder'):
        super().__init__()
        self.folder = folder
        self.kind = kind

    def path(self, uri):
        name = uri.split(':', 1)[1]
        if not name or '/' in name or name.startswith('.'):
            raise ValueError('bad project name %r' % name)
        return os.path.join(self.folder, name)

    def type(self):
        return self.kind

    def listProjects(self, uri):
        return sorted(os.listdir(self.folder))

    def readProject(self, uri, device, context):
        try:
            with open(self.path(uri), 'rb') as f:
                data = f.read()
        except OSError as e:
            context.pushMessage(str(e))
            return False
        device.write(data)
        device.seek(0)
        return True

    def writeProject(self, uri, device, context):
        with open(self.path(uri), 'wb') as f:
            f.write(bytes(device.readAll()))
        return True

    def removeProject(self, uri):
        try:
            os.remove(self.path(uri))
        except OSError:
            return False
        return True


class Described(FolderStorage):
    def __init__(self, folder):
        super().__init__(folder)
        self.renamed = []

    def renameProject(self, uri, uriNew):
        self.renamed.append((uri, uriNew))
        return True

    def readProjectStorageMetadata(self, uri):
        m = Metadata()
        m.name = uri.split(':', 1)[1]
        m.lastModified = QDateTime.fromSecsSinceEpoch(int(os.path.getmtime(self.path(uri))))
        return True, m

    def visibleName(self):
        return 'Folder'


@pytest.fixture
def registry():
    """The application's registry, the one the library uses; emptied of what a test added."""
    reg = VlmApplication.projectStorageRegistry()
    before = reg.projectStorages()
    yield reg
    for s in reg.projectStorages():
        if all(s is not b for b in before):
            reg.unregisterProjectStorage(s)


def test_abstract_and_metadata_record():
    with pytest.raises(TypeError):
        VlmProjectStorage()
    s = FolderStorage('/nowhere')
    with pytest.raises(TypeError, match='abstract'):
        VlmProjectStorage.type(s)
    m = Metadata()
    assert m.name == '' and m.lastModified.isNull()
    m.name = 'p'
    m.lastModified.setSecsSinceEpoch(1000)  # refers to the record's own field
    assert m.lastModified.toSecsSinceEpoch() == 1000
    with pytest.raises(TypeError):
        m.name = None
    with pytest.raises(TypeError):
        m.lastModified = None
    assert m.name == 'p' and m.lastModified.toSecsSinceEpoch() == 1000
    copy = Metadata(m)
    copy.name = 'q'
    assert m.name == 'p' and copy.lastModified.toSecsSinceEpoch() == 1000


def test_projects_are_read_and_written_through_the_backend_of_their_prefix(tmp_path, registry):
    storage = FolderStorage(str(tmp_path))
    ref = weakref.ref(storage)
    registry.registerProjectStorage(storage)
    del storage
    gc.collect()
    storage = ref()
    assert storage is not None  # the registry keeps it
    assert registry.projectStorageFromType('folder') is storage
    assert registry.projectStorageFromUri('folder:a') is storage
    assert any(s is storage for s in registry.projectStorages())
    assert registry.projectStorageFromUri('/plain/file.vlm') is None
    assert registry.projectStorageFromUri('folderx:a') is None
    assert registry.projectStorageFromType('missing') is None

    content = b'<velm version="0.1.0"/>\n'
    assert VlmProjectServicesProbe.writeProject(registry, 'folder:one.vlm', QByteArray(content))
    assert (tmp_path / 'one.vlm').read_bytes() == content
    assert bytes(VlmProjectServicesProbe.readProject(registry, 'folder:one.vlm')) == content
    # a failed read is reported by the back-end's result
    assert bytes(VlmProjectServicesProbe.readProject(registry, 'folder:missing.vlm')) == b''
    # a file name that no back-end serves
    assert bytes(VlmProjectServicesProbe.readProject(registry, str(tmp_path / 'one.vlm'))) == b''

    registry.unregisterProjectStorage(storage)
    assert registry.projectStorageFromType('folder') is None
    assert sip.isdeleted(storage)  # destroyed by the registry
    with pytest.raises(RuntimeError):
        VlmProjectStorage.visibleName(storage)


def test_defaults_whether_asked_from_python_or_by_the_library(tmp_path):
    s = FolderStorage(str(tmp_path))
    assert (s.visibleName(), s.showLoadGui(), s.showSaveGui()) == ('', '', '')
    assert s.renameProject('folder:a', 'folder:b') is False
    ok, record = s.readProjectStorageMetadata('x')
    assert ok is False and record.name == '' and record.lastModified.isNull()
    answers = VlmProjectServicesProbe.askStorage(s, 'folder:a')
    assert answers['visibleName'] == answers['showLoadGui'] == answers['showSaveGui'] == ''
    assert answers['renameProject'] is False and answers['readProjectStorageMetadata'] is False
    assert answers['metadataName'] == 'untouched'


def test_reimplemented_members_are_reached_by_the_library(tmp_path):
    (tmp_path / 'p.vlm').write_text('x')
    s = Described(str(tmp_path))
    answers = VlmProjectServicesProbe.askStorage(s, 'folder:p.vlm')
    assert answers['type'] == 'folder' and answers['visibleName'] == 'Folder'
    assert answers['listProjects'] == ['p.vlm']
    assert answers['renameProject'] is True
    assert s.renamed == [('folder:p.vlm', 'folder:p.vlm-renamed')]
    # the record that the reimplementation returned was copied into the library's one
    assert answers['readProjectStorageMetadata'] is True
    assert answers['metadataName'] == 'p.vlm'
    assert answers['lastModified'].toSecsSinceEpoch() == int(os.path.getmtime(tmp_path / 'p.vlm'))
    ok, record = s.readProjectStorageMetadata('folder:p.vlm')
    assert ok is True and record.name == 'p.vlm'


def test_failing_reimplementations_read_as_failures(tmp_path, excepthook):
    class Bad(FolderStorage):
        def readProjectStorageMetadata(self, uri):
            return True  # not a tuple

        def visibleName(self):
            raise RuntimeError('no name')

        def listProjects(self, uri):
            return [1, 2]

    class Half(VlmProjectStorage):
        def type(self):
            return 'half'

    answers = VlmProjectServicesProbe.askStorage(Bad(str(tmp_path)), 'folder:x')
    assert answers['readProjectStorageMetadata'] is False
    assert answers['metadataName'] == 'untouched'
    assert answers['visibleName'] == '' and answers['listProjects'] == []
    assert len(excepthook) == 3
    answers = VlmProjectServicesProbe.askStorage(Half(), 'half:x')
    assert answers['type'] == 'half' and answers['listProjects'] == []


def test_python_device_and_context_are_handed_to_the_backend(tmp_path):
    (tmp_path / 'p').write_bytes(b'data')
    s = FolderStorage(str(tmp_path))
    buffer = QBuffer()
    buffer.open(QIODevice.ReadWrite)
    context = VlmReadWriteContext()
    assert s.readProject('folder:p', buffer, context) is True
    assert bytes(buffer.readAll()) == b'data'
    assert s.readProject('folder:nothing', buffer, context) is False
    assert len(context.takeMessages()) == 1


def test_replacing_and_sharing_backends(tmp_path):
    reg = VlmProjectStorageRegistry()
    first, second = FolderStorage(str(tmp_path)), FolderStorage(str(tmp_path))
    reg.registerProjectStorage(first)
    reg.registerProjectStorage(first)  # again: nothing changes
    assert len(reg.projectStorages()) == 1
    reg.registerProjectStorage(second)  # same type: replaces and destroys the first
    assert reg.projectStorageFromType('folder') is second
    assert sip.isdeleted(first)
    reg.registerProjectStorage(None)
    reg.unregisterProjectStorage(None)
    outsider = FolderStorage(str(tmp_path), 'other')
    reg.unregisterProjectStorage(outsider)  # not registered: left alone
    assert not sip.isdeleted(outsider)

    copy = VlmProjectStorageRegistry(reg)
    assert copy.projectStorageFromType('folder') is second
    other = VlmProjectStorageRegistry()
    other.registerProjectStorage(second)  # held by three registries now
    del reg
    gc.collect()
    copy.unregisterProjectStorage(second)
    assert not sip.isdeleted(second)  # the other registry still holds it
    del other
    gc.collect()
    assert sip.isdeleted(second)
    assert copy.projectStorages() == []
