/*
 * Checks a ConfirmDlg on its own, without the console: a GameResult goes in through showResult,
 * the outcome is read from labels found by object name, and buttons, keys and a window close are
 * worked from outside. Before a test, init builds a new dialog and freezes MatchClock, so the end
 * time shown is a known one. The decision leaves the dialog as scoreConfirm, true to store the
 * score and false to replay, and a spy must be attached before the click that causes it. Text for
 * the comment field has to be entered after showResult, which empties that field.
 */
#include "confirmdlg.h"

#include <QWindow>
#include "gameresult.h"
#include "matchclock.h"
#include "questionanswerer.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

class TestConfirmDlg : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showResult_fillsEveryField_data();
    void showResult_fillsEveryField();
    void showResult_clearsThePreviousComment();
    void confirm_emitsTrueWithTheComment_data();
    void confirm_emitsTrueWithTheComment();
    void replay_asksFirst();
    void escapeAndEnter_leaveTheDialogOpen_data();
    void escapeAndEnter_leaveTheDialogOpen();
    void windowSystemClose_leavesTheDialogOpen();

private:
    // The name must be that of a label in the dialog: findChild gives null for an unknown name,
    // and the result is used unchecked.
    QString text(const char* labelName) const
    {
        return dialog->findChild<QLabel*>(labelName)->text();
    }
    // QPushButton::click runs directly connected slots before it returns, so a test can look at
    // the outcome on the next line. When a slot opens a message box, this call lasts until the box
    // is closed.
    void click(const char* buttonName)
    {
        dialog->findChild<QPushButton*>(buttonName)->click();
    }
    static GameResult sampleResult()
    {
        GameResult result;
        result.no = 7;
        result.result = "Red team win,Timeout";
        result.startTime = "14:30:05";
        result.timeUsed = 300;
        result.redBaseHp = 1500;
        result.blueBaseHp = 1200;
        // 0xFFFF marks a robot without a module, shown as "None". A test that fills in one robot
        // can thus see that the others stay empty.
        for (int& hp : result.robotHp)
            hp = 0xFFFF;
        return result;
    }

    ConfirmDlg* dialog = nullptr;
};

void TestConfirmDlg::init()
{
    // The end time label must come from this clock. It reads 14:35:10, while startTime plus
    // timeUsed would give 14:35:05, so the two sources cannot be mixed up unnoticed.
    MatchClock::freeze(QDateTime(QDate(2026, 5, 13), QTime(14, 35, 10)));
    dialog = new ConfirmDlg(nullptr);
}

void TestConfirmDlg::cleanup()
{
    // The dialog was built without a parent, so it is deleted here, while the clock is still
    // frozen.
    delete dialog;
    MatchClock::release();
}

// The index counts from 0 and the labels from 1, so index 2 is read from label_HP_3. The type
// picks the maximum after the slash: 600 for type 3, 1500 for type 2 and 1000 for type 1.
void TestConfirmDlg::showResult_fillsEveryField_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hp");
    QTest::addColumn<QString>("hpLabel");
    QTest::addColumn<QString>("expected");

    QTest::newRow("red infantry") << 2 << 3 << 450 << "label_HP_3" << "450/600";
    // Type 0, a robot whose type is not known, falls back to a maximum of 1000.
    QTest::newRow("type never reported") << 2 << 0 << 450 << "label_HP_3" << "450/1000";
    QTest::newRow("blue gun") << 5 << 2 << 1500 << "label_HP_6" << "1500/1500";
    QTest::newRow("blue robot dead") << 9 << 1 << 0 << "label_HP_10" << "0/1000";
    QTest::newRow("no module, whatever the type") << 4 << 2 << 0xFFFF << "label_HP_5" << "None";
}

void TestConfirmDlg::showResult_fillsEveryField()
{
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(int, hp);
    QFETCH(QString, hpLabel);
    QFETCH(QString, expected);

    GameResult result = sampleResult();
    // No row uses index 0, so label_HP_1 below must still read "None" whichever robot was filled
    // in.
    result.robotHp[index] = hp;
    dialog->setRobotType(index, type);
    dialog->setTeamNames("Red Lions", "Blue Sharks");
    dialog->showResult(result);

    QCOMPARE(text(qPrintable(hpLabel)), expected);
    QCOMPARE(text("label_HP_1"), QString("None"));
    QCOMPARE(text("label_result"), QString("Red team win,Timeout"));
    QCOMPARE(text("label_HP_base1"), QString("1500/2000"));
    QCOMPARE(text("label_HP_base2"), QString("1200/2000"));
    QCOMPARE(text("label_no"), QString("7"));
    QCOMPARE(text("label_start_time"), QString("14:30:05"));
    QCOMPARE(text("label_end_time"), QString("14:35:10"));
    QCOMPARE(text("label_time_used"), QString("300"));
    QCOMPARE(text("label_red_name"), QString("Red Lions"));
    QCOMPARE(text("label_blue_name"), QString("Blue Sharks"));
}

