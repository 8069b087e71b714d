/*
 * Encodes text as GBK and flushes it to standard output immediately.
 */
#include "consoleprint.h"

#include "gbk.h"

#include <cstdio>

void printConsole(const QString& text)
{
    const QByteArray bytes = toGbk(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
