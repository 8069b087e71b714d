#pragma once

#include <QSize>

// The HUD is laid out in pixels of a 1920x1080 screen. On another screen the
// whole window is scaled by the largest factor that keeps that layout inside
// the screen, so that nothing lies off it and the proportions stay.
constexpr int HUD_DESIGN_WIDTH = 1920;
constexpr int HUD_DESIGN_HEIGHT = 1080;

// 1 for an unknown screen; rounded down, so the scaled layout never exceeds
// the screen.
double hudScaleFactor(const QSize& screen);

// Before the application object exists: turns the platform's device-pixel
// scaling off and, on a screen other than 1920x1080, has Qt scale every
// window by hudScaleFactor of the primary screen (QT_SCALE_FACTOR). A
// factor the user set in QT_SCALE_FACTOR is kept.
void fitHudToScreen(int argc, char** argv);
