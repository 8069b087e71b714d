#pragma once

// What the station's process sets before its application object exists.
void prepareStationProcess();
