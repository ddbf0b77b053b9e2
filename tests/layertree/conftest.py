"""Legends measure and draw text: the tests run with an application of the GUI kind."""

from PyQt5.QtWidgets import QApplication

_APP = QApplication.instance() or QApplication([])
