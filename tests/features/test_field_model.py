"""Field model, field proxy model and feature filter model on real layers."""

import pytest
from PyQt5.QtCore import QCoreApplication, QEventLoop, QModelIndex, QObject, Qt, QTimer, QVariant
from PyQt5.QtTest import QAbstractItemModelTester
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmFeature, VlmFeatureFilterModel, VlmField, VlmFieldModel,
                        VlmFieldProxyModel, VlmVectorLayer)

import hangwatch

_APP = QApplication.instance() or QApplication([])


_TESTERS = []


def checked(model):
    """Qt's model tester watches the model for the rest of the test (it aborts on a fault)."""
    _TESTERS.append(QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal))
    return model


@pytest.fixture
def layer():
    lyr = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=pop:integer'
                         '&field=area:double&field=born:date', 'cities', 'memory')
    assert lyr.isValid()
    feats = []
    for i, (name, pop) in enumerate([('Bern', 130), ('Basel', 170), ('Biel', 50), ('Chur', 35)]):
        f = VlmFeature(lyr.fields())
        f.setAttributes([name, pop, pop * 1.5, None])
        feats.append(f)
    assert lyr.dataProvider().addFeatures(feats)[0]
    return lyr


def rows(model, role=Qt.DisplayRole):
    return [model.data(model.index(r, 0, QModelIndex()), role) for r in range(model.rowCount(QModelIndex()))]


def test_roles_and_flags_values():
    assert VlmFieldModel.FieldNameRole == 257 and VlmFieldModel.IsEmptyRole == 264
    assert int(VlmFieldProxyModel.AllTypes) == 63
    assert not int(VlmFieldProxyModel.AllTypes) & int(VlmFieldProxyModel.HideReadOnly)
    assert VlmFieldProxyModel.Int | VlmFieldProxyModel.LongLong | VlmFieldProxyModel.Double == VlmFieldProxyModel.Numeric
    assert VlmFeatureFilterModel.IdentifierValueRole == 256 and VlmFeatureFilterModel.ValueRole == 257


def test_field_model_lists_fields_with_roles(layer):
    model = VlmFieldModel()
    checked(model)
    model.setLayer(layer)
    assert model.layer() is layer
    assert rows(model) == ['name', 'pop', 'area', 'born']
    assert rows(model, VlmFieldModel.FieldIndexRole) == [0, 1, 2, 3]
    assert rows(model, VlmFieldModel.FieldTypeRole) == [QVariant.String, QVariant.Int, QVariant.Double, QVariant.Date]
    assert rows(model, VlmFieldModel.IsExpressionRole) == [False] * 4
    assert model.indexFromName('pop').row() == 1
    assert not model.indexFromName('missing').isValid()
    assert model.index(0, 0) == model.index(0, 0, QModelIndex())
    assert model.isField('pop') and model.isField('"pop"') and not model.isField('"pop" + 1')
    model.setLayer(None)
    assert model.layer() is None and model.rowCount() == 0


def test_field_model_empty_choice_and_expression(layer):
    model = VlmFieldModel()
    checked(model)
    model.setLayer(layer)
    model.setAllowEmptyFieldName(True)
    assert model.rowCount() == 5
    assert model.data(model.index(0, 0), VlmFieldModel.IsEmptyRole) is True
    # expressions only when allowed
    model.setExpression('"pop" * 2')
    assert model.rowCount() == 5
    model.setAllowExpression(True)
    model.setExpression('"pop" * 2')
    assert model.rowCount() == 6
    last = model.index(5, 0)
    assert model.data(last, VlmFieldModel.IsExpressionRole) is True
    assert model.data(last, VlmFieldModel.ExpressionRole) == '"pop" * 2'
    assert model.data(last, VlmFieldModel.ExpressionValidityRole) is True
    model.setExpression('"pop" +* 2')
    assert model.data(model.index(5, 0), VlmFieldModel.ExpressionValidityRole) is False
    # a plain field reference is shown as that field, not as an expression
    model.setExpression('pop')
    assert model.rowCount() == 5
    model.setExpression('1 + 1')
    model.removeExpression()
    assert model.rowCount() == 5


