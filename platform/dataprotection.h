#pragma once

#include <QByteArray>
#include <QString>

// Keeps secrets (passwords in the settings store) out of clear text. A secret
// is sealed with a random key of the current user, kept in a file that only
// that user can read, in the user's configuration folder. The sealed form is
// base64 text of nonce and ciphertext, ready to be stored as a setting.
class DataProtection
{
public:
    // Seals plain; an empty result means the secret could not be protected
    // (no key could be made or read), so nothing must be stored.
    static QString protect(const QByteArray& plain);
    // Opens a sealed text made by protect. Returns false, with plain empty,
    // when the text is damaged, was sealed with another key, or no key exists.
    static bool unprotect(const QString& sealed, QByteArray& plain);

    // The key file: <configuration folder>/Karvona/secret.key
    static QString keyFilePath();
};
