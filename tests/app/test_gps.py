import functools
import os
import random
import socket
import threading
import time

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QBuffer, QByteArray, QCoreApplication, QDate, QDateTime, QIODevice, QObject

from velm._core import (VlmApplication, VlmGpsConnection, VlmGpsConnectionRegistry,
                        VlmGpsDetector, VlmGpsInformation, VlmGpsdConnection, VlmNmeaConnection,
                        VlmSatelliteInfo)

import hangwatch

# Recorded sentences of a receiver near Munich on 23 March 1994.
GGA = '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47'
RMC = '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A'
GSA = '$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39'
GSV1 = '$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75'
VTG = '$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48'


def nmea(body):
    """A sentence with its checksum."""
    checksum = functools.reduce(lambda a, c: a ^ ord(c), body, 0)
    return '$%s*%02X' % (body, checksum)


GSV2 = nmea('GPGSV,2,2,08,04,10,100,30,05,20,200,31,09,30,300,32,24,40,050,33')
RECORDING = '\r\n'.join([RMC, GGA, GSA, GSV1, GSV2, VTG]) + '\r\n'

LAT = 48 + 7.038 / 60
LON = 11 + 31.0 / 60


def wait_for(predicate):
    hangwatch.wait_until(predicate, between=lambda: (QCoreApplication.processEvents(), time.sleep(0.01)))
    return predicate()


def buffer_with(text):
    buf = QBuffer()
    buf.setData(QByteArray(text.encode('latin-1')))
    buf.open(QIODevice.ReadOnly)
    return buf


def check_recording(info):
    assert info.latitude == pytest.approx(LAT)
    assert info.longitude == pytest.approx(LON)
    assert info.elevation == pytest.approx(545.4)
    assert info.quality == 1 and info.satellitesUsed == 8
    assert info.hdop == pytest.approx(1.3) and info.pdop == pytest.approx(2.5)
    assert info.vdop == pytest.approx(2.1)
    assert info.status == 'A' and info.fixMode == 'A' and info.fixType == 3
    assert info.satPrn == [4, 5, 9, 12, 24]
    assert info.speed == pytest.approx(10.2)         # km/h, from the VTG sentence
    assert info.direction == pytest.approx(54.7)
    assert info.utcDateTime == QDateTime(QDate(1994, 3, 23), QDateTime.fromString('12:35:19', 'hh:mm:ss').time(), 1)
    assert info.satInfoComplete
    sats = info.satellitesInView
    assert len(sats) == 8
    by_id = {s.id: s for s in sats}
    assert (by_id[1].elevation, by_id[1].azimuth, by_id[1].signal) == (40, 83, 46)
    assert by_id[4].inUse and not by_id[1].inUse


def test_information_defaults_and_copies():
    info = VlmGpsInformation()
    for name in ['latitude', 'longitude', 'elevation', 'speed', 'direction', 'pdop', 'hdop',
                 'vdop', 'hacc', 'vacc']:
        assert getattr(info, name) == 0.0 and isinstance(getattr(info, name), float)
    assert (info.fixType, info.quality, info.satellitesUsed) == (0, 0, 0)
    assert info.satInfoComplete is False
    assert info.satPrn == [] and info.fixMode == '\x00' and info.status == '\x00'
    assert info.utcDateTime.isNull()
    sat = VlmSatelliteInfo()
    assert (sat.id, sat.inUse, sat.elevation, sat.azimuth, sat.signal) == (0, False, 0, 0, 0)

    info.satPrn = [1, 2]
    prns = info.satPrn
    prns.append(3)
    assert info.satPrn == [1, 2]
    info.utcDateTime.setDate(QDate(2020, 1, 2))
    assert info.utcDateTime.date() == QDate(2020, 1, 2)
    copy = VlmGpsInformation(info)
    copy.latitude = 5.0
    copy.satPrn = [9]
    assert info.latitude == 0.0 and info.satPrn == [1, 2]
    with pytest.raises(TypeError):
        info.latitude = 'north'
    with pytest.raises(TypeError):
        info.satPrn = None
    info.fixMode = 'M'
    assert info.fixMode == 'M'

    assert info.satellitesInView == []
    s1 = VlmSatelliteInfo()
    s1.id, s1.inUse, s1.signal = 7, True, 40
    info.satellitesInView = (s1,)
    got = info.satellitesInView
    assert [(s.id, s.inUse, s.signal) for s in got] == [(7, True, 40)]
    got.append(VlmSatelliteInfo())
    assert len(info.satellitesInView) == 1
    got[0].id = 99
    assert info.satellitesInView[0].id == 7
    with pytest.raises(TypeError, match="index 1 has type 'int' but 'VlmSatelliteInfo' is expected"):
        info.satellitesInView = [s1, 5]
    assert len(info.satellitesInView) == 1
    with pytest.raises(TypeError):
        info.satellitesInView = 'ab'
    copy = VlmGpsInformation(info)
    copy.satellitesInView = []
    assert len(info.satellitesInView) == 1


