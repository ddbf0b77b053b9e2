"""sip project factory: completes pyproject.toml with what depends on the installed PyQt5.

PyQt5's .sip files live in the `bindings` folder of the PyQt5 package, and the module tags
(Qt version, window system) that our %Import of QtCore must use are listed in QtCore.toml.
Both are asked of the interpreter that runs sip-build, so that the project builds against the
PyQt5 it will run with.
"""

import os

from sipbuild import Project


def _pyqt5_bindings_dir():
    import PyQt5
    return os.path.join(PyQt5.__path__[0], 'bindings')


def _pyqt5_module_tags(bindings_dir):
    toml = os.path.join(bindings_dir, 'QtCore', 'QtCore.toml')
    tags = []
    with open(toml) as f:
        for line in f:
            line = line.strip()
            if line.startswith('module-tags'):
                value = line.split('=', 1)[1].strip().strip('[]')
                tags = [t.strip().strip('"') for t in value.split(',') if t.strip()]
    return tags


class VelmProject(Project):

    def apply_user_defaults(self, tool):
        bindings_dir = _pyqt5_bindings_dir()
        self.sip_include_dirs.append(bindings_dir)
        super().apply_user_defaults(tool)
        tags = _pyqt5_module_tags(bindings_dir)
        for bindings in self.bindings.values():
            for tag in tags:
                if tag not in bindings.tags:
                    bindings.tags.append(tag)
