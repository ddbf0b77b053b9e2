"""Protected members of the library classes are callable on any instance.

The generator gives every member declared in a protected section of a .sip file a check that
refuses objects not created from Python ("no access to protected functions or signals for
objects not created from Python"), although the generated code reaches protected members as
public ones. Such members are therefore declared in a public section. This test walks the
declarations of every bound class for members left in a protected section; constructors (which
only decide who may create the class) and static members (which have no instance to check) are
not affected by the check.
"""

import os
import re

from velm import _core

ROOT = os.path.join(os.path.dirname(__file__), '..', '..', 'core')

ACCESS = re.compile(r'^\s*(public|protected|private)(\s+slots)?\s*:\s*$|^\s*(signals)\s*:\s*$')
CLASS = re.compile(r'^\s*(?:class|struct)\s+(\w+)\b[^;]*$')
BLOCK = re.compile(r'^\s*%(\w*Code|Docstring)\b')


def scan(lines, where):
    """The members of the given .sip lines that stand in a protected section."""
    found = []
    classes, access, in_block = [], None, False
    for number, line in enumerate(lines, 1):
        code = line.split('//', 1)[0]
        if in_block:
            in_block = not code.strip().startswith('%End')
            continue
        if BLOCK.match(code):
            in_block = True
            continue
        m = CLASS.match(code)
        if m:
            indent = len(code) - len(code.lstrip())
            classes.append((m.group(1), indent, access))
            access = 'private' if code.lstrip().startswith('class') else 'public'
            continue
        m = ACCESS.match(code)
        if m:
            access = m.group(1) or m.group(3)
            continue
        # A class ends at the "};" indented as its head (an enum's "};" is deeper); the
        # enclosing class's access applies again after a nested class.
        if code.lstrip().startswith('};') and classes and \
                len(code) - len(code.lstrip()) == classes[-1][1]:
            access = classes.pop()[2]
            continue
        if access != 'protected' or not classes or '(' not in code:
            continue
        decl = code.strip()
        member = re.match(r'(?:[\w:<>,*&\s]*?[\s*&])?(~?\w+|operator\W+)\s*\(', decl)
        name = classes[-1][0]
        if not member or decl.startswith('static ') or member.group(1) in (name, '~' + name):
            continue
        found.append('%s:%d %s.%s' % (where, number, name, member.group(1)))
    return found


def protected_members():
    found = []
    for folder, _, files in os.walk(ROOT):
        for name in sorted(files):
            if name.endswith('.sip'):
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8') as f:
                    found += scan(f.readlines(), os.path.relpath(path, ROOT))
    return found


SAMPLE = """class VlmThing : VlmBase
{
%Docstring
  protected:
    void notAMember();
%End
  public:
    VlmThing();
    int count() const;
  protected:
    VlmThing( int n );
    static int helper( int n );
    virtual bool childCount() const;
%MethodCode
    sipRes = 0;
%End
    void setSomething( const VlmBase *b );
  public:
    int other() const;
    struct Inner
    {
      enum Kind
      {
        A,
      };
      int x() const;
    };
  protected:
    void afterInner();
};
"""


def test_walker_finds_members_of_protected_sections():
    assert scan(SAMPLE.splitlines(True), 'x.sip') == ['x.sip:13 VlmThing.childCount',
                                                     'x.sip:17 VlmThing.setSomething',
                                                     'x.sip:29 VlmThing.afterInner']
    assert len(protected_members()) == 0 and hasattr(_core, 'VlmGeometryCollection')


def test_no_member_is_left_in_a_protected_section():
    assert protected_members() == []


def test_protected_member_runs_on_a_library_object():
    from velm._core import VlmPropertyTransformer as T
    for kind in (T.GenericNumericTransformer, T.SizeScaleTransformer, T.ColorRampTransformer):
        t = T.create(kind)
        # made by the library: a plain object, not one created from Python
        assert type(t).__name__ != 'VlmPropertyTransformer'
        assert t.transformNumeric(5.0) == 5.0
        assert type(t).transformNumeric(t, 2.5) == 2.5