def test_field_model_follows_field_changes(layer):
    model = VlmFieldModel()
    checked(model)
    model.setLayer(layer)
    resets = []
    model.modelReset.connect(lambda: resets.append(1))
    assert layer.startEditing()
    assert layer.addAttribute(VlmField('extra', QVariant.String))
    assert rows(model)[-1] == 'extra' and resets
    layer.rollBack()
    assert rows(model) == ['name', 'pop', 'area', 'born']


def test_field_model_deleted_layer_is_let_go(layer):
    model = VlmFieldModel()
    model.setLayer(layer)
    import sip
    sip.delete(layer)
    assert model.layer() is None and model.rowCount() == 0


def test_field_model_signature_errors():
    model = VlmFieldModel()
    with pytest.raises(TypeError, match=r'columnCount\(self, parent: QModelIndex\)'):
        model.columnCount()
    with pytest.raises(TypeError):
        model.data(model.index(0, 0))
    assert model.rowCount() == 0
    assert 'pop' in VlmFieldModel.fieldToolTip(VlmField('pop', QVariant.Int))


def test_field_model_python_overrides(layer):
    class Upper(VlmFieldModel):
        updates = 0

        def data(self, index, role):
            value = VlmFieldModel.data(self, index, role)
            return value.upper() if role == Qt.DisplayRole and isinstance(value, str) else value

        def updateModel(self):
            Upper.updates += 1
            super().updateModel()

    model = Upper()
    model.setLayer(layer)
    assert Upper.updates == 1 and rows(model) == ['NAME', 'POP', 'AREA', 'BORN']
    # the proxy sees the Python data through the library's virtual call
    proxy = VlmFieldProxyModel()
    proxy.setSourceModel(model)
    assert proxy.data(proxy.index(0, 0)) == 'NAME'


@pytest.mark.parametrize('filters, expected', [
    (VlmFieldProxyModel.String, ['name']),
    (VlmFieldProxyModel.Numeric, ['pop', 'area']),
    (VlmFieldProxyModel.Int, ['pop']),
    (VlmFieldProxyModel.Date, ['born']),
    (VlmFieldProxyModel.Filters(VlmFieldProxyModel.String) | VlmFieldProxyModel.Date, ['name', 'born']),
    (VlmFieldProxyModel.AllTypes, ['name', 'pop', 'area', 'born']),
])
def test_proxy_filters_by_type(layer, filters, expected):
    proxy = VlmFieldProxyModel()
    checked(proxy)
    proxy.sourceFieldModel().setLayer(layer)
    assert proxy.setFilters(filters) is proxy
    assert rows(proxy) == expected


def test_proxy_filters_value_and_errors(layer):
    proxy = VlmFieldProxyModel()
    with pytest.raises(TypeError):
        proxy.setFilters(1)
    f = proxy.setFilters(VlmFieldProxyModel.String).filters()
    f |= VlmFieldProxyModel.Date
    assert proxy.filters() == VlmFieldProxyModel.Filters(VlmFieldProxyModel.String)
    source = proxy.sourceFieldModel()
    del source
    assert isinstance(proxy.sourceFieldModel(), VlmFieldModel)


def test_proxy_python_filter_reaches_library_filter(layer):
    calls = []

    class NoArea(VlmFieldProxyModel):
        def filterAcceptsRow(self, source_row, source_parent):
            calls.append(source_row)
            name = self.sourceModel().data(self.sourceModel().index(source_row, 0), Qt.DisplayRole)
            return name != 'area' and VlmFieldProxyModel.filterAcceptsRow(self, source_row, source_parent)

    proxy = NoArea()
    proxy.sourceFieldModel().setLayer(layer)
    proxy.setFilters(VlmFieldProxyModel.Numeric)
    assert rows(proxy) == ['pop'] and calls


def test_proxy_empty_choice_sorts_first_and_hides_read_only(layer):
    proxy = VlmFieldProxyModel()
    checked(proxy)
    proxy.sourceFieldModel().setLayer(layer)
    proxy.sourceFieldModel().setAllowEmptyFieldName(True)
    assert proxy.data(proxy.index(0, 0), VlmFieldModel.IsEmptyRole) is True
    assert rows(proxy)[1:] == ['name', 'pop', 'area', 'born']
    proxy.setFilters(VlmFieldProxyModel.Filters(VlmFieldProxyModel.AllTypes) | VlmFieldProxyModel.HideReadOnly)
    assert rows(proxy)[1:] == ['name', 'pop', 'area', 'born']


