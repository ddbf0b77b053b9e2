"""Generates the binding sources with sip-build and places them where CMake expects them.

sip-build writes `sip_<name>part<k>.cpp` for k < min(parts, number of sources), so a small
module has fewer parts than asked; the missing parts are written empty so that CMake can list
a fixed set of files. Files are replaced only when their content changed, which keeps
make from recompiling parts that came out the same. `#line` directives are rewritten to
paths relative to the source tree, so that the generated code (and the compiler cache) does
not depend on where the checkout lives.

The sip runtime passes a null value to a variable's setter when the attribute is deleted
(`del obj.member`), and the generated setters convert it without a check: the process
crashes or gets a SystemError. Every generated setter is therefore given a first statement
that refuses the deletion with an AttributeError.

The setter of a `char *` variable keeps the bytes object that its pointer points into,
but takes one reference more than the conversion gave it: no assigned value was ever
freed. The extra reference is taken only for None, the one value that the
conversion returns without a new reference.

Pickling a wrapper whose C++ object was deleted made the sip runtime call the class's pickle
code with a null pointer (the runtime has already raised the "has been deleted" error):
every generated pickle function therefore returns at once on a null pointer.

The generated `__len__` and `__hash__` slots return 0 when the C++ object is gone, with
the "has been deleted" error set, where the interpreter expects -1: len() and hash() then
returned 0 and the error surfaced at some later, unrelated operation. They return -1.

A wrapper of a pure virtual that is called through the class without an instance raises
the abstract-method error after its arguments have been converted, and the generated code
returns without releasing the converted temporaries (a leak per call). The releases that
the wrapper's exception handler makes are copied in front of that early return.

With cooperative initialisation (call_super_init) every constructor overload is parsed
with a dict that collects the keyword arguments it does not know, to be handed on to the
next class's __init__. The first overload whose own arguments are all optional (the one
without arguments) then matched any call made with keywords (`VlmPointXY(x=1, y=2)`) and
handed all of them on, which raised "unknown keyword argument". Every constructor is
therefore given a first pass in which the overloads are tried strictly, so that keywords
select the overload they name; only when none matches are they tried again collecting
unknown keywords for cooperative subclasses (vlmInitStrictFirst, written into every part).
The same function tells a module that defines VLM_WATCH_CREATED of every object that a Python
constructor made, so that the module can watch it for its deletion by the library.

The type stub (`_core.pyi`) is shipped beside the module, and two forms the generator writes
there are not valid Python, which stops a type checker before it reads anything: a member
whose Python name is a keyword (`None = ...`, from a /PyName=None/ annotation; Python code
reaches it with getattr) becomes a comment, and a method with an argument named `self` gets
`_self` as the name of its first, bound argument (the keyword `self=` stays as the library
names it). The generator also writes the functions of a namespace as methods that take
`self`; they become static methods. The members of an enumeration are also declared in the
scope of the enumeration, where the module has them.

A pointer that a method returns without a transfer of ownership is one that its receiver
hands out and keeps owning (a layer's renderer, a symbol's layers). The generated code
wrapped it in a wrapper that Python does not own and nothing else: when the receiver's last
reference went, the receiver deleted the result under its wrapper. Every such generated
return goes through vlmHandOut (core/conversions/vlmhandout.h, included into every
part), and so does every element of a container of pointers that a method returns, which
makes the result keep its receiver's Python object alive, the association sip itself makes for data members, and lists
the result with its receiver, so that a receiver that the library deletes (a QObject deleted
by its owner, a part replaced through hand-written code calling vlmDetachWrapper) detaches
its results with it. Methods with hand-written code are left as their code makes them.

The generator itself runs through sipfast.py (indexed look-ups in front of sip-build's
own, the same output; scripts/sipcheck.py compares the two byte for byte), one process per
binding, all at once.

Usage: sipgen.py SOURCE_DIR STAGING_DIR OUT_DIR PARTS BINDINGS...
"""

import bisect
import concurrent.futures
import keyword
import os
import re
import shutil
import signal
import subprocess
import sys
import threading


