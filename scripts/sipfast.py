"""Runs sip-build with indexes in front of the generator's linear look-ups.

Debian's sip-tools resolves every type name by walking the whole list of known classes,
enums and names, and checks every new Python name against every enum and variable of the
parsed module. With PyQt5's modules imported, those lists hold thousands of entries, so
the generation time grows with (number of look-ups) x (number of known objects). This
module replaces those look-ups, in this process only, by dictionary indexes that give the
same first match in the same list order, and then runs sip-build's own command line.

The indexes follow the lists as the generator changes them: the lists of the parsed module
that are searched are kept in a list type that records appends and insertions at the front
(the only changes made while look-ups happen), so an index catches up with the new entries
instead of being rebuilt; any other change makes the next look-up rebuild it.

The same holds for the resolver's search of a virtual handler for each virtual overload and
of the visible members of each class, and for the `in` tests of interface files and classes
in lists (see the sections below). The lexer reads code blocks and comments a run of
characters at a time. The conversion to C runs with a size-segregated allocator preloaded
(the process starts itself again with it), and the .pyi file is written by a forked copy of
the process while the C code is converted and written.

scripts/sipcheck.py compares the output of this accelerated run with the output of the
plain sip-build, byte for byte.

Usage: sipfast.py [sip-build arguments...]   (as sip-build itself)
"""

import atexit
import dataclasses
import os
import sys

from sipbuild.generator import utils as _utils
from sipbuild.generator import instantiations as _instantiations
from sipbuild.generator.parser import parser_manager as _parser_manager
from sipbuild.generator.parser import rules as _rules
from sipbuild.generator.parser import tokens as _tokens
from sipbuild.generator.resolver import resolver as _resolver
from sipbuild.generator.scoped_name import ScopedName

# The generator's own types, as its modules import them.
ArgumentType = _utils.ArgumentType
CachedName = _utils.CachedName
MappedType = _resolver.MappedType
IfaceFile = _utils.IfaceFile
WrappedClass = _resolver.WrappedClass
# The dataclass that describes a whole parsed module: the one the parser manager uses that
# holds the module's classes, mapped types and typedefs.
ModuleDescription = next(
    t for t in vars(_parser_manager).values()
    if isinstance(t, type) and dataclasses.is_dataclass(t)
    and {'classes', 'mapped_types', 'typedefs'} <= {f.name for f in dataclasses.fields(t)})


# The code paths of the accelerated look-ups that a run went through, by name. With
# VELM_SIPFAST_PATHS=FILE set, they are written to FILE (one a line) when the run ends, so
# that a test can check that a tree exercises every one of them (PATHS lists them all).
PATHS = (
    'index rebuilt', 'index caught up', 'index front insertion',
    'enum found', 'class found', 'external class passed over',
    'mapped type by name', 'mapped type by template', 'mapped type of another kind',
    'mapped type not found', 'typedef found',
    'pool name with own bytes', 'pool name sharing a tail',
    'scope enum checked', 'scope variable checked', 'scope class checked',
    'class filed under its new scope',
    'name new', 'name cached', 'name taken from its line',
    'imported class pruned', 'imported class kept for the hierarchy',
    'imported class kept for a member',
    'virtual handler new', 'virtual handler shared', 'visible member hidden',
    'python outputs forked',
)
_seen = set()
_hit = _seen.add


def _write_paths():
    path = os.environ.get('VELM_SIPFAST_PATHS')
    if path:
        with open(path, 'w') as f:
            f.write(''.join(p + '\n' for p in sorted(_seen)))


atexit.register(_write_paths)


class _JournalList(list):
    """A list that records appends and insertions at index 0 in a journal.

    Any other change starts a new generation with an empty journal, which tells indexes
    built on the list to rebuild themselves.
    """

    __slots__ = ('generation', 'journal')

    def __init__(self, *args):
        super().__init__(*args)
        self.generation = 0
        self.journal = []

    def _reset(self):
        self.generation += 1
        self.journal = []

    def append(self, item):
        super().append(item)
        self.journal.append((False, item))

    def insert(self, index, item):
        super().insert(index, item)
        if index == 0 or (index < 0 and len(self) == 1):
            self.journal.append((True, item))
        else:
            self._reset()

    def extend(self, items):
        items = list(items)
        super().extend(items)
        self.journal.extend((False, i) for i in items)

    def __iadd__(self, items):
        self.extend(items)
        return self


