"""Field models, formatters, forms and actions: the fields of a layer listed by a field model
and filtered by type, attribute values shown through the built-in formatters and a formatter
written in Python, conditional styles matched against values, the layer's edit form and
attribute table configured and saved in a style file, and an action that runs a program with
the feature's values as arguments (never as shell text).

Run with the build tree on the path: scripts/run examples/forms_and_actions.py
"""

import os
import sys
import tempfile
import time

from PyQt5.QtCore import QCoreApplication, QEventLoop, QModelIndex, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QApplication

from velm._core import (Velm, VlmAction, VlmApplication, VlmAttributeEditorContainer,
                        VlmAttributeEditorField, VlmAttributeTableConfig, VlmConditionalStyle,
                        VlmEditFormConfig, VlmExpressionContext, VlmExpressionContextScope,
                        VlmFeature, VlmFieldFormatter, VlmFieldModel, VlmFieldProxyModel,
                        VlmValueMapFieldFormatter, VlmVectorLayer)

app = QApplication.instance() or QApplication([])

layer = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=kind:integer&field=height:double',
                       'peaks', 'memory')
features = []
for name, kind, height in [('Eiger', 1, 3967.0), ('Rigi; echo oops', 2, 1797.5), ('Pilatus', 2, 2128.0)]:
    f = VlmFeature(layer.fields())
    f.setAttributes([name, kind, height])
    features.append(f)
layer.dataProvider().addFeatures(features)

# field models: every field, then the numeric ones only
model = VlmFieldModel()
model.setLayer(layer)
print('fields:', [model.data(model.index(r, 0), Qt.DisplayRole) for r in range(model.rowCount())])
proxy = VlmFieldProxyModel()
proxy.sourceFieldModel().setLayer(layer)
proxy.setFilters(VlmFieldProxyModel.Numeric)
print('numeric fields:', [proxy.data(proxy.index(r, 0)) for r in range(proxy.rowCount())])


# formatters: the built-in value map, and one written in Python in the application's registry
class Metres(VlmFieldFormatter):
    def id(self):
        return 'Metres'

    def representValue(self, layer, fieldIndex, config, cache, value):
        return '%d m' % round(value)


registry = VlmApplication.fieldFormatterRegistry()
registry.addFieldFormatter(Metres())
kinds = {'map': {'summit': 1, 'mountain': 2}}
for f in layer.getFeatures():
    kind = registry.fieldFormatter('ValueMap').representValue(layer, 1, kinds, None, f['kind'])
    height = registry.fieldFormatter('Metres').representValue(layer, 2, {}, None, f['height'])
    print('%-16s %-9s %s' % (f['name'], kind, height))

# conditional styles: high peaks are drawn red in the attribute table
high = VlmConditionalStyle('@value > 3000')
high.setName('high')
high.setBackgroundColor(QColor('red'))
layer.conditionalStyles().setFieldStyles('height', [high])
context = VlmExpressionContext([VlmExpressionContextScope()])
for value in (3967.0, 1797.5):
    match = VlmConditionalStyle.matchingConditionalStyle(layer.conditionalStyles().fieldStyles('height'), value, context)
    print(value, '->', match.name() if match.isValid() else 'no style')

# the edit form (a tab with two fields) and the attribute table (sorted by height)
form = layer.editFormConfig()
form.setLayout(VlmEditFormConfig.TabLayout)
tab = VlmAttributeEditorContainer('Peak', None)
tab.addChildElement(VlmAttributeEditorField('name', 0, tab))
tab.addChildElement(VlmAttributeEditorField('height', 2, tab))
form.addTab(tab)
layer.setEditFormConfig(form)
table = layer.attributeTableConfig()
table.setSortExpression('"height"')
table.setSortOrder(Qt.DescendingOrder)
layer.setAttributeTableConfig(table)

out = tempfile.mkdtemp(prefix='velm-forms-')
style = os.path.join(out, 'peaks.vst')

# an action: a program run with the feature's name as one argument, output captured
logged = []
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
    lambda message, tag, level: logged.append(message) if tag == 'Run process' else None)
command = sys.executable + ' -c "import sys; print(sys.argv[1:])" [% "name" %]'
uuid = layer.actions().addAction(VlmAction.Unix if os.name == 'posix' else VlmAction.Windows,
                                 'show name', command, True)
print('style saved:', layer.saveNamedStyle(style)[1], style)

copy = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=kind:integer&field=height:double', 'c', 'memory')
copy.loadNamedStyle(style)
print('read back: tabs', [t.name() for t in copy.editFormConfig().tabs()],
      'sort', copy.attributeTableConfig().sortExpression(),
      'actions', [a.name() for a in copy.actions().actions()])

for f in layer.getFeatures():
    if f['kind'] == 2:
        layer.actions().doActionFeature(uuid, f)
        break
end = time.monotonic() + 10
while not any('exited' in m for m in logged) and time.monotonic() < end:
    QCoreApplication.processEvents(QEventLoop.AllEvents, 50)
print('action output:', [m.strip() for m in logged])
registry.removeFieldFormatter('Metres')