def _rewrite_lines(text, source_dir, staging_dir, out_dir, name):
    src = source_dir.rstrip('/') + '/'
    stage = os.path.join(staging_dir, name).rstrip('/') + '/'
    out = os.path.join(out_dir, name).rstrip('/') + '/'

    def fix(m):
        path = m.group(2)
        if path.startswith(stage):
            path = os.path.relpath(out + path[len(stage):], source_dir)
        elif path.startswith(src):
            path = path[len(src):]
        return '%s"%s"' % (m.group(1), path)

    return re.sub(r'^(#line \d+ )"([^"]*)"', fix, text, flags=re.M)


_SETTER = re.compile(
    r'^(static int (varset_\w+)\(void \*\w*, PyObject \*sipPy, PyObject \*\w*\)\n\{\n)',
    re.M)
_SETTER_NAME = re.compile(r'\{\w+Variable, (sipName_\w+), [^,]+, \(PyMethodDef \*\)(varset_\w+),')


def _setter_names(texts):
    """Maps each generated setter function to the sipName_ string of its attribute."""
    names = {}
    for text in texts:
        for m in _SETTER_NAME.finditer(text):
            names[m.group(2)] = m.group(1)
    return names


def _reject_deletion(text, names):
    def fix(m):
        name = names.get(m.group(2))
        if name:
            error = ('PyErr_Format(PyExc_AttributeError, "can\'t delete attribute \'%%s\'", %s);'
                     % name)
        else:
            error = 'PyErr_SetString(PyExc_AttributeError, "can\'t delete attribute");'
        return ('%s    if (!sipPy)\n    {\n        %s\n        return -1;\n    }\n\n'
                % (m.group(1), error))

    text, count = _SETTER.subn(fix, text)
    defined = len(re.findall(r'^static int varset_\w+\(', text, flags=re.M))
    if count != defined:
        sys.exit('sipgen: %d of %d variable setters have an unexpected form'
                 % (defined - count, defined))
    return text


_ABSTRACT = re.compile(
    r'^( *)if \(!sipOrigSelf\)\n *\{\n( *)(sipAbstractMethod\([^;]*\);\n *return SIP_NULLPTR;)',
    re.M)
_CATCH_RELEASES = re.compile(
    r'catch \(\.\.\.\)\n *\{\n *Py_BLOCK_THREADS\n\n((?:.*\n)*?) *void \*sipExcState')


def _release_before_abstract_error(text):
    out, pos = [], 0
    for m in _ABSTRACT.finditer(text):
        rest = text[m.end():]
        nxt = re.search(r'sipParse(?:Kwd)?Args\(|^}', rest, flags=re.M)
        scope = rest[:nxt.start()] if nxt else rest
        catch = _CATCH_RELEASES.search(scope)
        if catch is None:
            # hand-written code in place of the call: its temporaries are released after it,
            # in the lines that end the wrapper
            releases = re.findall(r'^ *(sipReleaseType\([^;]*\);)\n', scope, flags=re.M)
            if not releases and re.search(r'sipReleaseType\(', scope):
                sys.exit('sipgen: an abstract-method wrapper has an unexpected form')
        else:
            releases = [l.strip() for l in catch.group(1).splitlines() if l.strip()]
        if not releases:
            continue
        indent = m.group(2)
        out.append(text[pos:m.start(3)])
        out.append(''.join('%s\n%s' % (r, indent) for r in releases))
        pos = m.start(3)
    out.append(text[pos:])
    return ''.join(out)


_KEEP = re.compile(
    r'(= sipString_As\w+String\(&sipPy\);\n(?:(?!^}).*\n)*?( *)sipKeep = sipPy;\n)( *)Py_INCREF\(sipKeep\);\n',
    re.M)


def _keep_one_reference(text):
    return _KEEP.sub(lambda m: '%s%sif (sipKeep == Py_None)\n%s    Py_INCREF(sipKeep);\n'
                     % (m.group(1), m.group(3), m.group(3)), text)


_PICKLE = re.compile(r'^(static PyObject \*pickle_\w+\(void \*sipCppV\)\n\{\n)', re.M)


