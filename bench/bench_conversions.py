"""Container conversions against PyQt5's own conversions of the same shape, in one run.

Each line is the time of one of velm's round trips (a Python container into the library and
back) divided by the time of the nearest PyQt5 round trip of the same size. PyQt5 does not
release the interpreter lock around its calls; velm does (about 1.6x on a call alone).

    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen /usr/bin/python3 bench/bench_conversions.py
"""

from PyQt5.QtCore import QFileSelector

from benchlib import best_times
from velm._core import VlmConversionProbe as P

N = 1000
REPEAT = 7
NUMBER = 100


def main():
    strings = ['s%d' % i for i in range(N)]
    # built once, as the peer's list is: the dict's construction is not the conversion's
    mapping = dict(zip(strings, strings))
    # the same keys with values that are other strings (twice the strings to convert)
    valued = {s: 'v' + s for s in strings}
    ints = list(range(N))
    selector = QFileSelector()

    def pyqt_strings():
        selector.setExtraSelectors(strings)
        return selector.extraSelectors()

    ns = {'P': P, 'strings': strings, 'mapping': mapping, 'valued': valued, 'ints': ints, 'peer': pyqt_strings}
    rows = [
        ('QList<QString> (PyQt5 template in velm)', 'P.strings(strings)'),
        ('QSet<QString> (velm set family)', 'P.stringSet(strings)'),
        ('QList<qint64> (velm integer family)', 'P.int64s(ints)'),
        ('QSet<qint64> (velm integer family)', 'P.int64Set(ints)'),
        ('QMap<QString,QString> (velm value map)', 'P.stringMap(mapping)'),
        ('QMap<QString,QString>, values not the keys', 'P.stringMap(valued)'),
    ]
    # the statements take turns within each round, so that a change of load affects all alike
    times = best_times(['peer()'] + [stmt for _name, stmt in rows], ns, NUMBER, REPEAT)
    peer = times[0]
    print('peer: PyQt5 QStringList round trip of %d strings: %.1f us' % (N, peer * 1e6))
    for (name, _stmt), t in zip(rows, times[1:]):
        print('%-50s %6.2f' % (name, t / peer))


if __name__ == '__main__':
    main()
