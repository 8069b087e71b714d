#pragma once

class ProgramTranslation;

// Loads Lumetra's Chinese texts from its resources and installs them,
// whatever the locale, with Qt's own Chinese texts beside them.
void loadTranslator(ProgramTranslation& translation);
