/*
 * Checks the conversion between QString and GBK bytes in both directions, and the reading of
 * fixed-size char fields that may or may not hold a NUL.
 */
#include "gbk.h"

#include <QtTest>

class TestGbk : public QObject {
    Q_OBJECT

private slots:
    void convertsBothWays_data();
    void convertsBothWays();
    void fixedFieldStopsAtFirstNul();
    void fixedFieldWithoutNulUsesWholeSize();
};

void TestGbk::convertsBothWays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << "RED 1" << QByteArray("RED 1");
    QTest::newRow("chinese") << QString::fromUtf8("红队步兵") << QByteArray::fromHex("baecb6d3b2bdb1f8");
    QTest::newRow("mixed") << QString::fromUtf8("A队1") << QByteArray::fromHex("41b6d331");
}

void TestGbk::convertsBothWays()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QCOMPARE(toGbk(text).toHex(), gbk.toHex());
    QCOMPARE(fromGbk(gbk), text);
}

void TestGbk::fixedFieldStopsAtFirstNul()
{
    char field[16];
    // The filler would show in the result if reading ran past the NUL: the name takes 4 bytes, the
    // NUL sits at index 4, and 11 'x' follow.
    memset(field, 'x', sizeof field);
    const QByteArray name = QByteArray::fromHex("c9e4cad6"); // 射手
    memcpy(field, name.constData(), name.size());
    field[name.size()] = '\0';
    QCOMPARE(fromGbk(field, int(sizeof field)), QString::fromUtf8("射手"));
}

void TestGbk::fixedFieldWithoutNulUsesWholeSize()
{
    const char field[4] = {char(0xc5), char(0xda), char(0xb3), char(0xb5)}; // 炮车
    QCOMPARE(fromGbk(field, 4), QString::fromUtf8("炮车"));
    // Each character here is two bytes, so with no NUL the size alone ends the text: 2 gives the
    // first character, 0 an empty string.
    QCOMPARE(fromGbk(field, 2), QString::fromUtf8("炮"));
    QCOMPARE(fromGbk(field, 0), QString());
}

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