def test_nmea_from_buffer(app):
    buf = buffer_with(RECORDING)
    conn = VlmNmeaConnection(buf)
    states, sentences = [], []
    conn.stateChanged.connect(states.append)
    conn.nmeaSentenceReceived.connect(sentences.append)
    assert conn.status() == VlmGpsConnection.NotConnected
    conn.parseData()
    assert conn.status() == VlmGpsConnection.GPSDataReceived
    assert isinstance(conn.status(), VlmGpsConnection.Status)
    assert sentences == [RMC, GGA, GSA, GSV1, GSV2, VTG]
    assert states and isinstance(states[-1], VlmGpsInformation)
    # Each state reaches the slot as a copy of its own, which outlives the connection.
    assert all(sip.ispyowned(s) for s in states)
    del conn, buf
    check_recording(states[-1])
    conn = VlmNmeaConnection(buffer_with(RECORDING))
    conn.parseData()
    check_recording(conn.currentGPSInformation())
    a = conn.currentGPSInformation()
    a.latitude = 0
    assert conn.currentGPSInformation().latitude == pytest.approx(LAT)
    assert conn.currentGPSInformation() is not conn.currentGPSInformation()


@pytest.mark.parametrize('garbage', [
    '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48',   # wrong checksum
    '$GPGGA,12,xx,N,yy,E,q,,,,,,,,,*00',
    '$GPGGA,123519,9999.999,N,01131.000,E',
    'no dollar here at all',
    '$GP',
    '$$$$,,,,,****',
    nmea('GPGSV,2,5,08'),
    nmea('GPGSV,x,y,z'),
    nmea('GPRMC,999999,A,4899.038,S,01199.000,W,,,999999,,'),
    '\x00\x01\x02\xff\xfe',
    nmea('GPXYZ,1,2,3'),
])
def test_malformed_sentences_are_skipped(app, garbage):
    conn = VlmNmeaConnection(buffer_with(garbage + '\r\n' + GGA + '\r\n' + garbage + '\n'))
    conn.parseData()
    info = conn.currentGPSInformation()
    assert info.latitude == pytest.approx(LAT) and info.elevation == pytest.approx(545.4)


def test_sentence_methods(app):
    class Probe(VlmNmeaConnection):
        pass

    conn = Probe(None)
    conn.processGgaSentence(GGA, len(GGA))
    assert conn.currentGPSInformation().satellitesUsed == 8
    conn.processRmcSentence(data=RMC, len=len(RMC))
    assert conn.currentGPSInformation().status == 'A'
    conn.processGsaSentence(GSA, 10_000)       # a length beyond the text is clamped
    assert conn.currentGPSInformation().fixType == 3
    conn.processVtgSentence(VTG, len(VTG))
    conn.processGsvSentence(GSV1, len(GSV1))
    assert not conn.currentGPSInformation().satInfoComplete
    conn.processGsvSentence(GSV2, len(GSV2))
    assert conn.currentGPSInformation().satInfoComplete
    conn.processGgaSentence(GGA, -5)
    conn.processGgaSentence(None, 5)
    with pytest.raises(UnicodeEncodeError):
        conn.processGgaSentence('$GPGGA,\u00e9', 8)
    conn.processStringBuffer()
    assert conn.connect() is False      # no device


