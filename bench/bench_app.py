"""Application services against their nearest peers, measured in the same run.

- settings: VlmSettings.value (two stores and PyQt5's typed conversion) against PyQt5's own
  QSettings.value on the same file;
- string distance: VlmStringUtils.levenshteinDistance against a plain Python implementation;
- NMEA: decoding a recorded burst of sentences with VlmNmeaConnection against the same
  decoding of the fields written in Python.
"""

import functools
import os
import tempfile

from PyQt5.QtCore import QBuffer, QByteArray, QIODevice, QSettings

from velm import _core
from benchlib import compare

RECORDING = '\r\n'.join([
    '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A',
    '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47',
    '$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39',
    '$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48',
]) * 25 + '\r\n'


def py_levenshtein(a, b):
    a, b = a.lower(), b.lower()
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def py_nmea(text):
    info = {}
    for line in text.split('\r\n'):
        if not line.startswith('$') or '*' not in line:
            continue
        body, checksum = line[1:].split('*', 1)
        if functools.reduce(lambda x, c: x ^ ord(c), body, 0) != int(checksum[:2], 16):
            continue
        f = body.split(',')
        kind = f[0][2:]
        if kind in ('GGA', 'RMC'):
            i = 2 if kind == 'GGA' else 3
            lat = float(f[i][:2]) + float(f[i][2:]) / 60
            lon = float(f[i + 2][:3]) + float(f[i + 2][3:]) / 60
            info['lat'], info['lon'] = lat, lon
            if kind == 'GGA':
                info['sats'], info['elev'] = int(f[7]), float(f[9])
        elif kind == 'GSA':
            info['prn'] = [int(p) for p in f[3:15] if p]
            info['pdop'], info['hdop'], info['vdop'] = map(float, f[15:18])
        elif kind == 'VTG':
            info['dir'], info['speed'] = float(f[1]), float(f[7])
    return info


def nmea_burst():
    buf = QBuffer()
    buf.setData(QByteArray(RECORDING.encode()))
    buf.open(QIODevice.ReadOnly)
    conn = _core.VlmNmeaConnection(buf)
    conn.parseData()
    return conn.currentGPSInformation()


def main():
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, 'bench.ini')
    peer = QSettings(path, QSettings.IniFormat)
    peer.setValue('core/key', 42)
    peer.sync()
    ours = _core.VlmSettings(path, QSettings.IniFormat)
    ns = {'ours': ours, 'peer': peer, 'lev': _core.VlmStringUtils.levenshteinDistance,
          'py_lev': py_levenshtein, 'nmea': nmea_burst, 'py_nmea': py_nmea, 'text': RECORDING}
    compare('settings value, typed (QSettings.value)', "ours.value('core/key', 0, int)",
            "peer.value('core/key', 0, int)", ns, peer_name='PyQt5')
    compare('levenshtein of two 30-char strings', "lev('kitten sitting on the mat now', 'sitting kitten on a hat now!')",
            "py_lev('kitten sitting on the mat now', 'sitting kitten on a hat now!')", ns,
            number=2000, peer_name='Python')
    compare('NMEA burst of 100 sentences', 'nmea()', 'py_nmea(text)', ns, number=200,
            peer_name='Python')


if __name__ == '__main__':
    main()
