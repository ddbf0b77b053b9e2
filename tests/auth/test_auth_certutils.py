"""Certificate utilities: PEM, DER and PKCS#12 files, chains, validity and trust."""

import os
import stat

import pytest
from PyQt5.QtNetwork import QSsl, QSslCertificate, QSslError

from velm._core import VlmAuthCertUtils as U, VlmPkiBundle


def test_enumerations():
    assert U.Trusted == 1 and U.CertTrustPolicy.Trusted == U.Trusted
    assert isinstance(U.Trusted, U.CertTrustPolicy)
    assert (U.NoPolicy, U.CRLSigningUsage, U.ExtendedKeyUsage, U.Connection) == (3, 10, 1, 3)


def test_reading_pem_and_der(certs):
    pem = U.certFromFile(certs['ca.pem'])
    der = U.certFromFile(certs['ca.der'])
    assert not pem.isNull() and pem == der
    assert U.casFromFile(certs['ca.der']) == [pem]
    assert U.certsFromString(open(certs['ca.pem']).read()) == [pem]
    assert U.certFromFile(certs['ca.key']).isNull()
    assert U.fileData('/nonexistent/file') == b''
    key = U.keyFromFile(certs['client-enc.key'], 'keypass', 'ignored')
    assert not key.isNull() and key.algorithm() == QSsl.Rsa
    assert U.keyFromFile(certs['client-enc.key'], 'bad').isNull()
    assert not U.keyFromFile(certs['client-key.der']).isNull()


def test_pem_conversion(certs):
    cert, key, alg = U.certKeyBundleToPem(certs['client.pem'], certs['client-enc.key'], 'keypass')
    assert cert.startswith('-----BEGIN CERTIFICATE-----') and alg == 'rsa'
    assert 'ENCRYPTED' in key          # re-encrypted with the pass phrase
    _, clearkey, _ = U.certKeyBundleToPem(certs['client.pem'], certs['client.key'])
    assert 'ENCRYPTED' not in clearkey
    assert not U.pemIsPkcs8(clearkey)      # Qt writes RSA keys in PKCS#1
    assert U.pemIsPkcs8(open(certs['client.key']).read())
    cert12, key12, alg12 = U.pkcs12BundleToPem(certs['client.p12'], 'bundlepass')
    assert cert12 == cert and alg12 == 'rsa'
    assert [c.subjectInfo(QSslCertificate.CommonName) for c in U.pkcs12BundleCas(certs['client.p12'], 'bundlepass')] == [['Velm Test CA']]
    ca = U.certFromFile(certs['ca.pem'])
    assert U.certsToPemText([ca, ca]).count(b'BEGIN CERTIFICATE') == 2


def test_pem_text_to_temp_file(certs):
    pem = open(certs['ca.pem'], 'rb').read()
    path = U.pemTextToTempFile('velm-test-ca.pem', pem)
    assert open(path, 'rb').read() == pem
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    assert stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode) == 0o700
    # Rewriting the same name gives the new content.
    assert open(U.pemTextToTempFile('velm-test-ca.pem', b'x'), 'rb').read() == b'x'


@pytest.mark.parametrize('name', ['../escape.pem', 'a/b.pem', 'a\\b.pem', '', '..', '.'])
def test_pem_text_to_temp_file_refuses_paths(name):
    assert U.pemTextToTempFile(name, b'data') == ''


def test_classification_and_names(certs):
    ca = U.certFromFile(certs['ca.pem'])
    server = U.certFromFile(certs['server.pem'])
    client = U.certFromFile(certs['client.pem'])
    assert U.certificateIsAuthority(ca) and U.certificateIsIssuer(ca)
    assert not U.certificateIsAuthority(server) and U.certificateIsSslServer(server)
    assert U.certificateIsSslClient(client) and not U.certificateIsSslServer(client)
    assert U.CertAuthorityUsage in U.certificateUsageTypes(ca)
    assert U.resolvedCertName(client) == 'Velm Client'
    assert U.resolvedCertName(client, True) == 'Velm Test CA'
    sha = U.shaHexForCert(ca)
    assert len(sha) == 40 and U.shaHexForCert(ca, True) == U.getColonDelimited(sha)
    assert U().shaHexForCert(ca) == sha
    assert U.getColonDelimited('abcdef') == 'ab:cd:ef'
    assert U.getCertTrustName(U.Untrusted) == 'Untrusted'
    assert U.getSslProtocolName(QSsl.TlsV1_2) == 'TlsV1_2'
    assert U.sslErrorEnumString(QSslError.SelfSignedCertificate)
    assert list(U.mapDigestToCerts([ca, server])) == sorted([sha, U.shaHexForCert(server)])
    with pytest.raises(TypeError):
        U.certIsViable(None)


def test_lists(certs):
    ca = U.certFromFile(certs['ca.pem'])
    server = U.certFromFile(certs['server.pem'])
    b1, b2 = [ca], [server, ca]
    assert U.casMerge(b1, b2) == [ca, server] and b1 == [ca] and b2 == [server, ca]
    assert U.casRemoveSelfSigned([ca, server]) == [server]


def test_validity_and_chains(certs):
    ca = U.certFromFile(certs['ca.pem'])
    server = U.certFromFile(certs['server.pem'])
    selfsigned = U.certFromFile(certs['selfsigned.pem'])
    assert U.certIsCurrent(ca) and U.certIsViable(ca) and U.certViabilityErrors(ca) == []
    assert U.certViabilityErrors(QSslCertificate()) == [] and not U.certIsViable(QSslCertificate())
    # The chain ends in a root that the system does not know: valid only when it is trusted.
    untrusted = U.validateCertChain([server, ca], '127.0.0.1')
    assert untrusted
    assert U.validateCertChain([server, ca], '127.0.0.1', True) == []
    # Trusting the root does not hide a wrong host name.
    wrong_host = U.validateCertChain([server, ca], 'example.org', True)
    assert [e.error() for e in wrong_host] == [QSslError.HostNameMismatch]
    assert U.validateCertChain([selfsigned], '', True) == []
    assert U.validateCertChain([selfsigned])


def test_validate_pki_bundle(certs):
    ca = U.certFromFile(certs['ca.pem'])
    bundle = VlmPkiBundle.fromPemPaths(certs['client.pem'], certs['client.key'], '', [ca])
    assert U.validatePKIBundle(bundle, True, True) == []
    assert U.validatePKIBundle(bundle)           # the root is not trusted by default
    assert U.validatePKIBundle(VlmPkiBundle()) == ['Client certificate is NULL.', 'Client certificate key is NULL.']
