/*
 * Secrets are sealed with libsodium's secretbox under a key that each call reads from the key file
 * into a local guard. Sealing creates the file when it is missing; opening does not, since a new
 * random key could not match text sealed earlier. Both directions rely on one layout inside the
 * base64: the nonce first, then the authenticated ciphertext.
 */
#include "dataprotection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory when it goes out of scope.
struct KeyGuard {
    SecretKey key{};
    ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

bool sodiumReady()
{
    // The static runs sodium_init once, even with concurrent first callers. A result of 1 means
    // already initialised, so only negative values count as failure, and that failure is kept for
    // the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool readKey(const QString& path, SecretKey& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() != qint64(key.size()))
        return false;
    return file.read(reinterpret_cast<char*>(key.data()), qint64(key.size()))
        == qint64(key.size());
}

// Creates the key file with a fresh random key, readable by the user only.
// When another process created it meanwhile, its key is read instead.
bool createKey(const QString& path, SecretKey& key)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST && readKey(path, key);

    crypto_secretbox_keygen(key.data());
    const bool written = ::write(fd, key.data(), key.size()) == ssize_t(key.size());
    const bool closed = ::close(fd) == 0;
    // A partial file must not stay: loadKey would find it, and readKey would reject its size on
    // every later call.
    if (!written || !closed) {
        ::unlink(nativePath.constData());
        return false;
    }
    return true;
}

bool loadKey(SecretKey& key, bool createWhenMissing)
{
    if (!sodiumReady())
        return false;
    const QString path = DataProtection::keyFilePath();
    // An existing file that cannot be read gives failure, not a new key, because replacing it
    // would make everything sealed before impossible to open.
    if (QFile::exists(path))
        return readKey(path, key);
    return createWhenMissing && createKey(path, key);
}

} // namespace

QString DataProtection::keyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation)
        + QStringLiteral("/Karvona/secret.key");
}

QString DataProtection::protect(const QByteArray& plain)
{
    KeyGuard guard;
    if (!loadKey(guard.key, true))
        return QString();

    // The overhead is 24 + 16 = 40 bytes, so an 8-byte password takes 48 bytes, or 64 base64
    // characters.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Each call needs a new nonce, as the key stays the same; equal secrets therefore give
    // different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, guard.key.data());
    return QString::fromLatin1(sealed.toBase64());
}

bool DataProtection::unprotect(const QString& sealedText, QByteArray& plain)
{
    plain.clear();
    const auto decoded = QByteArray::fromBase64Encoding(sealedText.toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray& sealed = *decoded;
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Exactly 40 bytes is valid and opens to an empty secret; anything shorter would make the
    // lengths below negative.
    if (sealed.size() < overhead)
        return false;

    KeyGuard guard;
    if (!loadKey(guard.key, false))
        return false;

    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray opened(sealed.size() - overhead, Qt::Uninitialized);
    const int result = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(opened.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(sealed.size() - int(crypto_secretbox_NONCEBYTES)), nonce,
        guard.key.data());
    // The tag did not match the key, nonce and ciphertext; plain is still empty from the clear
    // above.
    if (result != 0)
        return false;
    plain = opened;
    return true;
}
