"""Fixtures of the print layout tests: one application object, a layout with a default page, and
small Python item types."""

import os
import sys
import textwrap

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QApplication

import hangwatch

import velm
from velm._core import (VlmLayout, VlmLayoutItem, VlmLayoutItemAbstractMetadata,
                        VlmLayoutItemRegistry, VlmProject)

_PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))

# The type id of the Python item type the tests register.
BOX_TYPE = VlmLayoutItemRegistry.PluginItem + 17


class BoxItem(VlmLayoutItem):
    """A Python item type: draws its whole rectangle in its colour, which it stores in XML."""

    def __init__(self, layout):
        super().__init__(layout)
        self.color = QColor(255, 0, 0)
        self.drawn = 0

    def type(self):
        return BOX_TYPE

    def draw(self, context):
        self.drawn += 1
        painter = context.renderContext().painter()
        scale = context.renderContext().scaleFactor()
        size = self.rect()
        # The painter is in pixels: layout millimetres times the render context's scale.
        painter.fillRect(0, 0, int(round(size.width() * scale)), int(round(size.height() * scale)), self.color)

    def writePropertiesToElement(self, element, document, context):
        element.setAttribute('boxColor', self.color.name())
        return True

    def readPropertiesFromElement(self, element, document, context):
        self.color = QColor(element.attribute('boxColor', '#ff0000'))
        return True


class BoxMetadata(VlmLayoutItemAbstractMetadata):
    def __init__(self):
        super().__init__(BOX_TYPE, 'Box')

    def createItem(self, layout):
        return BoxItem(layout)


@pytest.fixture(scope='session')
def app():
    existing = QApplication.instance()
    if existing is not None:
        return existing
    return QApplication([b'velm-layout-tests'])


@pytest.fixture(scope='session')
def box_type(app):
    """Registers the Python box item type with the application's item registry once."""
    from velm._core import VlmApplication
    registry = VlmApplication.layoutItemRegistry()
    if registry.itemMetadata(BOX_TYPE) is None:
        assert registry.addLayoutItemType(BoxMetadata())
    return BOX_TYPE


@pytest.fixture
def project(app):
    return VlmProject()


@pytest.fixture
def layout(project):
    layout = VlmLayout(project)
    layout.initializeDefaults()
    return layout


def add_box(layout, x, y, w, h, item_id=''):
    item = BoxItem(layout)
    from velm._core import VlmLayoutPoint, VlmLayoutSize
    item.attemptResize(VlmLayoutSize(w, h))
    item.attemptMove(VlmLayoutPoint(x, y))
    item.setId(item_id)
    layout.addLayoutItem(item)
    return item


@pytest.fixture
def run_script(tmp_path):
    """Runs a script in a fresh interpreter with the build tree's package; returns its stdout."""
    def run(code):
        script = tmp_path / 'script.py'
        script.write_text(textwrap.dedent(code))
        env = dict(os.environ)
        here = os.path.dirname(os.path.abspath(__file__))
        # the child imports this file, which needs the tests' shared modules beside it
        env['PYTHONPATH'] = os.pathsep.join([_PACKAGE_ROOT, here, os.path.dirname(here)])
        env.setdefault('QT_QPA_PLATFORM', 'offscreen')
        done = hangwatch.run([sys.executable, str(script)], capture_output=True, text=True, env=env, cpu=120)
        assert done.returncode == 0, done.stderr
        return done.stdout
    return run
