#pragma once

#include <QByteArray>
#include <QString>

// The one conversion between QString and the GBK bytes used for all 8-bit
// text on wires and in files.
QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
// For fixed-size C string fields: reads at most size bytes and stops at the
// first NUL.
QString fromGbk(const char* data, int size);
