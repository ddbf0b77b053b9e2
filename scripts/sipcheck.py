"""Checks that the accelerated generator writes exactly what Debian's sip-build writes.

Runs the plain `sip-build --no-compile` and scripts/sipfast.py over the same sip project (by
default this source tree; --tree names another one, such as a reduced or synthetic tree),
one after the other into the same temporary build directory (the generated sources name
their own path), then compares every file they wrote, byte for byte. Prints the two
generation times.

Exit status: 0 when the outputs are identical, 1 when they differ (the differing files are
listed), 2 when a generator failed.

Usage: sipcheck.py [--tree DIR] [--parts N]
"""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def _plain_command():
    sip_build = shutil.which('sip-build', path='/usr/bin:' + os.environ.get('PATH', ''))
    if sip_build is None:
        sys.exit('sipcheck: sip-build was not found (install sip-tools)')
    return [sys.executable, sip_build]


def _fast_command():
    return [sys.executable, os.path.join(HERE, 'sipfast.py')]


def _files(top):
    found = []
    for root, _dirs, files in os.walk(top):
        for name in files:
            found.append(os.path.relpath(os.path.join(root, name), top))
    return sorted(found)


def compare_trees(a, b):
    """The relative paths that are missing on one side or whose bytes differ."""
    files_a, files_b = _files(a), _files(b)
    differ = sorted(set(files_a) ^ set(files_b))
    for rel in sorted(set(files_a) & set(files_b)):
        if not filecmp.cmp(os.path.join(a, rel), os.path.join(b, rel), shallow=False):
            differ.append(rel)
    return differ


def run(tree, parts):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE='1')
    work = tempfile.mkdtemp(prefix='sipcheck-')
    try:
        # The generated sources name their own path in #line directives, so both runs
        # write into the same directory, one after the other, and each result is then
        # moved aside.
        out = os.path.join(work, 'out')
        results = {}
        times = {}
        for label, cmd in (('plain', _plain_command()), ('fast', _fast_command())):
            start = time.monotonic()
            proc = subprocess.run(cmd + ['--no-compile', '--quiet', '--build-dir', out,
                                         '--concatenate', str(parts)], cwd=tree, env=env)
            times[label] = time.monotonic() - start
            if proc.returncode != 0:
                print('sipcheck: the %s generator failed (exit %d)' % (label, proc.returncode))
                return 2
            results[label] = os.path.join(work, label)
            os.rename(out, results[label])
        print('sipcheck: generation took %.1f s plain, %.1f s accelerated (ratio %.2f)'
              % (times['plain'], times['fast'], times['fast'] / times['plain']))
        differ = compare_trees(results['plain'], results['fast'])
        count = len(_files(results['plain']))
        if differ:
            print('sipcheck: %d of %d generated files differ:' % (len(differ), count))
            for rel in differ[:20]:
                print('  ' + rel)
            return 1
        print('sipcheck: all %d generated files are identical' % count)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--tree', default=os.path.dirname(HERE),
                        help='the sip project to generate (default: this source tree)')
    parser.add_argument('--parts', type=int, default=16,
                        help='number of generated parts (--concatenate)')
    args = parser.parse_args(argv)
    return run(os.path.abspath(args.tree), args.parts)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
