#pragma once

#include "hudscale.h"

#include <QLabel>
#include <QPixmap>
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

// A new style sheet re-styles the widget even when it is the same text.
inline void restyle(QWidget* widget, const QString& styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}
