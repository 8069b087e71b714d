// The UWB position datagram as the console reads it, and the conversion of an
// accepted position to the console's minimap and the stations' minimap.

#include "uwbdata.h"

#include <QByteArray>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    UWBData position {};
    if (!readUwbDatagram(datagram, position))
        return 0;
    if (size != sizeof(UWBData) || position.mark != UWB_MARK)
        std::abort();
    const QPointF scene = uwbToScene(position.x, position.y);
    if (!std::isfinite(scene.x()) || !std::isfinite(scene.y()))
        std::abort();
    (void)sceneToStationMap(scene);
    (void)buildUwbDatagram(position.tagId, scene);
    return 0;
}