TYPES = [(QVariant.String, VlmFieldProxyModel.String), (QVariant.Int, VlmFieldProxyModel.Int),
         (QVariant.Double, VlmFieldProxyModel.Double), (QVariant.Date, VlmFieldProxyModel.Date)]


@pytest.mark.parametrize('seed', range(5))
def test_field_models_follow_a_random_walk(layer, seed):
    """Fields added, deleted and renamed in an edit session, committed or rolled back, the
    empty and expression rows switched: the models show the layer's fields after each step."""
    import random
    rnd = random.Random(seed)
    model = checked(VlmFieldModel())
    model.setLayer(layer)
    proxy = checked(VlmFieldProxyModel())
    proxy.sourceFieldModel().setLayer(layer)
    state = {'empty': False, 'expression': None, 'filter': VlmFieldProxyModel.AllTypes}
    for step in range(60):
        action = rnd.choice(['add', 'add', 'delete', 'rename', 'commit', 'rollback', 'empty', 'expression', 'filter'])
        fields = layer.fields()
        if action in ('add', 'delete', 'rename') and not layer.isEditable():
            assert layer.startEditing()
        if action == 'add':
            kind = rnd.choice(TYPES)[0]
            layer.addAttribute(VlmField('f%d' % step, kind))
        elif action == 'delete' and fields.count():
            assert layer.deleteAttribute(rnd.randrange(fields.count()))
        elif action == 'rename' and fields.count():
            layer.renameAttribute(rnd.randrange(fields.count()), 'r%d' % step)
        elif action == 'commit' and layer.isEditable():
            assert layer.commitChanges(), layer.commitErrors()
        elif action == 'rollback' and layer.isEditable():
            assert layer.rollBack()
        elif action == 'empty':
            state['empty'] = not state['empty']
            model.setAllowEmptyFieldName(state['empty'])
        elif action == 'expression':
            model.setAllowExpression(True)
            state['expression'] = rnd.choice([None, '"pop" * 2', 'length(\'x\')'])
            if state['expression']:
                model.setExpression(state['expression'])
            else:
                model.removeExpression()
        elif action == 'filter':
            state['filter'] = rnd.choice([VlmFieldProxyModel.AllTypes, VlmFieldProxyModel.Numeric,
                                          VlmFieldProxyModel.String, VlmFieldProxyModel.Date])
            proxy.setFilters(state['filter'])
        fields = layer.fields()
        names = [fields.at(i).name() for i in range(fields.count())]
        expected = ([''] if state['empty'] else []) + names + ([state['expression']] if state['expression'] else [])
        shown = [model.data(model.index(r, 0), VlmFieldModel.FieldNameRole) or
                 model.data(model.index(r, 0), VlmFieldModel.ExpressionRole) or '' for r in range(model.rowCount())]
        assert shown == expected, (seed, step, action)
        assert rows(model, VlmFieldModel.FieldIndexRole)[1 if state['empty'] else 0:][:len(names)] == list(range(len(names)))
        wanted = [n for i, n in enumerate(names)
                  if any(fields.at(i).type() == t and int(state['filter']) & int(f) for t, f in TYPES)]
        assert rows(proxy) == wanted, (seed, step, action)
    if layer.isEditable():
        layer.rollBack()


def wait_for(signal):
    loop = QEventLoop()
    signal.connect(loop.quit)
    hangwatch.exec_loop(loop)