def test_python_subclasses_and_parse_data(app, excepthook):
    with pytest.raises(TypeError):
        VlmGpsConnection(None)

    class Bare(VlmGpsConnection):
        pass

    bare = Bare(None)
    assert bare.status() == VlmGpsConnection.NotConnected
    with pytest.raises(TypeError):
        VlmGpsConnection.parseData(bare)

    class Counting(VlmNmeaConnection):
        calls = 0

        def parseData(self):
            Counting.calls += 1
            VlmNmeaConnection.parseData(self)

    buf = QBuffer()
    buf.open(QIODevice.ReadWrite)
    c = Counting(buf)
    buf.write((GGA + '\r\n').encode())
    assert wait_for(lambda: Counting.calls >= 1)
    assert Counting.calls == 1
    # QBuffer reads from its position, which the write moved to the end: nothing parsed
    # yet; parse from the start now.
    buf.seek(0)
    c.parseData()
    assert c.currentGPSInformation().satellitesUsed == 8

    class Failing(VlmNmeaConnection):
        def parseData(self):
            raise RuntimeError('parse failed')

    buf2 = QBuffer()
    buf2.open(QIODevice.ReadWrite)
    f = Failing(buf2)
    buf2.write(b'x\n')
    assert wait_for(lambda: any(e[0] is RuntimeError for e in excepthook))


def test_set_source_transfers_device(app):
    class Mine(VlmGpsConnection):
        def parseData(self):
            pass

    c = Mine(buffer_with(GGA))
    other = buffer_with(RMC)
    c.setSource(source=other)
    assert c.connect() is True
    assert c.status() == VlmGpsConnection.Connected
    assert c.close() is True
    del other
    c.setSource(None)
    assert c.connect() is False


def test_registry(app):
    reg = VlmGpsConnectionRegistry()
    assert reg.connectionList() == []
    c = VlmGpsdConnection('127.0.0.1', 1, '')
    reg.registerConnection(c)
    reg.registerConnection(None)
    listed = reg.connectionList()
    assert listed == [c] and listed[0] is c
    reg.unregisterConnection(c)
    reg.unregisterConnection(c=None)
    assert reg.connectionList() == []
    # a connection destroyed while registered leaves the registry
    d = VlmNmeaConnection(None)
    reg.registerConnection(d)
    assert type(reg.connectionList()[0]) is VlmNmeaConnection
    del d
    assert reg.connectionList() == []
    del reg
    assert isinstance(VlmApplication.gpsConnectionRegistry(), VlmGpsConnectionRegistry)


def test_detector_basics(app):
    ports = VlmGpsDetector.availablePorts()
    assert isinstance(ports, list) and ports
    assert all(isinstance(p, tuple) and len(p) == 2 and all(isinstance(x, str) for x in p) for p in ports)
    det = VlmGpsDetector('/dev/does-not-exist')
    with pytest.raises(TypeError):
        det.detected(None)
    failed = []
    det.detectionFailed.connect(lambda: failed.append(True))
    det.advance()
    assert failed == [True]
    det.connDestroyed(None)
    with pytest.raises(TypeError):
        VlmGpsDetector()


def test_detector_on_pseudo_terminal(app):
    master, slave = os.openpty()
    name = os.ttyname(slave)
    stop = threading.Event()

    def feed():
        while not stop.is_set():
            try:
                os.write(master, (GGA + '\r\n').encode())
            except OSError:
                return
            time.sleep(0.05)

    t = threading.Thread(target=feed, daemon=True)
    t.start()
    try:
        det = VlmGpsDetector(portName=name)
        found = []
        det.detected[VlmGpsConnection].connect(found.append)
        det.advance()
        assert wait_for(lambda: found)
        conn = found[0]
        assert type(conn) is VlmNmeaConnection
        assert wait_for(lambda: conn.currentGPSInformation().satellitesUsed == 8)
        assert conn.currentGPSInformation().latitude == pytest.approx(LAT)
        conn.close()
        sip.delete(conn)    # handed out by the detector, owned by nobody else
    finally:
        stop.set()
        # the feeder writes to master until it sees stop: closed before, its number could
        # be another file's by then
        hangwatch.join(t, 'the feeder of the terminal stopping')
        os.close(master)
        os.close(slave)


