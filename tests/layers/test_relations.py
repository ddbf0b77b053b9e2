"""Relations between memory layers and the relation manager of a project."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFeature, VlmProject, VlmReadWriteContext, VlmRelation,
                        VlmRelationManager, VlmVectorLayer)


@pytest.fixture
def setup():
    project = VlmProject()
    parents = VlmVectorLayer('None?field=id:integer&field=name:string', 'parents', 'memory')
    children = VlmVectorLayer('None?field=cid:integer&field=parent:integer', 'children', 'memory')
    for pid, name in [(1, 'one'), (2, 'two'), (3, 'three')]:
        f = VlmFeature(parents.fields())
        f.setAttributes([pid, name])
        assert parents.dataProvider().addFeature(f)
    for cid, parent in [(10, 1), (11, 1), (12, 2), (13, None)]:
        f = VlmFeature(children.fields())
        f.setAttributes([cid, parent])
        assert children.dataProvider().addFeature(f)
    project.addMapLayers([parents, children])
    rel = VlmRelation()
    rel.setId('r1')
    rel.setName('Kids')
    rel.setReferencingLayer(children.id())
    rel.setReferencedLayer(parents.id())
    rel.addFieldPair('parent', 'id')
    project.relationManager().addRelation(rel)
    return project, parents, children


def feature(layer, field, value):
    return next(f for f in layer.getFeatures() if f[field] == value)


def test_related_and_referenced_features(setup):
    project, parents, children = setup
    rel = project.relationManager().relation('r1')
    assert rel.isValid() and rel.referencingLayer() is children and rel.referencedLayer() is parents
    assert rel.referencingFields() == [1] and rel.referencedFields() == [0]
    one = feature(parents, 'id', 1)
    assert sorted(f['cid'] for f in rel.getRelatedFeatures(one)) == [10, 11]
    assert rel.getRelatedFeaturesFilter(one) == '"parent" = 1'
    assert [f['cid'] for f in rel.getRelatedFeatures(feature(parents, 'id', 3))] == []
    kid = feature(children, 'cid', 12)
    assert rel.getReferencedFeature(kid)['name'] == 'two'
    assert rel.getReferencedFeatureRequest([12, 2]).filterExpression().expression() == '"id" = 2'
    assert rel.getReferencedFeatureRequest(kid).filterExpression().expression() == '"id" = 2'
    orphan = feature(children, 'cid', 13)
    assert not rel.getReferencedFeature(orphan).isValid()
    assert rel.fieldPairs() == {'parent': 'id'}
    assert rel.resolveReferencedField('parent') == 'id' and rel.resolveReferencingField('id') == 'parent'
    assert rel.resolveReferencedField('nope') == ''


def test_validity_and_copies(setup):
    project, parents, children = setup
    assert not VlmRelation().isValid()
    rel = project.relationManager().relation('r1')
    copy = VlmRelation(other=rel)
    copy.setName('changed')
    assert rel.name() == 'Kids' and copy.name() == 'changed'
    assert copy.hasEqualDefinition(rel)
    copy.addFieldPair('nosuchfield', 'id')
    assert not copy.isValid() and not copy.hasEqualDefinition(rel)
    copy.generateId()
    assert copy.id() == '%s_parent_%s_id' % (children.id(), parents.id())
    assert copy.strength() == VlmRelation.Association
    copy.setStrength(VlmRelation.Composition)
    assert copy.strength() == VlmRelation.Composition


def test_manager_queries_and_changes(setup):
    project, parents, children = setup
    m = project.relationManager()
    assert m is project.relationManager()
    changed = []
    m.changed.connect(lambda: changed.append(1))
    assert [r.id() for r in m.referencingRelations(children)] == ['r1']
    assert m.referencingRelations(children, fieldIdx=0) == []
    assert [r.id() for r in m.referencingRelations(children, fieldIdx=1)] == ['r1']
    assert m.referencingRelations(parents) == [] and len(m.referencingRelations()) == 1
    assert [r.id() for r in m.referencedRelations(parents)] == ['r1']
    assert [r.id() for r in m.relationsByName('kIDs')] == ['r1']
    assert not m.relation('missing').isValid()
    m.removeRelation('missing')
    assert changed == []
    m.removeRelation(m.relation('r1'))
    assert m.relations() == {} and changed == [1]
    with pytest.raises(TypeError):
        m.removeRelation(None)
    rel = VlmRelation()
    rel.setId('r2')
    m.setRelations([rel])
    assert list(m.relations()) == ['r2'] and changed == [1, 1]
    assert VlmRelationManager.discoverRelations([rel], [children]) == []


def test_removing_a_layer_drops_its_relations(setup):
    project, parents, children = setup
    project.removeMapLayer(children.id())
    assert project.relationManager().relations() == {}


def test_xml_round_trip_with_translation(setup):
    project, parents, children = setup
    rel = project.relationManager().relation('r1')
    doc = QDomDocument()
    root = doc.createElement('relations')
    doc.appendChild(root)
    rel.writeXml(root, doc)
    element = root.firstChildElement('relation')
    assert element.attribute('referencingLayer') == children.id()
    assert element.firstChildElement('fieldRef').attribute('referencedField') == 'id'
    context = VlmReadWriteContext()
    back = VlmRelation.createFromXml(element, context)
    assert back.hasEqualDefinition(rel) and back.name() == 'Kids' and back.id() == 'r1'
    with pytest.raises(TypeError):
        VlmRelation.createFromXml(element, None)
    assert not VlmRelation.createFromXml(doc.createElement('other'), context).isValid()


def test_standalone_manager():
    m = VlmRelationManager(project=None)
    rel = VlmRelation()
    rel.setId('x')
    m.addRelation(rel)
    assert list(m.relations()) == ['x']


def test_relation_names_are_translated_by_a_python_project(setup, tmp_path):
    project, parents, children = setup
    path = str(tmp_path / 'rel.vlm')
    assert project.write(path)

    class Translating(VlmProject):
        def translate(self, context, sourceText, disambiguation=None, n=-1):
            return '%s:%s' % (context, sourceText.upper())

    q = Translating()
    assert q.read(path), q.error()
    assert q.relationManager().relation('r1').name() == 'project:relations:KIDS'
    assert VlmProject.translate(q, 'ctx', 'text') == 'text'
