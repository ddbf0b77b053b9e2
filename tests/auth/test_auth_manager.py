"""The authentication manager: its SQLite database, encryption at rest, master password,
configurations, settings, identities, servers, authorities and trust policies."""

import os
import sqlite3

import pytest
from PyQt5.QtNetwork import QNetworkProxy, QNetworkRequest, QSslCertificate, QSslError

from velm._core import (VlmApplication, VlmAuthCertUtils as U, VlmAuthConfigSslServer,
                        VlmAuthManager, VlmAuthMethodConfig)

from conftest import MASTER, wait_for


def basic_config(name='cfg', user='bob', password='s3cr3t-pw'):
    c = VlmAuthMethodConfig('Basic')
    c.setName(name)
    c.setUri('http://127.0.0.1/')
    c.setConfig('username', user)
    c.setConfig('password', password)
    return c


def db_rows(manager, sql):
    with sqlite3.connect(manager.authenticationDatabasePath()) as con:
        return con.execute(sql).fetchall()


def test_reaching_and_creating_managers(app):
    am = VlmApplication.authManager()
    assert isinstance(am, VlmAuthManager)
    other = VlmAuthManager()
    assert other.authDatabaseConfigTable() == am.authDatabaseConfigTable() == 'auth_configs'
    assert other.authDatabaseServersTable() == 'auth_servers'
    assert VlmAuthManager.AUTH_MAN_TAG == other.authManTag()
    with pytest.raises(AttributeError):
        other.AUTH_MAN_TAG = 'x'
    with pytest.raises(TypeError):
        VlmAuthManager(1)
    assert not other.isDisabled()


def test_configs_stored_listed_updated_removed(manager):
    c = basic_config()
    ok, same = manager.storeAuthenticationConfig(c)
    assert ok and same is c and len(c.id()) == 7 and manager.hasConfigId('authcfg=' + c.id())
    assert manager.configIds() == [c.id()] and not manager.configIdUnique(c.id())
    base = manager.availableAuthMethodConfigs()
    assert list(base) == [c.id()] and base[c.id()].name() == 'cfg'
    assert base[c.id()].configMap() == {}          # base configurations are not decrypted
    assert manager.configAuthMethodKey(c.id()) == 'Basic'

    loaded = VlmAuthMethodConfig()
    ok, back = manager.loadAuthenticationConfig(c.id(), loaded, True)
    assert ok and back is loaded and loaded == c

    c.setConfig('password', 'new-pw')
    c.setName('renamed')
    assert manager.updateAuthenticationConfig(c)
    manager.loadAuthenticationConfig(c.id(), loaded, full=True)
    assert (loaded.name(), loaded.config('password')) == ('renamed', 'new-pw')

    assert manager.removeAuthenticationConfig(c.id())
    assert manager.configIds() == [] and not manager.removeAuthenticationConfig(c.id())
    assert not manager.loadAuthenticationConfig(c.id(), VlmAuthMethodConfig())[0]


def test_secrets_are_encrypted_at_rest(manager):
    a, b = basic_config('a'), basic_config('b')
    manager.storeAuthenticationConfig(a)
    manager.storeAuthenticationConfig(b)
    manager.storeAuthSetting('token', 'setting-secret')
    rows = db_rows(manager, 'SELECT config FROM auth_configs')
    raw = open(manager.authenticationDatabasePath(), 'rb').read()
    assert b's3cr3t-pw' not in raw and b'setting-secret' not in raw and MASTER.encode() not in raw
    # Same clear text, two records: each has its own IV, so the stored texts differ.
    ivs = [r[0].split(':')[0] for r in rows]
    assert len(ivs[0]) == 32 and ivs[0] != ivs[1] and rows[0][0] != rows[1][0]
    salt, hash_, keysalt = db_rows(manager, 'SELECT salt, hash, keysalt FROM auth_pass')[0]
    assert len(bytes.fromhex(salt)) == 16 and len(bytes.fromhex(hash_)) == 32 and salt != keysalt
    assert oct(os.stat(manager.authenticationDatabasePath()).st_mode & 0o777) == '0o600'


def test_master_password(manager, tmp_path):
    assert manager.masterPasswordIsSet() and manager.masterPasswordHashInDatabase()
    assert manager.verifyMasterPassword(MASTER) and not manager.verifyMasterPassword('wrong')
    assert manager.masterPasswordSame(**{'pass': MASTER})
    with pytest.raises(TypeError):
        manager.masterPasswordSame(pass_=MASTER)
    c = basic_config()
    manager.storeAuthenticationConfig(c)

    # A second manager on the same file must give the right password.
    other = VlmAuthManager()
    assert other.init(authDatabasePath=manager.authenticationDatabasePath())
    verified = []
    other.masterPasswordVerified.connect(verified.append)
    assert not other.setMasterPassword('wrong') and verified == [False]
    assert not other.loadAuthenticationConfig(c.id(), VlmAuthMethodConfig(), True)[0]
    assert other.setMasterPassword(MASTER) and verified == [False, True]
    assert other.loadAuthenticationConfig(c.id(), VlmAuthMethodConfig(), True)[1].config('password') == 's3cr3t-pw'
    # The first overload serves a bool: no prompt is registered, so it cannot ask.
    third = VlmAuthManager()
    third.init(authDatabasePath=manager.authenticationDatabasePath())
    assert third.setMasterPassword(True) is False