def _mutator(name):
    base = getattr(list, name)

    def method(self, *args, **kwargs):
        result = base(self, *args, **kwargs)
        self._reset()
        return result

    method.__name__ = name
    return method


for _name in ('remove', 'pop', 'clear', 'sort', 'reverse', '__setitem__', '__delitem__',
              '__imul__'):
    setattr(_JournalList, _name, _mutator(_name))


def _journalled_field(name):
    """Replaces a list field of the parsed module's dataclass by a journalled list."""
    key = '_vlm_' + name

    def get(self):
        return self.__dict__[key]

    def set_(self, value):
        if not isinstance(value, _JournalList):
            value = _JournalList(value)
        self.__dict__[key] = value

    setattr(ModuleDescription, name, property(get, set_))


for _name in ('classes', 'enums', 'variables', 'mapped_types', 'typedefs', 'virtual_handlers'):
    _journalled_field(_name)


class _Index:
    """A map from a key to the list's items with that key, in list order.

    `key_of` gives an item's key, or None for an item that is never found.
    """

    def __init__(self, key_of):
        self._key_of = key_of
        self._list = None
        self._generation = None
        self._position = 0
        self._map = {}

    def lookup(self, lst, key):
        if (lst is not self._list or lst.generation != self._generation
                or len(lst.journal) < self._position):
            self._rebuild(lst)
        elif len(lst.journal) > self._position:
            self._catch_up(lst)
        return self._map.get(key, ())

    def _rebuild(self, lst):
        _hit('index rebuilt')
        self._list = lst
        self._generation = lst.generation
        self._position = len(lst.journal)
        self._map = {}
        for item in lst:
            k = self._key_of(item)
            if k is not None:
                self._map.setdefault(k, []).append(item)

    def _catch_up(self, lst):
        _hit('index caught up')
        for at_front, item in lst.journal[self._position:]:
            k = self._key_of(item)
            if k is None:
                continue
            items = self._map.setdefault(k, [])
            if at_front:
                _hit('index front insertion')
                items.insert(0, item)
            else:
                items.append(item)
        self._position = len(lst.journal)


def _name_key(scoped_name):
    return None if scoped_name is None else tuple(scoped_name._name)


# ------------------------------------------------------------------ resolver look-ups

_class_index = _Index(lambda klass: _name_key(klass.iface_file.fq_cpp_name))
_enum_index = _Index(lambda enum: _name_key(enum.fq_cpp_name))


def _search_enums(spec, scoped_name, type):
    """ Search the enums for a name and resolve the type. """
    for enum in _enum_index.lookup(spec.enums, tuple(scoped_name._name)):
        _hit('enum found')
        type.type = ArgumentType.ENUM
        type.definition = enum
        break


def _search_classes(spec, mod, scoped_name, type):
    """ Search the classes for one with a particular name and resolve it as a type. """
    for klass in _class_index.lookup(spec.classes, tuple(scoped_name._name)):
        # An external class is only seen from the module that declared it.
        if klass.external and klass.iface_file.module is not mod:
            _hit('external class passed over')
            continue
        _hit('class found')
        type.type = ArgumentType.CLASS
        type.definition = klass
        type.type_hints = _resolver._merged_type_hints(type.type_hints, klass.type_hints)
        break


def _stripped(scoped_name):
    names = scoped_name._name
    return tuple(names[1:]) if names and names[0] == '' else tuple(names)


