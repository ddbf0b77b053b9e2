"""Times the generation (and optionally the compilation) of the binding sources.

Generation is timed for the module as it is and for copies of it with synthetic classes
added (each with a constructor, 20 methods, 6 virtuals and an enum, using the module's own
types and containers), by default up to 590 of them beside the module's own (about 1 400
bound classes in all), so that the growth with the number of classes shows. The accelerated generator (scripts/sipfast.py) is timed at every size, and
Debian's plain sip-build beside it at the sizes of --plain-sizes (by default only the
module as it is; the plain run grows faster than linearly: expect minutes at the larger
sizes), with the ratio of the two.

The generated parts of the real module in the build tree (--compile, by default
$VELM_BUILD_DIR or build/ when it exists) are then compiled again without the compiler
cache, all at once as the build does, and the wall-clock time is printed.

Usage: bench_sipgen.py [--sizes 0,150,300,590] [--plain-sizes 0] [--compile BUILD_DIR | --no-compile]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPTS = os.path.join(ROOT, 'scripts')


def _synthetic_sip(count):
    out = ['// Synthetic classes for timing the generator.\n']
    for i in range(count):
        name = 'VlmSynthetic%d' % i
        methods = []
        decls = []
        for m in range(20):
            kind = m % 5
            if kind == 0:
                methods.append('  double value%d( double a, int b = 0 ) const { return a + b; }' % m)
                decls.append('  double value%d( double a, int b = 0 ) const;' % m)
            elif kind == 1:
                methods.append('  QString text%d( const QString &s ) const { return s; }' % m)
                decls.append('  QString text%d( const QString &s ) const;' % m)
            elif kind == 2:
                methods.append('  VlmPointXY point%d( const VlmPointXY &p ) const { return p; }' % m)
                decls.append('  VlmPointXY point%d( const VlmPointXY &p ) const;' % m)
            elif kind == 3:
                methods.append('  QList<int> list%d( const QList<int> &l ) const { return l; }' % m)
                decls.append('  QList<int> list%d( const QList<int> &l ) const;' % m)
            else:
                methods.append('  QVariant variant%d( const QVariant &v ) { return v; }' % m)
                decls.append('  QVariant variant%d( const QVariant &v );' % m)
        for v in range(6):
            methods.append('  virtual int hook%d( int x ) const { return x; }' % v)
            decls.append('  virtual int hook%d( int x ) const;' % v)
        cpp = '\n'.join(methods)
        sip = '\n'.join(decls)
        out.append('''
class %(name)s
{
%%TypeHeaderCode
#include "vlmpointxy.h"
#include <QVariant>
class %(name)s
{
  public:
    enum Mode { First, Second, Third };
    %(name)s() = default;
    virtual ~%(name)s() = default;
%(cpp)s
};
%%End
  public:
    enum Mode { First, Second, Third };
    %(name)s();
    virtual ~%(name)s();
%(sip)s
};
''' % {'name': name, 'cpp': cpp, 'sip': sip})
    return ''.join(out)


def make_tree(count, dest):
    """A copy of the sip project with `count` synthetic classes included."""
    for item in ('pyproject.toml', 'project.py'):
        shutil.copy(os.path.join(ROOT, item), dest)
    for item in ('core', 'server'):
        if os.path.isdir(os.path.join(ROOT, item)):
            shutil.copytree(os.path.join(ROOT, item), os.path.join(dest, item))
    if count:
        os.makedirs(os.path.join(dest, 'core', 'synthetic'))
        with open(os.path.join(dest, 'core', 'synthetic', 'synthetic.sip'), 'w') as f:
            f.write(_synthetic_sip(count))
        with open(os.path.join(dest, 'core', '_core.sip'), 'a') as f:
            f.write('\n%Include synthetic/synthetic.sip\n')
    return dest


def bound_classes(tree):
    count = 0
    for root, _dirs, files in os.walk(os.path.join(tree, 'core')):
        for name in files:
            if name.endswith('.sip'):
                with open(os.path.join(root, name), encoding='utf-8') as f:
                    count += len(re.findall(r'^\s*(?:class|struct)\s+\w+[^;]*$', f.read(), re.M))
    return count


def time_generation(tree, command, parts=16):
    out = tempfile.mkdtemp(prefix='benchgen-')
    try:
        start = time.monotonic()
        subprocess.run([sys.executable] + command + [
            '--no-compile', '--quiet', '--build-dir', out, '--concatenate', str(parts)],
            cwd=tree, check=True, env=dict(os.environ, PYTHONDONTWRITEBYTECODE='1'))
        return time.monotonic() - start
    finally:
        shutil.rmtree(out, ignore_errors=True)


def time_compile(build_dir):
    sip_dir = os.path.join(build_dir, 'sip', '_core')
    parts = [os.path.join(sip_dir, f) for f in os.listdir(sip_dir) if f.endswith('.cpp')]
    for p in parts:
        os.utime(p)
    env = dict(os.environ, CCACHE_DISABLE='1')
    start = time.monotonic()
    subprocess.run(['cmake', '--build', build_dir, '--target', '_core', '--parallel',
                    str(os.cpu_count() or 4)], check=True, env=env, stdout=subprocess.DEVNULL)
    return time.monotonic() - start, len(parts)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--sizes', default='0,150,300,590',
                        help='numbers of synthetic classes to add (comma-separated)')
    parser.add_argument('--plain-sizes', default='0',
                        help="the sizes at which Debian's plain sip-build is timed too")
    default_build = os.environ.get('VELM_BUILD_DIR') or os.path.join(ROOT, 'build')
    parser.add_argument('--compile', metavar='BUILD_DIR',
                        default=default_build if os.path.isdir(default_build) else None,
                        help='the build tree whose generated parts are compiled')
    parser.add_argument('--no-compile', dest='compile', action='store_const', const=None)
    args = parser.parse_args(argv)
    plain_sizes = {int(s) for s in args.plain_sizes.split(',') if s}

    fast = [os.path.join(SCRIPTS, 'sipfast.py')]
    plain = [shutil.which('sip-build', path='/usr/bin:' + os.environ.get('PATH', ''))]
    print('%8s %10s %10s %12s %10s' % ('classes', 'fast (s)', 's/100 cls', 'plain (s)', 'fast/plain'))
    for size in [int(s) for s in args.sizes.split(',')]:
        work = tempfile.mkdtemp(prefix='benchtree-')
        try:
            tree = make_tree(size, work)
            classes = bound_classes(tree)
            t_fast = time_generation(tree, fast)
            line = '%8d %10.1f %10.2f' % (classes, t_fast, 100.0 * t_fast / classes)
            if size in plain_sizes:
                t_plain = time_generation(tree, plain)
                line += ' %12.1f %10.2f' % (t_plain, t_fast / t_plain)
            print(line, flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    if args.compile:
        seconds, parts = time_compile(os.path.abspath(args.compile))
        print('compile of the %d generated parts (no compiler cache): %.1f s' % (parts, seconds))


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
