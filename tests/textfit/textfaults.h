#pragma once

// What a window hides of its texts, as its user would see it with the fonts
// the set-up installs.

#include <QPair>
#include <QStringList>

class QWidget;

// What a window's check takes into account besides its widgets.
struct TextFitRules {
    bool chinese = false;
    // Pairs of texts drawn as one ("1500" beside "/1500"), by object name:
    // they may touch.
    QList<QPair<QString, QString>> together;

    bool readTogether(const QString& a, const QString& b) const
    {
        return together.contains({a, b}) || together.contains({b, a});
    }
};

struct TextFaults {
    QStringList faults;
    int textsChecked = 0;  // a window without a single text is doubtful
};

// Every visible label, button, check box, group box title, combo box item and
// progress bar text that needs more room than it has, runs into (or comes
// within a few pixels of) a neighbouring widget, or lies partly outside its
// parent; a push button whose text reaches its edges; a checked box whose
// tick hardly stands out; a shortened label or a list row cut at the list's
// edge without its whole text on hover; a tool tip that does not show whole
// on the screen; in the Chinese interface, a standard button in English. For the window
// itself: whether it lies, frame included, outside its screen's available
// area.
TextFaults findTextFaults(QWidget* window, const TextFitRules& rules);

// Empty when the fonts of the texts are the ones tools/setup-debian
// installs: DejaVu Sans for Latin text, WenQuanYi Micro Hei for Chinese.
QString fontFault();
