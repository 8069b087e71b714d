#pragma once

class QTranslator;

// Loads Lumetra's Chinese texts from its resources and installs them,
// whatever the locale.
void loadTranslator(QTranslator& translator);
