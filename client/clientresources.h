#pragma once

// Registers the station's images (client/resources), which live in a static
// library; every window that shows them calls it first. Calling it again
// does no harm.
void initClientResources();