def _mapped_type_key(mapped_type):
    """The key under which a mapped type can match a named or template type."""
    t = mapped_type.type
    if t.type is ArgumentType.DEFINED:
        return _stripped(t.definition)
    if t.type in (ArgumentType.CLASS, ArgumentType.MAPPED):
        return _stripped(t.definition.iface_file.fq_cpp_name)
    if t.type is ArgumentType.ENUM:
        return None if t.definition.fq_cpp_name is None else _stripped(t.definition.fq_cpp_name)
    if t.type is ArgumentType.TEMPLATE:
        return ('<>', _stripped(t.definition.cpp_name), len(t.definition.types.args))
    return None


_mapped_type_index = _Index(_mapped_type_key)


def _search_mapped_types(spec, mod, type, scoped_name=None):
    """ Search the mapped types for a name and resolve the type.

    Only a mapped type of the same name can match a named or template type, so those are
    the ones compared (in list order); any other kind of type is compared with all.
    """

    # Patch back to defined types so we can use same_base_type().
    if scoped_name is not None:
        orig_name = type.definition
        type.definition = scoped_name
        type.type = ArgumentType.DEFINED

    if type.type is ArgumentType.DEFINED:
        kind = 'mapped type by name'
        candidates = _mapped_type_index.lookup(spec.mapped_types, _stripped(type.definition))
    elif type.type is ArgumentType.TEMPLATE:
        kind = 'mapped type by template'
        candidates = _mapped_type_index.lookup(spec.mapped_types,
                ('<>', _stripped(type.definition.cpp_name), len(type.definition.types.args)))
    else:
        kind = 'mapped type of another kind'
        candidates = spec.mapped_types

    for mapped_type in candidates:
        if _utils.same_base_type(mapped_type.type, type):
            _hit(kind)
            break
    else:
        _hit('mapped type not found')
        # Restore because we didn't find anything.
        if scoped_name is not None:
            type.definition = orig_name
            type.type = ArgumentType.NONE

        return

    _resolver._replace_template_type(mapped_type, type)


_typedef_index = _Index(lambda typedef: _name_key(typedef.fq_cpp_name))


def search_typedefs(spec, cpp_name, type):
    """ Search the typedefs and update the given type from any definition. """

    # Look for the name.
    fq_cpp_name = ScopedName(cpp_name)
    fq_cpp_name.make_absolute()

    for typedef in _typedef_index.lookup(spec.typedefs, tuple(fq_cpp_name._name)):
        break
    else:
        return
    _hit('typedef found')

    # Update the type.
    type.type = typedef.type.type
    type.allow_none = type.allow_none or typedef.type.allow_none
    type.definition = typedef.type.definition
    type.derefs.extend(typedef.type.derefs)
    type.disallow_none = type.disallow_none or typedef.type.disallow_none
    type.is_const = type.is_const or typedef.type.is_const
    type.is_reference = type.is_reference or typedef.type.is_reference
    type.type_hints = type.type_hints or typedef.type.type_hints

    # Remember the original typedef.
    if type.original_typedef is None:
        type.original_typedef = typedef


def _set_string_pool_offsets(spec):
    """ Set the offset into the string pool for every used name.

    The names are sorted longest first. A used name that is the tail of an earlier used
    name (the first such one in list order that is not itself a tail) shares its bytes;
    every other used name gets the next offset. The tails of each name that got its own
    bytes are kept in a map, so that the first such name is found without a scan.
    """
    offset = 0
    tails = {}

    for name in spec.name_cache:
        if not name.used:
            continue

        text = name.name
        name_len = len(text)
        owner = tails.get(text)
        if owner is not None and len(owner.name) > name_len:
            _hit('pool name sharing a tail')
            name.is_substring = True
            name.offset = owner.offset + len(owner.name) - name_len
            continue

        if not name.is_substring:
            _hit('pool name with own bytes')
            name.offset = offset
            offset += name_len + 1
            for i in range(1, name_len + 1):
                tails.setdefault(text[i:], name)


def _signature_shape(signature):
    """What a strict comparison of two signatures requires to be equal, besides the types
    themselves: the result's and each argument's reference, pointer depth and constness, the
    result's None handling and each argument's direction."""
    r = signature.result
    return (r.is_reference, len(r.derefs), r.is_const, r.allow_none, r.disallow_none,
            tuple((a.is_reference, len(a.derefs), a.is_const, a.is_in, a.is_out)
                  for a in signature.args))


