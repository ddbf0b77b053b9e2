"""Authentication: a temporary authentication database, a Basic configuration stored
encrypted, and the request headers and connection items it gives.

Run with: scripts/run examples/authentication.py
"""

import os
import sqlite3
import tempfile

from PyQt5.QtCore import QUrl
from PyQt5.QtNetwork import QNetworkRequest

from velm._core import VlmApplication, VlmAuthManager, VlmAuthMethodConfig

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
