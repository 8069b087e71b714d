#pragma once

#include <QString>

// Writes text to the diagnostic console (standard output) in the local 8-bit
// code page (GBK), unchanged: callers give their own line ends.
void printConsole(const QString& text);