def _virtual_handler_key(code, abort_on_exception, py_signature):
    return (id(code), abort_on_exception, _signature_shape(py_signature))


_virtual_handler_index = _Index(lambda handler: _virtual_handler_key(
    handler.virtual_catcher_code, handler.abort_on_exception, handler.py_signature))


def _get_virtual_handler(parsed, overload, klass, error_log):
    """ Get the virtual handler for an overload.

    A handler can serve an overload only when they have the same catcher code, the same
    abort-on-exception flag and signatures of the same shape, so only the handlers with the
    overload's key are checked (in list order, the first suitable one is taken).
    """

    for handler in _virtual_handler_index.lookup(parsed.virtual_handlers, _virtual_handler_key(
            overload.virtual_catcher_code, overload.abort_on_exception, overload.py_signature)):
        if _resolver._check_virtual_handler(parsed, overload, handler):
            _hit('virtual handler shared')
            return handler

    _hit('virtual handler new')

    # Create a new one.
    handler = _resolver.VirtualHandler(overload.cpp_signature, overload.py_signature,
            overload.virtual_catcher_code,
            _resolver._get_virtual_error_handler(parsed, overload, klass, error_log))

    handler.handler_nr = parsed.nr_virtual_handlers
    parsed.nr_virtual_handlers += 1

    if overload.factory or overload.transfer is _resolver.Transfer.TRANSFER_BACK:
        handler.transfer_result = True

    if overload.abort_on_exception:
        handler.abort_on_exception = True

    parsed.virtual_handlers.insert(0, handler)

    return handler


def _get_visible_py_members(parsed, klass):
    """ Set the list of visible Python member functions for a class.

    A member is visible unless one of the same Python name (the same cached name object)
    is already in the list, so those names are kept in a set; the overloads of each class of
    the MRO are grouped by their member once, in their order.
    """

    seen = {id(visible.member.py_name) for visible in klass.visible_members}

    for mro_klass in klass.mro:
        by_member = None

        for member in mro_klass.members:
            if id(member.py_name) in seen:
                _hit('visible member hidden')
                continue

            seen.add(id(member.py_name))
            klass.visible_members.insert(0, _resolver.VisibleMember(member, mro_klass))

            if by_member is None:
                by_member = {}
                for overload in mro_klass.overloads:
                    by_member.setdefault(id(overload.common), []).append(overload)

            for overload in by_member.get(id(member), ()):
                need_types = False

                # If the visible overload is abstract then it hasn't had a concrete
                # implementation so this class must also be abstract.
                if overload.is_abstract:
                    klass.is_abstract = True

                if klass.iface_file.module is parsed.module and (klass is mro_klass or (overload.access_specifier is _resolver.AccessSpecifier.PROTECTED and klass.has_shadow)):
                    need_types = True
                    member.py_name.used = True

                _resolver._iface_files_are_used_by_overload(parsed, klass.iface_file.used,
                        overload, need_types=need_types)


# ------------------------------------------------------------------ equality

# The generator tests whether an interface file or a class is in a list with `in`, which
# compares the object with each element through its dataclass __eq__: a tuple of every field
# of each, compared in order (the first field of a class is its interface file, and the
# second of an interface file its C++ name, itself a dataclass). Two such objects can only be
# equal when those first fields are, so they are compared first and the whole comparison is
# made only when they are equal: the same result without building the tuples of every
# element of the list.

_full_eq = {}


def _iface_file_eq(self, other):
    if other.__class__ is not self.__class__:
        return NotImplemented
    if self.type is not other.type:
        return False
    a, b = self.cpp_name, other.cpp_name
    if (a is not b and a.__class__ is CachedName and b.__class__ is CachedName
            and a.name != b.name):
        return False
    return _full_eq[IfaceFile](self, other)


def _class_eq(self, other):
    if other.__class__ is not self.__class__:
        return NotImplemented
    a, b = self.iface_file, other.iface_file
    if a is not b and a.__class__ is IfaceFile and _iface_file_eq(a, b) is False:
        return False
    return _full_eq[WrappedClass](self, other)


