"""Application services: the application object, settings, the message log and a GPS
connection fed from recorded NMEA sentences.

Run with the build tree on the path: scripts/run examples/app_services.py
"""

from PyQt5.QtCore import QBuffer, QByteArray, QIODevice

from velm._core import (Velm, VlmApplication, VlmMessageLog, VlmNmeaConnection, VlmSettings)

RECORDED = (
    '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n'
    '$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n'
)


def main():
    argv = [b'app_services', b'-platform', b'offscreen']
    app = VlmApplication(argv, True)
    print('arguments left to the script:', argv)
    print('settings folder:', VlmApplication.velmSettingsDirPath())

    settings = VlmSettings()
    settings.setValue('example/runs', settings.value('example/runs', 0, int) + 1)
    print('runs so far:', settings.value('example/runs', type=int))

    VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
        lambda message, tag, level: print('log [%s] %s' % (tag, message)))
    VlmMessageLog.logMessage('hello from the example', 'Example', Velm.Info)

    buf = QBuffer()
    buf.setData(QByteArray(RECORDED.encode()))
    buf.open(QIODevice.ReadOnly)
    gps = VlmNmeaConnection(buf)
    gps.parseData()
    info = gps.currentGPSInformation()
    print('position: %.5f %.5f, %.1f m, %s' % (info.latitude, info.longitude, info.elevation,
                                              info.utcDateTime.toString('yyyy-MM-dd hh:mm:ss')))
    del app


if __name__ == '__main__':
    main()