def _null_safe_pickle(text):
    text, count = _PICKLE.subn(r'\1    if (!sipCppV)\n        return SIP_NULLPTR;\n\n', text)
    if count != len(re.findall(r'^static PyObject \*pickle_\w+\(', text, flags=re.M)):
        sys.exit('sipgen: a pickle function has an unexpected form')
    return text


_SIZE_SLOT = re.compile(
    r'^(static (?:Py_ssize_t|long|Py_hash_t) slot_\w+___(?:len|hash)__\(PyObject \*sipSelf\)\n\{\n'
    r'(?:(?!\}).*\n)*? *if \(!sipCpp\)\n *return )0L?;', re.M)


def _size_slot_errors(text):
    return _SIZE_SLOT.sub(r'\1-1;', text)


_INIT_HELPER = '''
#ifndef VLM_INIT_STRICT_FIRST
#define VLM_INIT_STRICT_FIRST
// Runs a generated constructor function in two passes when keywords are given: first with
// every overload parsed strictly, so that the keywords select the overload that names them;
// only when none matches, again with the unknown keywords collected for the next class's
// __init__ (cooperative initialisation). Without the first pass, an overload whose arguments
// are all optional took any keyword call and handed its keywords on.
typedef void *( *VlmInitFunc )( sipSimpleWrapper *, PyObject *, PyObject *, PyObject **, PyObject **, PyObject ** );

static void *vlmInitStrictFirstRun( VlmInitFunc init, sipSimpleWrapper *self, PyObject *args, PyObject *kwds,
                                   PyObject **unused, PyObject **owner, PyObject **parseErr )
{
  if ( unused && kwds && PyDict_Size( kwds ) > 0 )
  {
    PyObject *strictErr = nullptr;
    void *cpp = init( self, args, kwds, nullptr, owner, &strictErr );
    if ( cpp )
    {
      Py_XDECREF( strictErr );
      return cpp;
    }
    if ( !strictErr || !PyList_Check( strictErr ) )
    {
      // An exception is pending (raised by a conversion or by the constructor).
      Py_XDECREF( *parseErr );
      *parseErr = strictErr;
      return nullptr;
    }
    Py_DECREF( strictErr );
  }
  return init( self, args, kwds, unused, owner, parseErr );
}

// A module that watches the objects the library may delete (VLM_WATCH_CREATED) is told of each
// object made by a Python constructor, as it is told by the runtime of each one it wraps.
static void *vlmInitStrictFirst( VlmInitFunc init, sipSimpleWrapper *self, PyObject *args, PyObject *kwds,
                                        PyObject **unused, PyObject **owner, PyObject **parseErr )
{
  void *cpp = vlmInitStrictFirstRun( init, self, args, kwds, unused, owner, parseErr );
#ifdef VLM_WATCH_CREATED
  if ( cpp )
    vlmWatchCreated( cpp, self );
#endif
  return cpp;
}

#endif
'''

_INIT_DEF = re.compile(
    r'^static void \*(init_type_\w+)\((sipSimpleWrapper \*\w*), PyObject \*sipArgs, '
    r'PyObject \*sipKwds, PyObject \*\*sipUnused, (PyObject \*\*\w*), PyObject \*\*sipParseErr\)\n\{\n',
    re.M)


def _strict_keywords_first(text):
    def fix(m):
        name, self_param, owner_param = m.group(1), m.group(2), m.group(3)
        params = '%s, PyObject *sipArgs, PyObject *sipKwds, PyObject **sipUnused, %s, ' \
                 'PyObject **sipParseErr' % (self_param, owner_param)
        return ('static void *%s_all(%s);\n\n'
                'static void *%s(sipSimpleWrapper *sipWrapper, PyObject *sipArgs, PyObject *sipKwds, '
                'PyObject **sipUnused, PyObject **sipOwnerArg, PyObject **sipParseErr)\n{\n'
                '    return vlmInitStrictFirst(%s_all, sipWrapper, sipArgs, sipKwds, sipUnused, '
                'sipOwnerArg, sipParseErr);\n}\n\n'
                'static void *%s_all(%s)\n{\n' % (name, params, name, name, name, params))

    text, count = _INIT_DEF.subn(fix, text)
    if count != len(re.findall(r'^static void \*init_type_\w+\(', text, flags=re.M)) - 2 * count:
        sys.exit('sipgen: a constructor function has an unexpected form')
    if count:
        include = re.search(r'^#include "sipAPI\w+\.h"\n', text, flags=re.M)
        if not include:
            sys.exit('sipgen: a generated part does not include its module header')
        text = text[:include.end()] + _INIT_HELPER + text[include.end():]
    return text


