"""Authentication: a temporary authentication database, a Basic configuration stored
encrypted, the request headers and connection items it gives, and a stored WFS connection
that names the configuration by its id.

Run with: scripts/run examples/authentication.py
"""

import os
import sqlite3
import tempfile

from PyQt5.QtCore import QSettings, QUrl
from PyQt5.QtNetwork import QNetworkRequest

from velm._core import (VlmApplication, VlmAuthManager, VlmAuthMethodConfig, VlmDataSourceUri, VlmOwsConnection,
                        VlmSettings)

app = VlmApplication([b'authentication-example'], False)
VlmApplication.initVelm()

with tempfile.TemporaryDirectory() as folder:
    # The database path comes from init: here a temporary folder, never the user's own file.
    auth = VlmApplication.authManager()
    db_path = os.path.join(folder, 'velm-auth.db')
    auth.init(authDatabasePath=db_path)

    # The master password guards every secret; only its salted hash is stored.
    auth.setMasterPassword('example master password', True)
    print('master password set:', auth.masterPasswordIsSet())

    config = VlmAuthMethodConfig('Basic')
    config.setName('Example server')
    config.setUri('https://example.org/')
    config.setConfig('username', 'alice')
    config.setConfig('password', 'correct horse')
    ok, config = auth.storeAuthenticationConfig(config)
    print('stored:', ok, 'authcfg =', config.id())

    # The configuration's method adds the Authorization header to a request ...
    request = QNetworkRequest(QUrl('https://example.org/data'))
    ok, request = auth.updateNetworkRequest(request, config.id())
    print('Authorization:', bytes(request.rawHeader(b'Authorization')).decode())

    # ... and expands the credentials into the connection items of a data source.
    ok, items = auth.updateDataSourceUriItems(['dbname=gis', 'authcfg=' + config.id()], config.id(), 'postgres')
    print('connection items:', items)

    # A stored web-service connection keeps the URL and the configuration id, never the
    # credentials. The settings go to the temporary folder, not to the user's own profile.
    QSettings.setPath(QSettings.defaultFormat(), QSettings.UserScope, folder)
    settings = VlmSettings()
    settings.setValue('connections-wfs/example/url', 'https://example.org/wfs')
    settings.setValue('connections-wfs/example/authcfg', config.id())
    settings.setValue('connections-wfs/example/version', '2.0.0')
    settings.sync()
    print('WFS connections:', VlmOwsConnection.connectionList('WFS'))
    print('connection URI:', VlmOwsConnection('WFS', 'example').uri().uri(False))

    # The stored options go into the URI of a layer on that connection; its text still names
    # the configuration only by id, the provider that connects expands it through the manager.
    layer = VlmDataSourceUri()
    layer.setParam('typename', 'roads')
    VlmOwsConnection.addWfsConnectionSettings(layer, 'connections-wfs/example')
    print('layer URI:', layer.uri(True))

    # The password is stored encrypted (AES-256, a random IV per record).
    with sqlite3.connect(db_path) as con:
        stored = con.execute('SELECT config FROM auth_configs').fetchone()[0]
    print('stored form starts with:', stored[:40] + '...')
    print('clear password in the file:', b'correct horse' in open(db_path, 'rb').read())

    # Without the master password nothing secret can be read back.
    auth.clearMasterPassword()
    print('full load without the master password:',
          auth.loadAuthenticationConfig(config.id(), VlmAuthMethodConfig(), True)[0])
    VlmApplication.exitVelm()
