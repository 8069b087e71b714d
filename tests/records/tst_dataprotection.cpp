// Secrets sealed with the user's key: round trip, never in clear text, the
// key file private to the user, damaged or foreign texts refused.
#include "dataprotection.h"
#include "userconfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// The tests share one key file below configDir. Qt Test runs the slots in the order declared, so
// anotherKeyCannotOpen, which replaces the key, comes last; every test seals its own texts and
// needs none from an earlier one.
class TestDataProtection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void sealedTextHidesTheSecret();
    void keyFileIsPrivate();
    void damagedTextsAreRefused_data();
    void damagedTextsAreRefused();
    void anotherKeyCannotOpen();

private:
    QTemporaryDir configDir;
};

void TestDataProtection::initTestCase()
{
    QVERIFY(configDir.isValid());
    // Must come before the first call that looks for the key; keyFileIsPrivate checks that the
    // path lies in this folder.
    isolateUserConfig(configDir.path());
}

void TestDataProtection::roundTrip_data()
{
    QTest::addColumn<QByteArray>("secret");
    // An empty secret still gives a sealed text, so success shows in the return value and not in
    // the length of what was opened.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii") << QByteArray("s3cret-Pa55");
    QTest::newRow("utf8") << QString::fromUtf8("密码 ;'\"%1").toUtf8();
    // The length is given because the first byte is zero: without it the array would be empty.
    QTest::newRow("binary") << QByteArray("\0\1\2\xff", 4);
}

void TestDataProtection::roundTrip()
{
    QFETCH(QByteArray, secret);
    const QString sealed = DataProtection::protect(secret);
    QVERIFY(!sealed.isEmpty());
    // Old content must be replaced. In the "empty" row an output left untouched would otherwise go
    // unnoticed.
    QByteArray opened("junk");
    QVERIFY(DataProtection::unprotect(sealed, opened));
    QCOMPARE(opened, secret);
}

void TestDataProtection::sealedTextHidesTheSecret()
{
    const QByteArray secret("referee-password");
    const QString first = DataProtection::protect(secret);
    const QString second = DataProtection::protect(secret);
    QVERIFY(first != second); // a fresh nonce each time
    for (const QString& sealed : {first, second}) {
        QVERIFY(!sealed.contains(QLatin1String(secret)));
        QVERIFY(!sealed.contains(QLatin1String(secret.toBase64())));
        // Base64 of the secret alone matches only where the secret starts at a multiple of three
        // bytes; searching the decoded bytes covers every offset.
        QVERIFY(!QByteArray::fromBase64(sealed.toLatin1()).contains(secret));
    }
}

void TestDataProtection::keyFileIsPrivate()
{
    QVERIFY(!DataProtection::protect("x").isEmpty());
    const QString path = DataProtection::keyFilePath();
    QVERIFY(path.startsWith(configDir.path()));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for others.
    QCOMPARE(int(info.st_mode & 0777), 0600);
    QCOMPARE(int(info.st_size), 32);
}

void TestDataProtection::damagedTextsAreRefused_data()
{
    QTest::addColumn<QString>("sealed");
    const QString good = DataProtection::protect("secret");
    QByteArray flipped = QByteArray::fromBase64(good.toLatin1());
    // Flipping the lowest bit of the last byte keeps the length and the base64 valid, so the
    // content itself has to be checked.
    flipped[flipped.size() - 1] = char(flipped.at(flipped.size() - 1) ^ 1);
    QTest::newRow("flipped bit") << QString::fromLatin1(flipped.toBase64());
    // Twenty characters are whole base64 groups, 5 x 4, so the text still decodes, to 15 bytes.
    QTest::newRow("truncated") << good.left(20);
    QTest::newRow("not base64") << QStringLiteral("***not base64***");
    QTest::newRow("clear text") << QStringLiteral("secret");
}

void TestDataProtection::damagedTextsAreRefused()
{
    QFETCH(QString, sealed);
    QByteArray opened("junk");
    QVERIFY(!DataProtection::unprotect(sealed, opened));
    QVERIFY(opened.isEmpty());
}

void TestDataProtection::anotherKeyCannotOpen()
{
    const QString sealed = DataProtection::protect("secret");
    QFile::remove(DataProtection::keyFilePath());
    QByteArray opened;
    QVERIFY(!DataProtection::unprotect(sealed, opened)); // no key: none is made
    QVERIFY(!QFile::exists(DataProtection::keyFilePath()));
    QVERIFY(!DataProtection::protect("other").isEmpty()); // makes a new key
    // Now a key exists again, but not the one that sealed this text, so the refusal comes from the
    // mismatch and not from a missing file.
    QVERIFY(!DataProtection::unprotect(sealed, opened));
}

QTEST_GUILESS_MAIN(TestDataProtection)
#include "tst_dataprotection.moc"
