#pragma once

#include <QString>

class QWidget;

// Asks a yes/no question in a modal warning box: the yes button comes first
// and is the default, and there is no escape button, so Escape and the title
// bar cannot answer. True only when the yes button was clicked.
bool askWarningQuestion(QWidget* parent, const QString& title, const QString& text,
                        const QString& yesText, const QString& noText);