# ------------------------------------------------------------------ parser look-ups

def _scope_key(item):
    return id(item.scope)


_scoped_enum_index = _Index(_scope_key)
_scoped_variable_index = _Index(_scope_key)


def check_attributes(self, p, symbol, py_name, is_function=False, ignore=None):
    """ Check that a Python name will not clash with another object in the
    same Python scope.
    """

    # We don't do any check for a non-strict parse.
    if not self.parsed_module.is_strict:
        return

    # Report a name clash with something.
    def clash(thing):
        self.parser_error(p, symbol,
                "there is already {0} in scope called '{1}'".format(thing, py_name))

    scope = self.scope

    # Check the enums.
    for ed in _scoped_enum_index.lookup(self.parsed_module.enums, id(scope)):
        if ed.py_name is None or ed.scope is not scope:
            continue
        _hit('scope enum checked')

        if ed.py_name.name == py_name:
            clash("an enum")

        if not ed.is_scoped:
            for emd in ed.members:
                if emd.py_name.name == py_name:
                    clash("an enum member")

    # Only check the members if this attribute isn't a member because we
    # can handle members with the same name in the same scope.
    if not is_function:
        if scope is None:
            members = self.module_state.module.global_functions
            thing = "a function"
        else:
            members = scope.members
            thing = "a method"

        for md in members:
            if md.py_name.name == py_name:
                clash(thing)
                break

    # There is nothing more to check in mapped types.
    if isinstance(scope, MappedType):
        return

    # Check the variables.
    for vd in _scoped_variable_index.lookup(self.parsed_module.variables, id(scope)):
        if vd.scope is not scope:
            continue
        _hit('scope variable checked')

        if vd.py_name.name == py_name:
            clash("a variable")
            break

    # Check the classes.
    for cd in _classes_by_scope.lookup(self.parsed_module.classes, id(scope)):
        # A class will have already been added to the scope and this will tell us to
        # ignore it.
        if cd.scope is not scope or cd is ignore or cd.external:
            continue
        _hit('scope class checked')

        if cd.py_name.name == py_name:
            clash("a class or namespace")

    if scope is None:
        # Check the exceptions.
        for xd in self.parsed_module.exceptions:
            if xd.py_name is not None and xd.py_name == py_name:
                clash("an exception")
                break
    else:
        # Check the properties.
        for pd in scope.properties:
            if pd.name.name == py_name:
                clash("a property")
                break


class _ClassesByScope(_Index):
    """The classes of a journalled list by the identity of their scope, for the name checks.

    The order of the classes of a scope does not matter to the checks (each clash is
    reported with the same text). A class's scope is set when it is defined, which may be
    long after a use of its name put it in the list: the parser's new_class() reports it
    here (moved()), and the class is filed under its new scope.
    """

    def __init__(self):
        super().__init__(self._file)
        self._keys = {}

    def _file(self, klass):
        key = id(klass.scope)
        self._keys[id(klass)] = key
        return key

    def _rebuild(self, lst):
        self._keys = {}
        super()._rebuild(lst)

    def moved(self, klass):
        old = self._keys.get(id(klass))
        new = id(klass.scope)
        if old is None or old == new:
            return
        _hit('class filed under its new scope')
        items = self._map[old]
        for i, item in enumerate(items):
            if item is klass:
                del items[i]
                break
        self._keys[id(klass)] = new
        self._map.setdefault(new, []).append(klass)


_classes_by_scope = _ClassesByScope()
_original_new_class = _parser_manager.ParserManager.new_class
_original_manager_init = _parser_manager.ParserManager.__init__


def _manager_init(self, *args, **kwargs):
    _original_manager_init(self, *args, **kwargs)
    # The description of the module that the manager fills, under a name of our own.
    self.parsed_module = next(v for v in vars(self).values() if isinstance(v, ModuleDescription))


def _new_class(self, *args, **kwargs):
    klass = _original_new_class(self, *args, **kwargs)
    _classes_by_scope.moved(klass)
    return klass


