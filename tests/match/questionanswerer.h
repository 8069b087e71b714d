#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers the modal message boxes a test provokes: each box that comes up is
// answered by clicking the button captioned with the next queued answer. The
// texts of the boxes are kept, in the order they were asked.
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
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answers.isEmpty())
            return;
        const QString answer = answers.takeFirst();
        asked += box->windowTitle() + "|" + box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == answer) {
                button->click();
                return;
            }
        }
        qFatal("no button \"%s\" in the question \"%s\"", qPrintable(answer), qPrintable(box->text()));
    }

    QTimer poll;
    QStringList answers;
    QStringList asked;
};