def test_reset_master_password(manager):
    c = basic_config()
    manager.storeAuthenticationConfig(c)
    manager.storeAuthSetting('k', 'v')
    before = db_rows(manager, 'SELECT config FROM auth_configs')
    assert manager.resetMasterPassword('new-master', 'wrong', False) == (False, None)
    ok, backup = manager.resetMasterPassword('new-master', MASTER, True, '')
    assert ok and backup is None or os.path.exists(backup)
    ok, backup = manager.resetMasterPassword('newer-master', 'new-master', True, 'placeholder')
    assert ok and os.path.exists(backup)
    assert db_rows(manager, 'SELECT config FROM auth_configs') != before
    other = VlmAuthManager()
    other.init(authDatabasePath=manager.authenticationDatabasePath())
    assert not other.setMasterPassword(MASTER) and other.setMasterPassword('newer-master')
    assert other.loadAuthenticationConfig(c.id(), VlmAuthMethodConfig(), True)[1].config('username') == 'bob'
    assert other.authSetting('k') == 'v'


def test_backup_and_erase(manager):
    manager.storeAuthenticationConfig(basic_config())
    assert manager.backupAuthenticationDatabase() == (True, None)
    arg = 'given'
    ok, path = manager.backupAuthenticationDatabase(arg)
    assert ok and arg == 'given' and os.path.exists(path)
    with sqlite3.connect(path) as con:
        assert con.execute('SELECT count(*) FROM auth_configs').fetchone() == (1,)
    changed = []
    manager.authDatabaseChanged.connect(lambda: changed.append(1))
    ok, path = manager.eraseAuthenticationDatabase(True, '')
    assert ok and manager.configIds() == [] and changed == [1]
    assert not manager.masterPasswordIsSet() and not manager.masterPasswordHashInDatabase()


@pytest.mark.parametrize('hostile', ["x' OR '1'='1", "'; DROP TABLE auth_configs; --", 'a"b', '%'])
def test_ids_and_keys_are_bound_parameters(manager, hostile):
    c = basic_config()
    manager.storeAuthenticationConfig(c)
    assert not manager.loadAuthenticationConfig(hostile, VlmAuthMethodConfig())[0]
    assert not manager.removeAuthenticationConfig(hostile)
    assert manager.storeAuthSetting(hostile, 'v', False) and manager.authSetting(hostile) == 'v'
    assert manager.removeAuthSetting(hostile)
    assert manager.configIds() == [c.id()]


def test_settings(manager):
    assert manager.storeAuthSetting('secret', 'hidden')          # encrypted by default
    assert manager.storeAuthSetting('plain', 42, encrypt=False)
    assert manager.authSetting('secret') == 'hidden' and manager.authSetting('plain') == '42'
    rows = dict(db_rows(manager, 'SELECT setting, value FROM auth_settings'))
    assert rows['plain'] == '42' and 'hidden' not in rows['secret']
    assert manager.authSetting('absent') is None and manager.authSetting('absent', 'd') == 'd'
    assert manager.existsAuthSetting('plain') and manager.removeAuthSetting('plain')
    assert not manager.existsAuthSetting('plain')
    manager.clearMasterPassword()
    # Without the master password an encrypted setting can be neither read nor written.
    assert manager.authSetting('secret', 'dflt') == 'dflt'
    assert not manager.storeAuthSetting('other', 'x')
    assert manager.storeAuthSetting('other', 'x', False)


def test_identities(manager, certs):
    cert = QSslCertificate.fromPath(certs['client.pem'])[0]
    key = U.keyFromFile(certs['client.key'])
    assert manager.storeCertIdentity(cert, key)
    sha = U.shaHexForCert(cert)
    assert manager.certIdentityIds() == [sha] and manager.existsCertIdentity(sha)
    assert manager.certIdentity(sha) == cert and manager.certIdentities() == [cert]
    pem_cert, pem_key = manager.certIdentityBundleToPem(sha)
    assert QSslCertificate(pem_cert.encode()) == cert and 'PRIVATE KEY' in pem_key
    raw = open(manager.authenticationDatabasePath(), 'rb').read()
    assert key.toPem().data().split(b'\n')[1] not in raw
    assert manager.removeCertIdentity(sha) and manager.certIdentityIds() == []