# What every generated part includes after the sip API: vlmHandOut() and its helpers.
_HAND_OUT_INCLUDE = '#include "vlmhandout.h"\n'

_HAND_OUT_RETURN = re.compile(
    r'^( *)return (sipConvertFromType\((?:const_cast< ::\w+ \*>\(sipRes\)|sipRes),sipType_\w+,'
    r'SIP_NULLPTR\)|sipConvertFromNewType\(sipRes,sipType_Q\w*?_01[01]1\w*,SIP_NULLPTR\));$', re.M)
_WRAPPER_START = re.compile(
    r'^static PyObject \*(?:meth|slot)_\w+?(_clone)?\(PyObject \*(sipSelf)?[,)]', re.M)


def _hand_out_keeps_holder(text):
    """Every pointer that a method's generated call returns without a transfer of ownership
    (no /Factory/, /Transfer/ or /TransferBack/) is what the receiver hands out: its wrapper
    goes through vlmHandOut with the receiver. Methods with hand-written code look after their
    results themselves (that code is found by its #line directives), unless the code says
    `vlmHandOut:` in a comment."""
    # a clone is a new object, not a part of the receiver (it is not owned by Python as the
    # classes that declare it say, and is left so)
    starts = [(m.start(), m.group(2) is not None and m.group(1) is None)
              for m in _WRAPPER_START.finditer(text)]
    offsets = [s for s, _ in starts]
    out, pos, count = [], 0, 0
    for m in _HAND_OUT_RETURN.finditer(text):
        i = bisect.bisect_right(offsets, m.start()) - 1
        if i < 0 or not starts[i][1]:
            continue
        body = text[starts[i][0]:m.start()]
        parse = max(body.rfind('sipParseArgs('), body.rfind('sipParseKwdArgs('),
                    body.rfind('sipParsePair('), 0)
        region = body[parse:]
        if '#line ' in region and 'vlmHandOut:' not in region:
            continue
        out.append(text[pos:m.start()])
        # a container of pointers (its type's name has a pointer element, const or not:
        # _0101 or _0111) is handed out element by element
        func = 'vlmHandOutEach' if m.group(2).startswith('sipConvertFromNewType') else 'vlmHandOut'
        out.append('%sreturn %s(%s, sipSelf);' % (m.group(1), func, m.group(2)))
        pos = m.end()
        count += 1
    out.append(text[pos:])
    text = ''.join(out)
    include = re.search(r'^#include "sipAPI\w+\.h"\n', text, flags=re.M)
    if include:
        text = text[:include.end()] + _HAND_OUT_INCLUDE + text[include.end():]
    return text


_STUB_KEYWORD_MEMBER = re.compile(
    r'^( *)(%s)( = \.\.\. # type: .*)$' % '|'.join(keyword.kwlist), re.M)
_STUB_SELF_ARGUMENT = re.compile(r'^( *def \w+\()self(, (?:[^()]*, )?self: )', re.M)


_STUB_METHOD = re.compile(r'^(    def \w+\()self(?:, |(?=\)))', re.M)


def _namespaces(source_dir, name):
    """The names of the namespaces that a binding's .sip files declare at their top level."""
    folder = os.path.join(source_dir, name.lstrip('_'))
    found = set()
    for root, _, files in os.walk(folder):
        for fname in files:
            if fname.endswith('.sip'):
                with open(os.path.join(root, fname), encoding='utf-8') as f:
                    found.update(re.findall(r'^namespace (\w+)', f.read(), flags=re.M))
    return found