def cached_name(spec, name):
    """ Add a name to the cache if necessary and return the cached name. """

    # The names already cached, by text, kept beside the cache's own lines, with the
    # number of entries of each line that the map has seen.
    index = spec.__dict__.get('_vlm_names')
    if index is None or index[0] is not spec.name_cache:
        index = (spec.name_cache, {}, {})
        spec.__dict__['_vlm_names'] = index
    cache, names, seen = index

    nd = names.get(name)
    if nd is not None:
        _hit('name cached')
        return nd

    # Entries put in a line by other means are taken into the map first.
    length = len(name)
    line = cache.setdefault(length, [])
    if seen.get(length, 0) != len(line):
        for entry in line:
            names.setdefault(entry.name, entry)
        seen[length] = len(line)
        nd = names.get(name)
        if nd is not None:
            _hit('name taken from its line')
            return nd

    _hit('name new')
    nd = CachedName(name)
    line.append(nd)
    names[name] = nd
    seen[length] = len(line)

    return nd


# ------------------------------------------------------------------ conversion to C

def _unreachable_imported_classes(spec):
    """The classes of imported modules that no part of the main module's code depends on.

    The conversion of the parsed module to the C generator's structures keeps every
    converted object in linked lists that it searches linearly, so its time grows with the
    square of the number of members and overloads, most of which belong to the imported
    PyQt5 classes. The main module's code needs the members of an imported class only
    where the class is in the hierarchy of one of its own classes (inherited and virtual
    members) or where a member was declared by the main module.
    """
    main = spec.module
    keep = set()
    for klass in spec.classes:
        if klass.iface_file.module is main:
            for base in klass.mro:
                keep.add(id(base))
            scope = klass.scope
            while scope is not None:
                keep.add(id(scope))
                scope = scope.scope
    unreachable = []
    for klass in spec.classes:
        if klass.iface_file.module is main:
            continue
        if id(klass) in keep:
            _hit('imported class kept for the hierarchy')
            continue
        if any(member.module is main for member in klass.members):
            _hit('imported class kept for a member')
            continue
        _hit('imported class pruned')
        unreachable.append(klass)
    return unreachable


_PRUNED = ('members', 'overloads', 'visible_members', 'virtual_overloads')


def _py2c(spec, encoding):
    """Converts the parsed module with the members of unreachable imported classes left
    out, and puts them back afterwards for the outputs written from Python.

    The outputs written from Python (the .pyi file, and any .api file or extracts) are
    written by a forked copy of this process meanwhile (see _fork_python_outputs)."""
    if _fork_python_outputs() == 0:
        return None
    saved = []
    for klass in _unreachable_imported_classes(spec):
        saved.append((klass, [getattr(klass, a) for a in _PRUNED]))
        for a in _PRUNED:
            setattr(klass, a, [])
    try:
        return _original_py2c(spec, encoding)
    finally:
        for klass, values in saved:
            for a, v in zip(_PRUNED, values):
                setattr(klass, a, v)


_original_py2c = None


# ------------------------------------------------------------------ outputs written from Python

# The conversion to C and the C code writer take as long as writing the .pyi file from the
# resolved module, and neither changes what the other reads: a forked copy of the process,
# made when the module is resolved and before anything is converted, writes the outputs
# that sip-build writes from Python and ends where the C code would be written, while this
# process converts the module and writes the C code. Each writes what the one process
# would have written in sequence.

_python_outputs = ('output_api', 'output_extract', 'output_pyi')


def _fork_python_outputs():
    """Forks the writer of the Python outputs; returns 0 in it, its process id in this
    process, or None when it was not forked (no fork(), or VELM_SIPFAST_FORK=0)."""
    from sipbuild import bindings
    if not hasattr(os, 'fork') or os.environ.get('VELM_SIPFAST_FORK') == '0':
        return None
    _hit('python outputs forked')
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        bindings.generateCode = _python_outputs_written
        return 0
    saved = {name: getattr(bindings, name) for name in _python_outputs + ('generateCode',)}
    for name in _python_outputs:
        setattr(bindings, name, _written_by_the_fork)

    def generate_code(*args, **kwargs):
        try:
            return saved['generateCode'](*args, **kwargs)
        finally:
            for name, function in saved.items():
                setattr(bindings, name, function)
            status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
            if status != 0:
                sys.exit('sip-build: writing the .pyi file failed (exit status %d)' % status)

    bindings.generateCode = generate_code
    return pid


