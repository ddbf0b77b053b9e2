"""Container conversions against PyQt5's own conversions of the same shape, in one run.

Each line is the time of one of velm's round trips (a Python container into the library and
back) divided by the time of the nearest PyQt5 round trip of the same size. PyQt5 does not
release the interpreter lock around its calls; velm does (about 1.6x on a call alone).

    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen /usr/bin/python3 bench/bench_conversions.py
"""

import timeit

from PyQt5.QtCore import QFileSelector

from velm._core import VlmConversionProbe as P

N = 1000
REPEAT = 5


def best(stmt, number):
    return min(timeit.repeat(stmt, number=number, repeat=REPEAT)) / number


def main():
    strings = ['s%d' % i for i in range(N)]
    ints = list(range(N))
    selector = QFileSelector()

    def pyqt_strings():
        selector.setExtraSelectors(strings)
        return selector.extraSelectors()

    peer = best(pyqt_strings, 200)
    rows = [
        ('QList<QString> (PyQt5 template in velm)', best(lambda: P.strings(strings), 200)),
        ('QSet<QString> (velm set family)', best(lambda: P.stringSet(strings), 200)),
        ('QList<qint64> (velm integer family)', best(lambda: P.int64s(ints), 200)),
        ('QSet<qint64> (velm integer family)', best(lambda: P.int64Set(ints), 200)),
        ('QMap<QString,QString> (PyQt5 template in velm)',
         best(lambda: P.stringMap(dict(zip(strings, strings))), 100)),
    ]
    print('peer: PyQt5 QStringList round trip of %d strings: %.1f us' % (N, peer * 1e6))
    for name, t in rows:
        print('%-50s %6.2f' % (name, t / peer))


if __name__ == '__main__':
    main()
