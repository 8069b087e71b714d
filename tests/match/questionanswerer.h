#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers the modal dialogs a test provokes (message boxes and the result
// confirmation alike): each one that comes up is answered by clicking its
// button captioned with the next queued answer. The title and text of each
// message box are kept, in the order they were asked.
class QuestionAnswerer {
public:
    QuestionAnswerer()
    {
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this] { answerOpenBox(); });
        poll.start();
    }

    void enqueue(const QStringList& buttonTexts) { answers += buttonTexts; }
    const QStringList& questions() const { return asked; }
    int pending() const { return answers.size(); }

private:
    void answerOpenBox()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (clickPending || !dialog || !dialog->isVisible() || answers.isEmpty())
            return;
        const QString answer = answers.takeFirst();
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            asked += box->windowTitle() + "|" + box->text();
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text() == answer && button->isVisible()) {
                // Clicked from the event loop, not from this timer's slot: a
                // question that the click opens can then be answered too.
                clickPending = true;
                QMetaObject::invokeMethod(
                    button,
                    [this, button] {
                        clickPending = false;
                        button->click();
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
        qFatal("no button \"%s\" in the dialog \"%s\"", qPrintable(answer),
               qPrintable(dialog->windowTitle()));
    }

    QTimer poll;
    QStringList answers;
    QStringList asked;
    bool clickPending = false;
};