def _written_by_the_fork(*args, **kwargs):
    pass


def _python_outputs_written(*args, **kwargs):
    """Ends the forked writer where the C code would be written."""
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(0)


def install():
    """Puts the indexed look-ups in place of the generator's own."""
    _resolver._search_enums = _search_enums
    _resolver._search_classes = _search_classes
    _resolver._set_string_pool_offsets = _set_string_pool_offsets
    _resolver._search_mapped_types = _search_mapped_types
    _resolver._get_virtual_handler = _get_virtual_handler
    _resolver._get_visible_py_members = _get_visible_py_members
    for klass, eq in ((IfaceFile, _iface_file_eq), (WrappedClass, _class_eq)):
        if klass not in _full_eq:
            _full_eq[klass] = klass.__eq__
            klass.__eq__ = eq
    # Code blocks and C comments are read a run of characters at a time instead of one
    # character per token: the run stops before anything that another rule of the state
    # matches (a newline, and the '%' of %End or the '*' of */), which are then matched as
    # before, so the text, the line numbers and the tokens are the same.
    _tokens.t_code_CH.__doc__ = r'[^%\n]+|.'
    _tokens.t_ccomment_CH.__doc__ = r'[^*\n]+|.'
    _parser_manager.ParserManager.check_attributes = check_attributes
    _parser_manager.ParserManager.new_class = _new_class
    _parser_manager.ParserManager.__init__ = _manager_init
    global _original_py2c
    from sipbuild import bindings as _bindings
    if _original_py2c is None:
        _original_py2c = _bindings.py2c
    _bindings.py2c = _py2c
    for mod in (_utils, _parser_manager, _rules, _resolver, _instantiations):
        mod.cached_name = cached_name
        if hasattr(mod, 'search_typedefs'):
            mod.search_typedefs = search_typedefs


# A size-segregated allocator for the generator's process. The conversion to C keeps what
# it has converted in linked lists of small nodes that it walks for every look-up; with the
# system allocator those nodes lie scattered between the larger blocks allocated with them
# and each step of a walk is a cache miss, with one of these allocators they lie side by
# side. The output is the same; the conversion takes a fifth of the time.
_ALLOCATORS = ('libmimalloc.so.2', 'libjemalloc.so.2', 'libtcmalloc_minimal.so.4')


def _allocator():
    import sysconfig
    multiarch = sysconfig.get_config_var('MULTIARCH') or ''
    for name in _ALLOCATORS:
        for directory in (os.path.join('/usr/lib', multiarch), '/usr/lib'):
            path = os.path.join(directory, name)
            if os.path.exists(path):
                return path
    return None


def _run_with_allocator(argv):
    """Starts this generator again with the allocator preloaded, unless it already runs with
    it, none is installed, VELM_SIPFAST_ALLOCATOR=0, or something else is preloaded already
    (a sanitizer's runtime, which must come first and brings its own allocator)."""
    if (os.environ.get('VELM_SIPFAST_ALLOCATOR') == '0' or os.environ.get('_VELM_SIPFAST_PRELOADED')
            or os.environ.get('LD_PRELOAD')):
        return
    path = _allocator()
    if path is None:
        return
    env = dict(os.environ, _VELM_SIPFAST_PRELOADED='1', LD_PRELOAD=path)
    sys.stdout.flush()
    sys.stderr.flush()
    os.execve(sys.executable, [sys.executable, os.path.abspath(__file__)] + argv, env)


def main(argv):
    _run_with_allocator(argv)
    install()
    from sipbuild.tools.build import main as sip_build_main
    sys.argv = ['sip-build'] + argv
    return sip_build_main()


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