def _static_namespace_functions(text, namespaces):
    """The generator writes a namespace's functions as methods taking self; they are called
    on the namespace itself (VlmZipUtils.isZipFile(name)), as static methods are."""
    def fix(m):
        body = _STUB_METHOD.sub(r'    @staticmethod\n\1', m.group(2))
        return m.group(1) + body

    pattern = re.compile(r'^(class (?:%s)\(PyQt5\.sip\.simplewrapper\):\n)((?:(?: .*)?\n)*)'
                         % '|'.join(sorted(namespaces)), re.M)
    return pattern.sub(fix, text) if namespaces else text


_STUB_ENUM = re.compile(r'^( *)class \w+\(int\):$')
_STUB_ENUM_MEMBER = re.compile(r'^ +(\w+) = \.\.\. # type: ([\w.]+)$')


def _enum_members_in_scope(text):
    """The members of an enumeration are also attributes of the scope that declares it
    (VlmMapSettings.Antialiasing, as VlmMapSettings.Flag.Antialiasing); the generator
    declares them only in the enumeration's class. They are declared after it as well."""
    out, aliases, indent = [], [], None
    for line in text.split('\n'):
        if indent is not None and line.strip() and not line.startswith(indent + ' '):
            out.extend(aliases)
            aliases, indent = [], None
        m = _STUB_ENUM.match(line)
        if m:
            indent = m.group(1)
        elif indent is not None:
            member = _STUB_ENUM_MEMBER.match(line)
            if member and member.group(1) not in keyword.kwlist:
                aliases.append('%s%s = ... # type: %s' % (indent, member.group(1), member.group(2)))
        if indent is not None and aliases and not line.strip():
            # the enumeration's block ends with a blank line: the aliases follow it directly
            out.extend(aliases)
            aliases, indent = [], None
        out.append(line)
    out.extend(aliases)
    return '\n'.join(out)


def _fix_stub(text, namespaces=()):
    text = _static_namespace_functions(text, namespaces)
    text = _enum_members_in_scope(text)
    text = _STUB_KEYWORD_MEMBER.sub(
        r"\1# \2\3 (a keyword: reached with getattr(..., '\2'))", text)
    text = _STUB_SELF_ARGUMENT.sub(r'\1_self\2', text)
    if re.search(r'^ *(?:def|class) (?:%s)\b' % '|'.join(keyword.kwlist), text, flags=re.M):
        sys.exit('sipgen: the type stub declares a function or class named by a keyword')
    return text


def generator_command():
    """The command (after the interpreter) that runs the generator.

    By default sipfast.py, which runs sip-build with indexed look-ups and gives the same
    output; VELM_SIP_PLAIN=1 runs Debian's sip-build as it is.
    """
    if os.environ.get('VELM_SIP_PLAIN') == '1':
        sip_build = shutil.which('sip-build', path='/usr/bin:' + os.environ.get('PATH', ''))
        if sip_build is None:
            sys.exit('sipgen: sip-build was not found (install sip-tools)')
        return [sip_build]
    return [os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sipfast.py')]


def _write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return False
    except FileNotFoundError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)
    return True


def _run_generator(source_dir, run_dir, parts, name, alone):
    """Generates one binding into its own staging directory; returns the exit status.
    `alone` is true when the project has no other binding (sip-build then has no --enable)."""
    cmd = [sys.executable] + generator_command() + [
        '--no-compile', '--quiet', '--build-dir', run_dir, '--concatenate', str(parts)]
    if not alone:
        cmd += ['--enable', name]
    # The generator runs in a session of its own. Where the kernel shares the processors among
    # sessions (autogroup scheduling), it would otherwise share one session's part with the
    # whole build, and on a machine that other sessions keep busy get a few percent of one
    # processor. Out of the build's session, it no longer hears the terminal's Ctrl-C: main
    # stops it when this process is interrupted, terminated or fails.
    proc = subprocess.Popen(cmd, cwd=source_dir, start_new_session=True)
    with _GENERATORS_LOCK:
        _GENERATORS.append(proc)
    return proc.wait()


_GENERATORS = []
_GENERATORS_LOCK = threading.Lock()


def _stop_generators():
    with _GENERATORS_LOCK:
        running = [proc for proc in _GENERATORS if proc.poll() is None]
    for proc in running:
        try:
            # the session holds the generator and the copy of itself it forks
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _exit_on_signal(signum, frame):
    sys.exit(128 + signum)


