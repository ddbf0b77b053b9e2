"""VlmPointXY arithmetic against the same operations on PyQt5's QPointF, in one run."""

import timeit

from PyQt5.QtCore import QPointF

from velm._core import VlmPointXY, VlmVector


def best(fn, number=200000, repeat=7):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number * 1e6


def report(name, ours, peer):
    print('%s: ours %.3f us, peer %.3f us, ratio %.2f' % (name, ours, peer, ours / peer))


def main():
    p, q = VlmPointXY(1.5, 2.5), VlmPointXY(3.0, 4.0)
    v = VlmVector(0.5, 0.5)
    a, b = QPointF(1.5, 2.5), QPointF(3.0, 4.0)
    report('point * scalar', best(lambda: p * 2.0), best(lambda: a * 2.0))
    report('point / scalar', best(lambda: p / 2.0), best(lambda: a / 2.0))
    report('point + offset', best(lambda: p + v), best(lambda: a + b))
    report('point - point', best(lambda: p - q), best(lambda: a - b))
    report('point == point', best(lambda: p == q), best(lambda: a == b))
    report('x()', best(p.x), best(a.x))
    report('construct (x, y)', best(lambda: VlmPointXY(1.0, 2.0)), best(lambda: QPointF(1.0, 2.0)))


if __name__ == '__main__':
    main()