class TinyGpsd(threading.Thread):
    """Speaks enough of gpsd's protocol: a version banner, then NMEA once watched."""

    def __init__(self):
        super().__init__(daemon=True)
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        # The connection takes the port as a 16-bit signed number: stay below 32768.
        for port in range(random.randrange(20000, 32000), 32767):
            try:
                self.server.bind(('127.0.0.1', port))
                break
            except OSError:
                continue
        self.server.listen(1)
        self.port = self.server.getsockname()[1]
        self.commands = []
        self.stopped = threading.Event()

    def stop(self):
        self.stopped.set()
        hangwatch.join(self, 'the gpsd server stopping')
        self.server.close()

    def run(self):
        conn, _ = self.server.accept()
        with conn:
            conn.sendall(b'{"class":"VERSION","release":"3.22","proto_major":3}\r\n')
            data = b''
            while b'\n' not in data:
                chunk = conn.recv(1024)
                if not chunk:
                    return
                data += chunk
            self.commands.append(data.decode())
            conn.sendall(b'{"class":"DEVICES","devices":[]}\r\n')
            for _ in range(20):
                if self.stopped.is_set():
                    return
                try:
                    conn.sendall(RECORDING.encode())
                except OSError:
                    return
                time.sleep(0.05)


def test_gpsd_connection(app):
    server = TinyGpsd()
    server.start()
    conn = VlmGpsdConnection('127.0.0.1', server.port, '/dev/gps"0')
    assert isinstance(conn, VlmNmeaConnection)
    assert wait_for(lambda: conn.status() == VlmGpsConnection.GPSDataReceived)
    assert wait_for(lambda: conn.currentGPSInformation().satInfoComplete)
    check_recording(conn.currentGPSInformation())
    command = server.commands[0]
    assert command.startswith('?WATCH=') and '"nmea":true' in command
    assert '"device":"/dev/gps\\"0"' in command     # the device name stays one JSON string
    conn.close()
    del conn
    server.stop()


def test_detector_finds_gpsd(app):
    server = TinyGpsd()
    server.start()
    det = VlmGpsDetector('127.0.0.1:%d:' % server.port)
    found = []
    det.detected[VlmGpsConnection].connect(found.append)
    det.advance()
    assert wait_for(lambda: found)
    assert type(found[0]) is VlmGpsdConnection
    sip.delete(found[0])    # handed out by the detector, owned by nobody else
    server.stop()


def test_subclass_convertor_through_sender(app):
    seen = []

    class Listener(QObject):
        def on_state(self, info):
            seen.append(type(self.sender()))

    conn = VlmNmeaConnection(buffer_with(GGA + '\r\n'))
    listener = Listener()
    conn.stateChanged.connect(listener.on_state)
    conn.parseData()
    assert seen == [VlmNmeaConnection]
    with pytest.raises(TypeError):
        VlmGpsdConnection('host', 2947)


def test_endless_line_without_sentences_is_bounded(app):
    # A device that sends text without line ends must not fill the memory; the sentences
    # that follow are decoded.
    conn = VlmNmeaConnection(buffer_with('x' * 70000))
    conn.parseData()
    buf = QBuffer()
    buf.open(QIODevice.ReadWrite)
    conn.setSource(buf)
    buf.write((GGA + '\r\n').encode())
    buf.seek(0)
    conn.parseData()
    assert conn.currentGPSInformation().satellitesUsed == 8


def test_missing_parse_data_is_reported_as_abstract(app, excepthook):
    class Bare(VlmGpsConnection):
        pass

    buf = QBuffer()
    buf.open(QIODevice.ReadWrite)
    bare = Bare(buf)
    buf.write(b'$GP\n')
    assert wait_for(lambda: any(e[0] is NotImplementedError for e in excepthook))
    assert bare.status() == VlmGpsConnection.NotConnected


def test_device_destroyed_before_its_connection(app):
    buf = buffer_with(GGA + '\r\n')
    conn = VlmNmeaConnection(buf)
    sip.delete(buf)            # another owner destroys the device first
    conn.parseData()
    assert conn.connect() is False
    assert conn.close() is False
    del conn
