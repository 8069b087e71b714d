/*
 * Runs the box modally and tells the answer from the clicked button itself, because exec() returns
 * no standard button code for buttons added with their own text.
 */
#include "warningquestion.h"

#include <QMessageBox>
#include <QPushButton>

bool askWarningQuestion(QWidget* parent, const QString& title, const QString& text,
                        const QString& yesText, const QString& noText)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    // Action roles: neither button is taken as the escape button.
    QPushButton* yesButton = box.addButton(yesText, QMessageBox::ActionRole);
    box.addButton(noText, QMessageBox::ActionRole);
    box.setDefaultButton(yesButton);
    box.exec();
    return box.clickedButton() == yesButton;
}
