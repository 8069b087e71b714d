#pragma once

// Pixolet after its QApplication: a black full-screen window with the
// capture card's video on it, until the window is closed. Returns 0 however
// the event loop ends.
int runPixolet();
