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


# Shared member sets ##########################################################################
#
# Many classes re-expose the same protected Qt members (QObject's, the item models', the
# proxy models', the graphics items'). Each set is written once, in a file of
# core/runtime/reexposed/, and a class takes it with one line in its body:
#
#     %ReexposedMembers qobject itemmodel
#
# The line is replaced by the members of the named sets when the generator reads the file;
# members that the class declares itself (by name) are left out, so a class can give one of
# them its own declaration or docstring. A set may hold several overloads of one member.
#
# A member's hand-written code may name the class that takes it: @CLASS@ stands for the
# class's C++ name (Outer::Inner for a nested class), @TYPE@ for its generated type
# structure (sipType_Outer_Inner) and @NAME@ for its Python name.

import re

_SET_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'core', 'runtime', 'reexposed')
_DIRECTIVE = re.compile(r'^([ \t]*)%ReexposedMembers\b(.*)$')
_CLASS_HEAD = re.compile(r'^([ \t]*)(?:class|struct)\s+(\w+)\b[^;]*$')
_BLOCK_START = re.compile(r'^\s*%(\w*Code|Docstring)\b')
_MEMBER_NAME = re.compile(r'(~?\w+)\s*\(')
_sets = {}


def _member_set(name):
    """The members of one set: a list of (name, lines) in the order of the file."""
    if name not in _sets:
        path = os.path.join(_SET_DIR, name + '.sipset')
        try:
            with open(path, encoding='utf-8') as f:
                lines = f.read().split('\n')
        except FileNotFoundError:
            raise ValueError("%%ReexposedMembers: there is no member set '%s'" % name)
        members, pending, in_block = [], [], False
        for line in lines:
            if in_block:
                members[-1][1].append(line)
                in_block = line.strip() != '%End'
                continue
            if not line.strip() or line.startswith('#'):
                continue
            if _BLOCK_START.match(line):
                members[-1][1].append(line)
                in_block = True
                continue
            if line.strip().startswith('//'):
                pending.append(line)
                continue
            m = _MEMBER_NAME.search(line)
            if m is None:
                raise ValueError('%s: not a member declaration: %s' % (path, line))
            members.append((m.group(1), pending + [line]))
            pending = []
        _sets[name] = members
    return _sets[name]


def _class_head(lines, at):
    """The line number of the head of the class whose body holds line `at`, or -1."""
    indent = len(lines[at]) - len(lines[at].lstrip())
    head = at
    while head >= 0:
        m = _CLASS_HEAD.match(lines[head])
        if m and len(m.group(1)) < indent:
            break
        head -= 1
    return head


def _class_scope(lines, head):
    """The names of the class whose head is line `head` and of the classes around it."""
    scope = [_CLASS_HEAD.match(lines[head]).group(2)]
    while len(lines[head]) - len(lines[head].lstrip()) > 0:
        head = _class_head(lines, head)
        if head < 0:
            break
        scope.insert(0, _CLASS_HEAD.match(lines[head]).group(2))
    return scope


def _declared_names(lines, at):
    """The names of the members declared in the class whose body holds line `at`."""
    head = _class_head(lines, at)
    if head < 0:
        raise ValueError('%ReexposedMembers stands outside a class')
    end_line = lines[head][:len(lines[head]) - len(lines[head].lstrip())] + '};'
    names, in_block = set(), False
    for line in lines[head + 1:]:
        if in_block:
            in_block = line.strip() != '%End'
            continue
        if line.rstrip() == end_line:
            break
        if _BLOCK_START.match(line):
            in_block = True
            continue
        m = _MEMBER_NAME.search(line.split('//', 1)[0])
        if m:
            names.add(m.group(1))
    return names


def expand_reexposed_members(text):
    """The text of a .sip file with its %ReexposedMembers lines replaced by the members."""
    if '%ReexposedMembers' not in text:
        return text
    lines = text.split('\n')
    out = []
    for number, line in enumerate(lines):
        m = _DIRECTIVE.match(line)
        if m is None:
            out.append(line)
            continue
        declared = _declared_names(lines, number)
        scope = _class_scope(lines, _class_head(lines, number))
        names = {'@CLASS@': '::'.join(scope), '@TYPE@': 'sipType_' + '_'.join(scope),
                 '@NAME@': scope[-1]}
        for set_name in m.group(2).split():
            # every overload of a member comes from the first set that has it
            added = set()
            for name, member_lines in _member_set(set_name):
                if name not in declared:
                    added.add(name)
                    out.extend(re.sub('@(?:CLASS|TYPE|NAME)@', lambda n: names[n.group(0)], line)
                               for line in member_lines)
            declared |= added
    return '\n'.join(out)


def _install_expansion():
    from sipbuild.generator.parser.parser_manager import ParserManager

    if getattr(ParserManager, '_vlm_expands_members', False):
        return
    read = ParserManager._read

    def _read(self, sip_file, raw_sip_file):
        text = read(self, sip_file, raw_sip_file)
        expanded = expand_reexposed_members(text)
        if expanded is not text:
            self._input = expanded
        return expanded

    ParserManager._read = _read
    ParserManager._vlm_expands_members = True


_install_expansion()