def test_ssl_servers_authorities_and_trust(manager, certs):
    ca = QSslCertificate.fromPath(certs['ca.pem'])[0]
    server = QSslCertificate.fromPath(certs['server.pem'])[0]
    cfg = VlmAuthConfigSslServer()
    cfg.setSslCertificate(server)
    cfg.setSslHostPort('127.0.0.1:8443')
    cfg.setSslIgnoredErrorEnums([QSslError.HostNameMismatch])
    assert manager.storeSslCertCustomConfig(cfg)
    sha = U.shaHexForCert(server)
    assert manager.existsSslCertCustomConfig(sha, '127.0.0.1:8443')
    got = manager.sslCertCustomConfig(sha, '127.0.0.1:8443')
    assert got.sslIgnoredErrorEnums() == [QSslError.HostNameMismatch] and got.sslCertificate() == server
    assert manager.sslCertCustomConfigByHost('127.0.0.1:8443').sslCertificate() == server
    assert len(manager.sslCertCustomConfigs()) == 1
    assert manager.removeSslCertCustomConfig(sha, '127.0.0.1:8443')
    assert manager.sslCertCustomConfigs() == []

    assert manager.storeCertAuthority(ca) and manager.existsCertAuthority(ca)
    assert manager.databaseCAs() == [ca] and manager.mappedDatabaseCAs() == {U.shaHexForCert(ca): ca}
    assert manager.certAuthority(U.shaHexForCert(ca)) == ca
    manager.rebuildCaCertsCache()
    manager.rebuildTrustedCaCertsCache()
    assert ca in manager.trustedCaCerts() and ca in manager.trustedCaCertsCache()
    assert b'BEGIN CERTIFICATE' in manager.trustedCaCertsPemText().data()

    assert manager.certTrustPolicy(ca) == U.DefaultTrust
    assert manager.storeCertTrustPolicy(ca, U.Untrusted)
    assert manager.certTrustPolicy(ca) == U.Untrusted == manager.certificateTrustPolicy(ca)
    assert manager.certTrustCache() == {U.Untrusted: [U.shaHexForCert(ca)]}
    manager.rebuildTrustedCaCertsCache()
    assert ca not in manager.trustedCaCertsCache() and ca in manager.untrustedCaCerts()
    assert manager.removeCertTrustPolicies([ca]) and manager.certTrustPolicy(ca) == U.DefaultTrust
    assert manager.setDefaultCertTrustPolicy(U.Untrusted)
    assert manager.defaultCertTrustPolicy() == U.Untrusted
    assert manager.removeCertAuthority(ca) and manager.databaseCAs() == []


def test_applying_configurations(manager):
    c = basic_config()
    manager.storeAuthenticationConfig(c)
    request = QNetworkRequest()
    ok, same = manager.updateNetworkRequest(request, c.id())
    assert ok and same is request
    assert bytes(request.rawHeader(b'Authorization')) == b'Basic Ym9iOnMzY3IzdC1wdw=='
    items = ['dbname=gis', 'authcfg=' + c.id(), "user='old'"]
    ok, updated = manager.updateDataSourceUriItems(items, c.id(), 'postgres')
    assert ok and items == ['dbname=gis', 'authcfg=' + c.id(), "user='old'"]
    assert updated == ['dbname=gis', "user='bob'", "password='s3cr3t-pw'"]
    proxy = QNetworkProxy(QNetworkProxy.HttpProxy, '127.0.0.1', 3128)
    ok, same = manager.updateNetworkProxy(proxy, c.id())
    assert ok and same is proxy and (proxy.user(), proxy.password()) == ('bob', 's3cr3t-pw')
    assert manager.updateNetworkReply(None, c.id()) is False
    assert manager.updateNetworkRequest(QNetworkRequest(), 'nocfg00')[0] is False
    assert manager.authMethod('absent') is None and manager.configAuthMethod('nocfg00') is None
    assert manager.authMethodEditWidget('Basic', None) is None
    assert 'Basic' in manager.authMethodsKeys() and 'Basic' in manager.authMethodsKeys('postgres')


def test_quotes_in_credentials_stay_inside_the_value(manager):
    c = basic_config(user="o'brien", password="a\\' b")
    manager.storeAuthenticationConfig(c)
    ok, items = manager.updateDataSourceUriItems([], c.id())
    assert ok and items == ["user='o\\'brien'", "password='a\\\\\\' b'"]


def test_message_signal_emitters(manager):
    seen = []
    manager.messageOut.connect(lambda *a: seen.append(a))
    manager.messageOut.emit('text')
    manager.messageOut.emit('text', 'tag', VlmAuthManager.CRITICAL)
    assert seen == [('text', VlmAuthManager.AUTH_MAN_TAG, VlmAuthManager.INFO), ('text', 'tag', 2)]
    with pytest.raises(TypeError):
        manager.messageOut.emit()
    signals = []
    manager.masterPasswordVerified.connect(signals.append)
    manager.clearMasterPassword()
    manager.setScheduledAuthDatabaseEraseRequestEmitted(True)
    assert signals == [] and not manager.masterPasswordIsSet()
