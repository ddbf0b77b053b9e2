import shutil
import subprocess

import pytest
from PyQt5.QtCore import QTranslator
from PyQt5.QtXml import QDomDocument

from velm._core import VlmProject, VlmTranslationContext


def test_fresh_context_and_copy():
    ctx = VlmTranslationContext()
    assert ctx.fileName() == '' and ctx.project() is None
    project = VlmProject()
    ctx.setProject(project)
    ctx.setFileName(fileName='/tmp/x.ts')
    copy = VlmTranslationContext(ctx)
    assert copy.fileName() == '/tmp/x.ts' and copy.project() is project
    ctx.setProject(None)
    assert ctx.project() is None and copy.project() is project
    del project  # the context does not keep it alive, and knows when it is gone
    assert copy.project() is None


def filled(path):
    ctx = VlmTranslationContext()
    ctx.setFileName(str(path))
    ctx.registerTranslation('project:layers:roads', 'Roads')
    ctx.registerTranslation(context='project:layers:roads', source='Width & <kind>')
    ctx.registerTranslation('project:layers:rivers', 'Rivers ü')
    ctx.registerTranslation('project:layers:roads', 'Roads')  # once is enough
    return ctx


def test_ts_file_is_qt_linguist_xml(tmp_path):
    path = tmp_path / 'project_de.ts'
    filled(path).writeTsFile('de')
    doc = QDomDocument()
    assert doc.setContent(path.read_bytes())[0]
    assert doc.doctype().name() == 'TS'
    ts = doc.documentElement()
    assert ts.tagName() == 'TS' and ts.attribute('language') == 'de'
    contexts = ts.elementsByTagName('context')
    found = {}
    for i in range(contexts.count()):
        c = contexts.at(i).toElement()
        messages = c.elementsByTagName('message')
        found[c.firstChildElement('name').text()] = [
            messages.at(j).firstChildElement('source').text() for j in range(messages.count())]
    assert found == {'project:layers:roads': ['Roads', 'Width & <kind>'],
                     'project:layers:rivers': ['Rivers ü']}


@pytest.mark.skipif(shutil.which('lrelease') is None, reason="Qt's lrelease is not installed")
def test_qt_tools_accept_the_ts_file(tmp_path):
    ts = tmp_path / 'project_fr.ts'
    ctx = filled(ts)
    ctx.writeTsFile('fr')
    # fill in a translation as a translator would, then compile it with Qt's own tool
    text = ts.read_text(encoding='utf-8').replace(
        '<source>Roads</source>\n      <translation type="unfinished"/>',
        '<source>Roads</source>\n      <translation>Routes</translation>')
    assert 'Routes' in text
    ts.write_text(text, encoding='utf-8')
    qm = tmp_path / 'project_fr.qm'
    done = subprocess.run(['lrelease', str(ts), '-qm', str(qm)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    translator = QTranslator()
    assert translator.load(str(qm))
    assert translator.translate('project:layers:roads', 'Roads') == 'Routes'


def test_unwritable_file_name_fails_without_an_exception(tmp_path):
    ctx = filled(tmp_path / 'no such folder' / 'x.ts')
    ctx.writeTsFile('de')
    assert not (tmp_path / 'no such folder').exists()
    VlmTranslationContext().writeTsFile('de')  # no file name: nothing written


def ts_contexts(path):
    doc = QDomDocument()
    assert doc.setContent(path.read_bytes())[0]
    found = {}
    contexts = doc.documentElement().elementsByTagName('context')
    for i in range(contexts.count()):
        c = contexts.at(i).toElement()
        messages = c.elementsByTagName('message')
        found[c.firstChildElement('name').text()] = [
            messages.at(j).firstChildElement('source').text() for j in range(messages.count())]
    return found, doc.documentElement().attribute('language')


def form_tree():
    from velm._core import VlmAttributeEditorContainer, VlmAttributeEditorField
    root = VlmAttributeEditorContainer('root', None)
    tab = VlmAttributeEditorContainer('General', root)
    group = VlmAttributeEditorContainer('Details & more', tab)
    group.addChildElement(VlmAttributeEditorField('name', 0, group))
    tab.addChildElement(group)
    tab.addChildElement(VlmAttributeEditorField('kind', 1, tab))
    root.addChildElement(tab)
    return root


def test_project_registers_form_containers_recursively(tmp_path):
    project = VlmProject()
    ctx = VlmTranslationContext()
    ctx.setFileName(str(tmp_path / 'c.ts'))
    root = form_tree()
    project.registerTranslatableContainers(ctx, root, 'roads_1')
    project.registerTranslatableContainers(None, root, 'roads_1')
    project.registerTranslatableContainers(ctx, None, 'roads_1')
    ctx.writeTsFile('de')
    # the root itself is not a text of the form; fields are not containers
    assert ts_contexts(tmp_path / 'c.ts')[0] == {'project:layers:roads_1:formcontainers': ['General', 'Details & more']}


def test_generate_ts_file_beside_the_project(tmp_path):
    from velm._core import VlmAttributeEditorContainer, VlmEditFormConfig, VlmVectorLayer
    project = VlmProject()
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'Roads', 'memory')
    config = layer.editFormConfig()
    config.setLayout(VlmEditFormConfig.TabLayout)
    config.addTab(VlmAttributeEditorContainer('Main tab', config.invisibleRootContainer()))
    layer.setEditFormConfig(config)
    assert project.addMapLayer(layer) is layer
    project.generateTsFile('de')  # no project file: nothing to write next to
    assert list(tmp_path.iterdir()) == []
    assert project.write(str(tmp_path / 'city.vlm'))
    project.generateTsFile(locale='fr')
    found, language = ts_contexts(tmp_path / 'city.ts')
    assert language == 'fr'
    assert found == {'project:layers:%s' % layer.id(): ['Roads'],
                     'project:layers:%s:formcontainers' % layer.id(): ['Main tab']}
