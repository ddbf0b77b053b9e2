/*
 * Wraps OpenSSL without keeping any state: random bytes, keys from passwords, encryption of texts,
 * and checks of byte arrays and key pairs. encrypt() draws a fresh IV through randomBytes() and
 * writes it in front of the cipher text, where decrypt() finds it again. Failures come back as
 * empty values or false, so callers have to check a result before using it.
 */
#include "vlmauthcrypto.h"

#include <QSslCertificate>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

QByteArray VlmAuthCrypto::randomBytes( int size )
{
  QByteArray out( size, '\0' );
  // RAND_bytes() returns 1 on success only; otherwise the buffer must not be passed on as random
  // data.
  if ( RAND_bytes( reinterpret_cast<unsigned char *>( out.data() ), size ) != 1 )
    return QByteArray();
  return out;
}

QByteArray VlmAuthCrypto::deriveKey( const QString &password, const QByteArray &salt, int length )
{
  const QByteArray pass = password.toUtf8();
  QByteArray out( length, '\0' );
  if ( PKCS5_PBKDF2_HMAC( pass.constData(), pass.size(), reinterpret_cast<const unsigned char *>( salt.constData() ), salt.size(),
                          ITERATIONS, EVP_sha256(), length, reinterpret_cast<unsigned char *>( out.data() ) ) != 1 )
    return QByteArray();
  return out;
}

QString VlmAuthCrypto::encrypt( const QByteArray &key, const QString &clear )
{
  if ( key.size() != 32 )
    return QString();
  const QByteArray iv = randomBytes( 16 );
  if ( iv.size() != 16 )
    return QString();
  const QByteArray in = clear.toUtf8();
  // Padding adds 1 to 16 bytes, so 32 spare bytes are enough. For 20 bytes of input the update
  // writes 16 and the final call 16 more behind them; resize() then cuts the 52-byte buffer to 32.
  QByteArray out( in.size() + 32, '\0' );
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  if ( !ctx )
    return QString();
  int len1 = 0, len2 = 0;
  bool ok = EVP_EncryptInit_ex( ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>( key.constData() ),
                                reinterpret_cast<const unsigned char *>( iv.constData() ) ) == 1
            && EVP_EncryptUpdate( ctx, reinterpret_cast<unsigned char *>( out.data() ), &len1,
                                  reinterpret_cast<const unsigned char *>( in.constData() ), in.size() ) == 1
            && EVP_EncryptFinal_ex( ctx, reinterpret_cast<unsigned char *>( out.data() ) + len1, &len2 ) == 1;
  EVP_CIPHER_CTX_free( ctx );
  if ( !ok )
    return QString();
  out.resize( len1 + len2 );
  return QString::fromLatin1( iv.toHex() ) + ':' + QString::fromLatin1( out.toBase64() );
}

QString VlmAuthCrypto::decrypt( const QByteArray &key, const QString &encrypted, bool *ok )
{
  // Set to false first, so that each early return reports failure. An empty result alone proves
  // nothing, as it may be an encrypted empty text.
  if ( ok )
    *ok = false;
  const int sep = encrypted.indexOf( ':' );
  // The 16 bytes of the IV make 32 hex digits, so the colon has to stand at index 32.
  if ( key.size() != 32 || sep != 32 )
    return QString();
  const QByteArray iv = QByteArray::fromHex( encrypted.left( sep ).toLatin1() );
  const QByteArray in = QByteArray::fromBase64( encrypted.mid( sep + 1 ).toLatin1() );
  if ( iv.size() != 16 )
    return QString();
  QByteArray out( in.size() + 32, '\0' );
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  if ( !ctx )
    return QString();
  int len1 = 0, len2 = 0;
  // For 32 bytes of cipher text that hold 20 bytes of clear text, the update yields 16 bytes,
  // since the last block is held back until its padding is checked, and the final call yields the
  // other 4.
  const bool good = EVP_DecryptInit_ex( ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>( key.constData() ),
                                        reinterpret_cast<const unsigned char *>( iv.constData() ) ) == 1
                    && EVP_DecryptUpdate( ctx, reinterpret_cast<unsigned char *>( out.data() ), &len1,
                                          reinterpret_cast<const unsigned char *>( in.constData() ), in.size() ) == 1
                    && EVP_DecryptFinal_ex( ctx, reinterpret_cast<unsigned char *>( out.data() ) + len1, &len2 ) == 1;
  EVP_CIPHER_CTX_free( ctx );
  if ( !good )
    return QString();
  out.resize( len1 + len2 );
  if ( ok )
    *ok = true;
  return QString::fromUtf8( out );
}

bool VlmAuthCrypto::equalBytes( const QByteArray &a, const QByteArray &b )
{
  return a.size() == b.size() && CRYPTO_memcmp( a.constData(), b.constData(), a.size() ) == 0;
}

bool VlmAuthCrypto::keyMatchesCertificate( const QSslCertificate &cert, const QSslKey &key )
{
  if ( cert.isNull() || key.isNull() )
    return false;
  const QByteArray der = cert.toDer();
  // d2i_X509() moves the pointer it is given, so it gets a separate variable.
  const unsigned char *p = reinterpret_cast<const unsigned char *>( der.constData() );
  X509 *x509 = d2i_X509( nullptr, &p, der.size() );
  if ( !x509 )
    return false;
  const QByteArray pem = key.toPem();
  // The BIO reads pem in place without copying it, so pem has to outlive the BIO.
  BIO *bio = BIO_new_mem_buf( pem.constData(), pem.size() );
  EVP_PKEY *pkey = bio ? PEM_read_bio_PrivateKey( bio, nullptr, nullptr, nullptr ) : nullptr;
  const bool match = pkey && X509_check_private_key( x509, pkey ) == 1;
  if ( pkey )
    EVP_PKEY_free( pkey );
  if ( bio )
    BIO_free( bio );
  X509_free( x509 );
  return match;
}
