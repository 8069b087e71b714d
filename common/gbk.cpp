#include "gbk.h"

#include <QTextCodec>
#include <algorithm>

static QTextCodec* gbkCodec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("GBK");
    return codec;
}

// ASCII is GBK unchanged: most log lines and names need no trip through the
// codec (which sets up a converter for every call).
static bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

static bool isAscii(const char* data, int size)
{
    return std::all_of(data, data + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QByteArray toGbk(const QString& text)
{
    return isAscii(text) ? text.toLatin1() : gbkCodec()->fromUnicode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    return isAscii(bytes.constData(), int(bytes.size())) ? QString::fromLatin1(bytes)
                                                         : gbkCodec()->toUnicode(bytes);
}

QString fromGbk(const char* data, int size)
{
    if (size <= 0)
        return QString();
    const int length = int(std::find(data, data + size, '\0') - data);
    return isAscii(data, length) ? QString::fromLatin1(data, length) : gbkCodec()->toUnicode(data, length);
}
