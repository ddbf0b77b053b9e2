"""Layouts are graphics scenes and need the widgets application: without one (or with only a
QGuiApplication or QCoreApplication) building them raises RuntimeError, and the library's own
paths that build layouts fail cleanly. Every case runs in a child process, so that a crash is
seen as the child's exit status."""

import os
import sys
import textwrap

import pytest

import hangwatch

import velm

_PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))

APPLICATIONS = {
    'none': '',
    'gui': 'from PyQt5.QtGui import QGuiApplication\napp = QGuiApplication([b"t"])\n',
    'core': 'from PyQt5.QtCore import QCoreApplication\napp = QCoreApplication([b"t"])\n',
}


def run_child(code):
    env = dict(os.environ, PYTHONPATH=_PACKAGE_ROOT, QT_QPA_PLATFORM='offscreen')
    done = hangwatch.run([sys.executable, '-c', textwrap.dedent(code)], capture_output=True, text=True,
                         env=env, cpu=120)
    assert done.returncode == 0, 'exit %d: %s' % (done.returncode, done.stderr[-2000:])
    return done.stdout


@pytest.mark.parametrize('application', sorted(APPLICATIONS))
@pytest.mark.parametrize('construct, name', [
    ('VlmLayout(VlmProject())', 'VlmLayout'),
    ('VlmPrintLayout(VlmProject())', 'VlmPrintLayout'),
    ('VlmPrintLayout(project=VlmProject())', 'VlmPrintLayout'),
    ('Sub(VlmProject())', 'VlmPrintLayout'),
])
def test_building_a_layout_needs_a_qapplication(application, construct, name):
    out = run_child(APPLICATIONS[application] + '''
from velm._core import VlmLayout, VlmPrintLayout, VlmProject

class Sub(VlmPrintLayout):
    pass

try:
    %s
except RuntimeError as e:
    print('RuntimeError:', e)
else:
    print('built')
''' % construct)
    assert out.strip() == 'RuntimeError: %s needs a QApplication: create the application object first' % name


def test_a_project_read_without_application_keeps_its_layouts(tmp_path):
    path = str(tmp_path / 'p.vlm')
    again = str(tmp_path / 'again.vlm')
    # Written with an application: a print layout and a report with a body.
    run_child('''
from PyQt5.QtWidgets import QApplication
app = QApplication([b"t"])
from velm._core import VlmPrintLayout, VlmProject, VlmReport, VlmReportSectionLayout, VlmLayout
project = VlmProject()
layout = VlmPrintLayout(project)
layout.initializeDefaults()
layout.setName('Map sheet')
assert project.layoutManager().addLayout(layout)
report = VlmReport(project)
report.setName('Report')
section = VlmReportSectionLayout(report)
body = VlmLayout(project)
body.initializeDefaults()
section.setBody(body)
report.appendChild(section)
assert project.layoutManager().addLayout(report)
assert project.write(%r)
''' % path)
    # Read and written again by a script without one: nothing crashes and nothing is lost.
    out = run_child('''
from velm._core import VlmProject, VlmReport
from PyQt5.QtXml import QDomDocument
project = VlmProject()
print(project.read(%r))
print(len(project.layoutManager().layouts()))
print(project.write(%r))
report = VlmReport(project)
with open(%r) as f:
    doc = QDomDocument()
    doc.setContent(f.read())
element = doc.elementsByTagName('Report').at(0).toElement()
print(report.readLayoutXml(element, doc, __import__('velm._core', fromlist=['x']).VlmReadWriteContext()))
''' % (path, again, path))
    assert out.split()[1:] == ['0', 'True', 'False']
    out = run_child('''
from PyQt5.QtWidgets import QApplication
app = QApplication([b"t"])
from velm._core import VlmProject
project = VlmProject()
assert project.read(%r)
print(sorted(l.name() for l in project.layoutManager().layouts()))
''' % again)
    assert out.strip() == "['Map sheet', 'Report']"
