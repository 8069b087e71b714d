#pragma once

#include "hudscale.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QString>
#include <QWidget>

// Status arrives up to 50 times a second for every robot, and every repaint
// of the translucent HUD repaints all that lies beneath, glow effects
// included: a widget is touched only when what it shows changes.

inline void showImage(QLabel* label, const QString& path, const HudScale& scale = HudScale())
{
    // Anything else the label was given since (a text, clear()) took the
    // picture away.
    const char* const shown = "shownImage";
    if (!label->pixmap().isNull() && label->property(shown).toString() == path)
        return;
    label->setProperty(shown, path);
    label->setPixmap(scale.picture(path));
}

inline void clearLabel(QLabel* label)
{
    if (!label->text().isEmpty() || !label->pixmap().isNull())
        label->clear();
}

// A progress bar repaints itself at once when its value changes, and with it
// everything of the translucent window beneath it, apart from the HUD's
// other changes: its change waits for the window's next update instead.
inline void showBarValue(QProgressBar* bar, int value)
{
    if (bar->value() == value)
        return;
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

// A new style sheet re-styles the widget even when it is the same text.
inline void restyle(QWidget* widget, const QString& styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}
