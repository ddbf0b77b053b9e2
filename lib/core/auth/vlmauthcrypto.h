#ifndef VLMAUTHCRYPTO_H
#define VLMAUTHCRYPTO_H

#include "velm_core.h"

#include <QByteArray>
#include <QString>

class QSslCertificate;
class QSslKey;

/**
 * Encryption of the authentication database's secrets, through OpenSSL's libcrypto.
 *
 * A record is encrypted with AES-256-CBC under a key derived from the master password by
 * PBKDF2-HMAC-SHA256 with a random salt; every record gets its own random IV, stored in
 * front of the cipher text ("hex(iv):base64(cipher)"). The master password is verified
 * through a separate salted PBKDF2 hash, never stored in the clear.
 */
class VELM_CORE_EXPORT VlmAuthCrypto
{
  public:
    //! Number of PBKDF2 rounds for keys and password hashes.
    static const int ITERATIONS = 100000;

    //! Random bytes from the operating system's generator (empty on failure).
    static QByteArray randomBytes( int size );

    //! PBKDF2-HMAC-SHA256 of \a password with \a salt, \a length bytes.
    static QByteArray deriveKey( const QString &password, const QByteArray &salt, int length = 32 );

    //! Encrypts \a clear with the 32-byte \a key and a new random IV; empty on failure.
    static QString encrypt( const QByteArray &key, const QString &clear );

    //! Decrypts a text made by encrypt(); \a ok tells whether it succeeded.
    static QString decrypt( const QByteArray &key, const QString &encrypted, bool *ok = nullptr );

    //! Constant-time comparison of two byte arrays.
    static bool equalBytes( const QByteArray &a, const QByteArray &b );

    //! Whether the private \a key belongs to the public key of \a cert.
    static bool keyMatchesCertificate( const QSslCertificate &cert, const QSslKey &key );
};

#endif // VLMAUTHCRYPTO_H
