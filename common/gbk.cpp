#include "gbk.h"

#include <QTextCodec>
#include <algorithm>

static QTextCodec* gbkCodec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("GBK");
    return codec;
}

QByteArray toGbk(const QString& text)
{
    return gbkCodec()->fromUnicode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    return gbkCodec()->toUnicode(bytes);
}

QString fromGbk(const char* data, int size)
{
    if (size <= 0)
        return QString();
    const char* end = std::find(data, data + size, '\0');
    return gbkCodec()->toUnicode(data, int(end - data));
}