def test_feature_filter_model_fetches_in_background(layer):
    model = VlmFeatureFilterModel()
    checked(model)
    events = []
    model.beginUpdate.connect(lambda: events.append('begin'))
    model.endUpdate.connect(lambda: events.append('end'))
    model.setSourceLayer(layer)
    model.setDisplayExpression('"name"')
    model.setIdentifierField('pop')
    wait_for(model.filterJobCompleted)
    assert not model.isLoading()
    assert sorted(rows(model)) == ['Basel', 'Bern', 'Biel', 'Chur']
    model.setFilterValue('b')
    wait_for(model.filterJobCompleted)
    assert sorted(rows(model)) == ['Basel', 'Bern', 'Biel']
    ids = sorted(rows(model, VlmFeatureFilterModel.IdentifierValueRole))
    assert ids == [50, 130, 170]
    model.setFilterExpression('"pop" > 100')
    wait_for(model.filterJobCompleted)
    assert sorted(rows(model)) == ['Basel', 'Bern']
    # beginUpdate and endUpdate come in pairs around every change of rows
    assert events and events == ['begin', 'end'] * (len(events) // 2)


def run_filter_job(model, start):
    """Calls start() and runs the event loop until the filter job it starts has completed."""
    done = []
    model.filterJobCompleted.connect(lambda: done.append(1))
    start()
    poll, loop = QTimer(), QEventLoop()
    poll.timeout.connect(lambda: loop.quit() if done and not model.isLoading() else None)
    poll.start(5)
    QTimer.singleShot(120000, loop.quit)
    loop.exec_()
    poll.stop()
    model.filterJobCompleted.disconnect()
    assert done and not model.isLoading()


@pytest.mark.parametrize('seed', range(3))
def test_feature_filter_model_follows_features_and_filters(layer, seed):
    """Features added and deleted, the filter text changed: each job's rows are the names of
    the layer's features that contain the text (in any case), with their identifiers."""
    import random
    rnd = random.Random(seed)
    model = checked(VlmFeatureFilterModel())

    def show_layer():
        model.setSourceLayer(layer)
        model.setDisplayExpression('"name"')
        model.setIdentifierField('pop')
    run_filter_job(model, show_layer)
    for step in range(15):
        ids = [f.id() for f in layer.getFeatures()]
        if rnd.random() < 0.5 or not ids:
            f = VlmFeature(layer.fields())
            f.setAttributes(['%s%d' % (rnd.choice(['Bel', 'Sion', 'Aarau', 'Olten']), step), 1000 + step, 0.0, None])
            assert layer.dataProvider().addFeatures([f])[0]
        else:
            assert layer.dataProvider().deleteFeatures([rnd.choice(ids)])
        text = rnd.choice(['', 'b', 'E', 'on', 'ar', 'x'])
        if text == model.filterValue():
            text += 'e'
        run_filter_job(model, lambda: model.setFilterValue(text))
        features = [(f['name'], f['pop']) for f in layer.getFeatures() if text.lower() in f['name'].lower()]
        assert sorted(rows(model)) == sorted(n for n, _ in features), (seed, step, text)
        assert sorted(rows(model, VlmFeatureFilterModel.IdentifierValueRole)) == sorted(p for _, p in features)


def test_feature_filter_model_extra_value_and_null(layer):
    model = VlmFeatureFilterModel()
    checked(model)
    model.setSourceLayer(layer)
    model.setDisplayExpression('"name"')
    model.setIdentifierField('pop')
    model.setFilterValue('Bern')
    model.setAllowNull(True)
    model.setExtraIdentifierValue(35)
    wait_for(model.filterJobCompleted)
    shown = rows(model)
    assert 'Chur' in shown and 'Bern' in shown and len(shown) == 3
    assert model.data(model.index(0, 0, QModelIndex()), VlmFeatureFilterModel.IdentifierValueRole) is None
    assert model.extraIdentifierValueIndex() == shown.index('Chur')
    assert not model.extraValueDoesNotExist()
    model.setExtraIdentifierValue(999)
    wait_for(model.filterJobCompleted)
    assert model.extraValueDoesNotExist() and '(999)' in rows(model)


def test_feature_filter_model_signatures_and_ownership(layer):
    model = VlmFeatureFilterModel()
    with pytest.raises(TypeError, match=r'rowCount\(self, parent: QModelIndex\)'):
        model.rowCount()
    with pytest.raises(TypeError):
        model.data(QModelIndex())
    model.setSourceLayer(None)
    assert model.sourceLayer() is None
    parent = QObject()
    child = VlmFeatureFilterModel(parent)
    assert child in parent.children()
    del child
    QCoreApplication.sendPostedEvents(None, 0)
    assert not [c for c in parent.children() if isinstance(c, VlmFeatureFilterModel)]
