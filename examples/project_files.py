"""Project files and their services: paths stored relative to the project file, a property
tree written as XML, a zipped project packed and unpacked, an older project document
upgraded, a project storage back-end written in Python, and a Qt Linguist TS file of the
project's texts.

Run with the build tree on the path: scripts/run examples/project_files.py
"""

import os
import shutil
import tempfile

from PyQt5.QtCore import QByteArray
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmPathResolver, VlmProjectArchive, VlmProjectFileTransform,
                        VlmProjectPropertyKey, VlmProjectServicesProbe, VlmProjectStorage,
                        VlmProjectVersion, VlmTranslationContext, VlmZipUtils)

work = tempfile.mkdtemp(prefix='velm-project-')
project_file = os.path.join(work, 'rivers.vlm')

# Paths: stored relative to the project file, read back as absolute paths.
resolver = VlmPathResolver(project_file)
stored = resolver.writePath(os.path.join(work, 'data', 'rivers.gpkg') + '|layername=rivers')
print('stored path:', stored, '->', resolver.readPath(stored))

# The property tree of the project's entries, written under the project's root element.
doc = QDomDocument('velm')
root = doc.createElement('velm')
root.setAttribute('version', '0.1.0')
doc.appendChild(root)
properties = VlmProjectPropertyKey('properties')
properties.addKey('Paths').setValue('Absolute', False)
properties.addKey('Measure').setValue('Ellipsoid', 'EPSG:7030')
properties.writeXml('properties', root, doc)
with open(project_file, 'w', encoding='utf-8') as f:
    f.write(doc.toString(2))
print('project file:', os.path.getsize(project_file), 'bytes')

# A zipped project: the project file and its auxiliary storage in one ".vlk" file.
aux = os.path.join(work, 'rivers.vlx')
with open(aux, 'wb') as f:
    f.write(b'auxiliary data')
zipped = os.path.join(work, 'rivers.vlk')
print('zipped:', VlmZipUtils.zip(zipped, [project_file, aux]), VlmZipUtils.isZipFile(zipped))
archive = VlmProjectArchive()
archive.unzip(zipped)
print('unpacked project file:', os.path.basename(archive.projectFile()),
      'auxiliary storage:', os.path.basename(archive.auxiliaryStorageFile()))

# An older project document upgraded to the current form.
old = QDomDocument()
old.setContent('<velm version="0.0.1"><title>Rivers</title><maplayer><id>r</id></maplayer></velm>')
transform = VlmProjectFileTransform(old, VlmProjectVersion('0.0.1'))
print('upgraded:', transform.updateRevision(VlmProjectVersion(0, 1, 0)))
print(old.toString().strip())
print('0.0.1 < 0.1.0:', VlmProjectVersion('0.0.1') < VlmProjectVersion(0, 1, 0))


# A storage back-end: projects named "memo:<name>" live in a Python dict.
class MemoryStorage(VlmProjectStorage):
    def __init__(self):
        super().__init__()
        self.projects = {}

    def type(self):
        return 'memo'

    def listProjects(self, uri):
        return sorted(self.projects)

    def readProject(self, uri, device, context):
        if uri not in self.projects:
            context.pushMessage('no project ' + uri)
            return False
        device.write(self.projects[uri])
        device.seek(0)
        return True

    def writeProject(self, uri, device, context):
        self.projects[uri] = bytes(device.readAll())
        return True

    def removeProject(self, uri):
        return self.projects.pop(uri, None) is not None


registry = VlmApplication.projectStorageRegistry()
storage = MemoryStorage()
registry.registerProjectStorage(storage)
print('back-end of memo:rivers:', registry.projectStorageFromUri('memo:rivers').type())
VlmProjectServicesProbe.writeProject(registry, 'memo:rivers', QByteArray(doc.toByteArray()))
print('stored projects:', storage.listProjects(''),
      len(VlmProjectServicesProbe.readProject(registry, 'memo:rivers')), 'bytes read back')
registry.unregisterProjectStorage(storage)

# The project's texts to translate, as a TS file for Qt Linguist.
translation = VlmTranslationContext()
translation.setFileName(os.path.join(work, 'rivers_de.ts'))
translation.registerTranslation('project:layers:r', 'Rivers')
translation.writeTsFile('de')
print('TS file:', os.path.basename(translation.fileName()), os.path.getsize(translation.fileName()), 'bytes')

shutil.rmtree(work, ignore_errors=True)
