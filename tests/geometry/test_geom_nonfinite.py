"""Every operation of the geometry value class on NaN and infinite coordinates and arguments,
and on extreme finite input: it reports a failure as the API reports failures (never a crash,
a hang or a plain answer), and what only carries coordinates keeps them.

The cases run in a worker process (nonfinite_cases.py): a case that crashes or hangs kills
only the worker, fails that case and a new worker takes the next."""

import json
import os
import select
import subprocess
import sys

import pytest

import hangwatch

sys.path.insert(0, os.path.dirname(__file__))
import nonfinite_cases  # noqa: E402

# a case hangs when the worker used this much processor time on it, or stayed blocked
# (hangwatch)
CASE_CPU = 30 * hangwatch.SCALE

# extreme finite input: a right answer or a reported failure, never a wrong answer
EITHER = {'poleOfInaccessibility of a tiny polygon', 'minimalEnclosingCircle of a huge square'}


class Worker:
    def __init__(self):
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([sys.executable, nonfinite_cases.__file__], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     env=dict(os.environ))

    def run(self, name, kind):
        if self.proc is None or self.proc.poll() is not None:
            self.start()
        self.proc.stdin.write(json.dumps([name, kind]) + '\n')
        self.proc.stdin.flush()
        judge = hangwatch.Judge(hangwatch.tree_usage(self.proc.pid), cpu=CASE_CPU)
        while not select.select([self.proc.stdout], [], [], hangwatch.POLL)[0]:
            reason = judge.check()
            if reason:
                self.stop()
                return 'hang', 'no answer: %s' % reason
        line = self.proc.stdout.readline()
        if not line:
            code = self.proc.wait()
            self.proc = None
            return 'crash', 'the process ended with %d' % code
        return tuple(json.loads(line))

    def stop(self):
        if self.proc is not None:
            self.proc.kill()
            self.proc.wait()
            self.proc.stdin.close()
            self.proc.stdout.close()
            self.proc = None


@pytest.fixture(scope='module')
def worker():
    w = Worker()
    yield w
    w.stop()


@pytest.mark.parametrize('kind', ['nan', 'inf', '-inf'])
@pytest.mark.parametrize('name', sorted(nonfinite_cases.CASES))
def test_non_finite(worker, name, kind):
    outcome, detail = worker.run(name, kind)
    if name in EITHER:
        assert outcome in ('kept', 'error'), detail
    elif name in nonfinite_cases.KEPT:
        assert outcome == 'kept', detail
    else:
        assert outcome == 'error', detail
