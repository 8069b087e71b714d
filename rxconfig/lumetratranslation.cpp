#include "lumetratranslation.h"

#include "programtranslation.h"

void loadTranslator(ProgramTranslation& translation)
{
    // Not checked: without the file the window keeps its English source texts.
    (void)translation.install(":/lumetraConfig_zh_CN.qm");
}