def _wanted(name, parts):
    wanted = {'sip.h', 'sipAPI%s.h' % name, '%s.pyi' % name}
    wanted.update('sip_%spart%d.cpp' % (name[1:] if name.startswith('_') else name, k)
                  for k in range(parts))
    return wanted


def _binding_setter_names(gen, fnames):
    texts = []
    for fname in fnames:
        with open(os.path.join(gen, fname), encoding='utf-8') as f:
            texts.append(f.read())
    return _setter_names(texts)


def _fix_file(source_dir, run_dir, out_dir, name, fname, setter_names):
    """Fixes one generated file of a binding and writes it into out_dir/name if it changed;
    returns 1 when it was written."""
    gen = os.path.join(run_dir, name)
    # sip.h lives one level up in the staging tree.
    src = os.path.join(run_dir if fname == 'sip.h' else gen, fname)
    if os.path.exists(src):
        with open(src, encoding='utf-8') as f:
            text = f.read()
        text = _rewrite_lines(text, source_dir, run_dir, out_dir, name)
        if fname.endswith('.cpp'):
            text = _reject_deletion(text, setter_names)
            text = _release_before_abstract_error(text)
            text = _keep_one_reference(text)
            text = _null_safe_pickle(text)
            text = _size_slot_errors(text)
            text = _strict_keywords_first(text)
            text = _hand_out_keeps_holder(text)
        elif fname.endswith('.pyi'):
            text = _fix_stub(text, _namespaces(source_dir, name))
    elif fname.endswith('.cpp'):
        text = '// This part of the generated bindings is empty.\n'
    else:
        sys.exit('sipgen: sip-build did not write %s' % src)
    return int(_write_if_changed(os.path.join(out_dir, name, fname), text))


def main(argv):
    source_dir, staging_dir, out_dir, parts = argv[1:5]
    names = argv[5:]
    parts = int(parts)
    source_dir = os.path.realpath(source_dir)
    staging_dir = os.path.realpath(staging_dir)
    out_dir = os.path.realpath(out_dir)

    if os.path.isdir(staging_dir):
        shutil.rmtree(staging_dir)
    os.makedirs(staging_dir)
    # Each binding is generated by a generator process of its own (sip-build --enable NAME
    # writes what the run over all bindings writes for that binding), all at once, and the
    # files of a binding are fixed in parallel as soon as its generator ends: the time is
    # about that of the largest binding's generator rather than the sum.
    runs = {name: os.path.join(staging_dir, name) for name in names}
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, _exit_on_signal)
    changed = _generate_and_fix(source_dir, out_dir, parts, names, runs)
    print('sipgen: %d generated file(s) changed' % changed)


def _generate_and_fix(source_dir, out_dir, parts, names, runs):
    """Runs the generators and fixes their files; returns how many files it changed."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(names)) as threads, \
            concurrent.futures.ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        generators = {threads.submit(_run_generator, source_dir, runs[name], parts, name,
                                     len(names) == 1): name
                      for name in names}
        # A failure, an interrupt or a termination stops the generators here: leaving the
        # executors waits for their threads, which wait for the generators.
        try:
            fixes = []
            for done in concurrent.futures.as_completed(generators):
                name = generators[done]
                status = done.result()
                if status != 0:
                    sys.exit(status)
                gen = os.path.join(runs[name], name)
                wanted = _wanted(name, parts)
                extra = set(os.listdir(gen)) - wanted
                if any(f.endswith('.cpp') for f in extra):
                    sys.exit('sipgen: more generated parts than expected: %s' % sorted(extra))
                os.makedirs(os.path.join(out_dir, name), exist_ok=True)
                present = sorted(f for f in wanted
                                 if f.endswith('.cpp') and os.path.exists(os.path.join(gen, f)))
                setter_names = pool.submit(_binding_setter_names, gen, present).result()
                fixes += [pool.submit(_fix_file, source_dir, runs[name], out_dir, name, fname,
                                      setter_names) for fname in sorted(wanted)]
            return sum(job.result() for job in fixes)
        except BaseException:
            _stop_generators()
            raise


if __name__ == '__main__':
    main(sys.argv)
