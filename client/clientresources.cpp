#include "clientresources.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE needs.
void initClientResources()
{
    Q_INIT_RESOURCE(client);
}