void TestConfirmDlg::showResult_clearsThePreviousComment()
{
    GameResult result = sampleResult();
    dialog->showResult(result);
    // Entered after the first showResult, so that the second one has something to clear.
    dialog->findChild<QTextEdit*>("textEdit")->setPlainText("red robot 3 fell over");

    // A base never reported and a destroyed base both read 0 of 2000.
    result.redBaseHp = 0xFFFF;
    result.blueBaseHp = 0;
    dialog->showResult(result);

    QVERIFY(dialog->findChild<QTextEdit*>("textEdit")->toPlainText().isEmpty());
    QCOMPARE(text("label_HP_base1"), QString("0/2000"));
    QCOMPARE(text("label_HP_base2"), QString("0/2000"));
}

void TestConfirmDlg::confirm_emitsTrueWithTheComment_data()
{
    QTest::addColumn<QString>("comment");
    QTest::newRow("empty comment") << QString();
    // The line break has to survive the way from the text field into szComment.
    QTest::newRow("comment") << QString("blue base\nrestarted once");
}

void TestConfirmDlg::confirm_emitsTrueWithTheComment()
{
    QFETCH(QString, comment);
    QSignalSpy confirmed(dialog, &ConfirmDlg::scoreConfirm);
    dialog->showResult(sampleResult());
    dialog->findChild<QTextEdit*>("textEdit")->setPlainText(comment);

    click("BTN_CONFIRM");

    QCOMPARE(confirmed.count(), 1);
    QCOMPARE(confirmed.at(0).at(0).toBool(), true);
    QCOMPARE(dialog->szComment, comment);
}

void TestConfirmDlg::replay_asksFirst()
{
    QSignalSpy confirmed(dialog, &ConfirmDlg::scoreConfirm);
    dialog->show();
    dialog->showResult(sampleResult());
    dialog->findChild<QTextEdit*>("textEdit")->setPlainText("kept");
    // The warning box blocks inside click, so the answerer and its answer must be ready
    // beforehand; its timer goes on firing in the box's own event loop.
    QuestionAnswerer answerer;

    answerer.enqueue({"No"});
    click("BTN_CANCEL");
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.questions(),
             QStringList{"Warning|The score will not be stored ,continue ?"});
    // The spy counts over both halves of the test: 0 after "No", then 1 after "Yes".
    QCOMPARE(confirmed.count(), 0);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QTextEdit*>("textEdit")->toPlainText(), QString("kept"));

    answerer.enqueue({"Yes"});
    click("BTN_CANCEL");
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(confirmed.count(), 1);
    QCOMPARE(confirmed.at(0).at(0).toBool(), false);
    // Closing is the console's business, not the dialog's.
    QVERIFY(dialog->isVisible());
}

// By default a QDialog rejects on Escape and clicks its default button on Return or the keypad's
// Enter. Either would end the confirmation without a deliberate choice.
void TestConfirmDlg::escapeAndEnter_leaveTheDialogOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestConfirmDlg::escapeAndEnter_leaveTheDialogOpen()
{
    QFETCH(int, key);
    QSignalSpy confirmed(dialog, &ConfirmDlg::scoreConfirm);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->showResult(sampleResult());
    // open returns at once, where exec would hold the test until the dialog closes. It also
    // creates the native window that the key press needs.
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    QTest::keyClick(dialog, Qt::Key(key));

    QVERIFY(dialog->isVisible());
    QCOMPARE(confirmed.count(), 0);
    QCOMPARE(finished.count(), 0);
}

// The title bar's close or Alt+F4 reach the dialog as the window's close.
void TestConfirmDlg::windowSystemClose_leavesTheDialogOpen()
{
    QSignalSpy confirmed(dialog, &ConfirmDlg::scoreConfirm);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->showResult(sampleResult());
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    // Closing the QWindow takes the route of the window system, which calling close on the dialog
    // would bypass. The handle exists because open has already shown the dialog.
    dialog->windowHandle()->close();
    QCoreApplication::processEvents();
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.count(), 0);

    // Its buttons still end it.
    click("BTN_CONFIRM");
    QCOMPARE(confirmed.count(), 1);
}

QTEST_MAIN(TestConfirmDlg)
#include "tst_confirmdlg.moc"
