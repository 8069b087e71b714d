// The referee's decisions on the console: warnings with the third-warning
// question, punishments and judged wins.
#include "consolefixture.h"
#include "questionanswerer.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

class TestReferee : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Qt Test looks for the rows of a test in a slot of the same name ending in _data. Two tests
    // share one table by way of these small slots.
    void warnings_thirdCostsTheBaseAfterYes_data() { warningTable(); }
    void warnings_thirdCostsTheBaseAfterYes();
    void warnings_thirdCancelledByNo_data() { warningTable(); }
    void warnings_thirdCancelledByNo();
    void warnings_countStartsAgainAtStartAndReset();
    void punishment_atTwoWarnings_asksTwice();
    void judgedWin_endsTheMatch_data();
    void judgedWin_endsTheMatch();
    void judgedWin_answeredAfterTheMatchEndedDoesNothing();
    void judgedWin_afterAConfirmedResultWaitsForANewMatch();
    void kickOff_disconnectsAnOnlineStation();
    void shutdown_tellsOnlyThatRobotsStation();
    void shutdownAndTrialDeduction_onTheSerialLink();

private:
    static void warningTable();

    std::unique_ptr<ConsoleFixture> fixture;
    std::unique_ptr<QuestionAnswerer> questions;
};

void TestReferee::init()
{
    fixture = std::make_unique<ConsoleFixture>();
    questions = std::make_unique<QuestionAnswerer>();
}

// The answerer outlives the console, so it can still serve boxes while the console is taken down.
// The number left over is saved before the answerer goes and compared last, because a failed
// QCOMPARE returns at once and would skip the steps after it. A leftover answer means that an
// expected question never came.
void TestReferee::cleanup()
{
    fixture.reset();
    const int unanswered = questions->pending();
    questions.reset();
    QCOMPARE(unanswered, 0);
}

// A row describes one side: its button and counter, the texts it causes, a station of its own
// side, one of the other side, and the address of its base on the serial link. Stations count from
// 0, with 0 to 4 red and 5 to 9 blue.
void TestReferee::warningTable()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("countLabel");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("warningLog");
    QTest::addColumn<QString>("deductionLog");
    QTest::addColumn<int>("ownStation");
    QTest::addColumn<int>("otherStation");
    QTest::addColumn<QString>("warningText");
    QTest::addColumn<QString>("deductionText");
    QTest::addColumn<int>("base");

    QTest::newRow("red") << "BTN_RED_WARNING" << "label_red_wcnt" << "Warning|Red base -200 ?"
                         << "send warning to red team!" << "RED base -200" << 0 << 5
                         << "text:Warning ,Red Team illegal operations"
                         << "text:RED Team illegal operations,base blood has been deducted 200"
                         << 0x1A;
    QTest::newRow("blue") << "BTN_BLUE_WARNING" << "label_blue_wcnt" << "Warning|Blue base -200 ?"
                          << "send warning to blue team!" << "BLUE base -200" << 9 << 4
                          << "text:Warning ,Blue Team illegal operations"
                          << "text:BLUE Team illegal operations,base blood has been deducted 200"
                          << 0x2A;
}

void TestReferee::warnings_thirdCostsTheBaseAfterYes()
{
    QFETCH(QString, button);
    QFETCH(QString, countLabel);
    QFETCH(QString, question);
    QFETCH(QString, warningLog);
    QFETCH(QString, deductionLog);
    QFETCH(int, ownStation);
    QFETCH(int, otherStation);
    QFETCH(QString, warningText);
    QFETCH(QString, deductionText);
    QFETCH(int, base);
    // The table holds QString, while widgets are looked up by plain byte names.
    const QByteArray buttonName = button.toLatin1();
    const QByteArray labelName = countLabel.toLatin1();
    TestStation* own = fixture->loginStation(ownStation);
    TestStation* other = fixture->loginStation(otherStation);
    ModuleSimulator* device = fixture->plugInLinkDevice();
    QVERIFY(own && other && device);

    QStringList counts;
    // One answer for three presses: the third press alone may ask. A question at an earlier press
    // would use the answer up and leave the third one waiting.
    questions->enqueue({"Yes"});
    for (int press = 0; press < 3; ++press) {
        fixture->click(buttonName);
        counts << fixture->text(labelName);
    }

    // The counter goes back to 0 with the third warning, so the next one counts as a first again.
    QCOMPARE(counts, (QStringList{"1", "2", "0"}));
    QCOMPARE(questions->questions(), QStringList{question});
    const QStringList lines = fixture->logLines();
    // The deduction is logged before the third warning, since the question is settled first and
    // the warning sent afterwards. The messages to the stations keep the same order.
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{warningLog, warningLog, deductionLog, warningLog}));

    // The one-byte warning goes to the warned side only, the texts to all.
    const QStringList texts = {warningText, warningText, deductionText, warningText};
    QTRY_COMPARE(ConsoleFixture::received(*other), texts);
    QTRY_COMPARE(ConsoleFixture::received(*own),
                 (QStringList{"warning", warningText, "warning", warningText, deductionText,
                              "warning", warningText}));

    // The base loses 200 through the serial link, once.
    QVERIFY(device->waitForCommands(1, 2000));
    // The first command has arrived by now. The short wait gives a second one, which would be a
    // double deduction, the time to show up.
    QTest::qWait(50);
    QCOMPARE(device->receivedCommands().size(), 1);
    QCOMPARE(device->receivedCommands().first().address, std::uint8_t(base));
    QCOMPARE(device->receivedCommands().first().command, std::uint8_t(CMD_ROBOT_CONTROL));
    // The last two bytes carry the hit points, low byte first: C8 00 is 200.
    QCOMPARE(device->receivedCommands().first().data, QByteArray::fromHex("0600C800"));
}

// Uses the same rows but fetches just the columns it needs. A "No" has to undo the whole press: no
// count, no message, no log line and no command.
void TestReferee::warnings_thirdCancelledByNo()
{
    QFETCH(QString, button);
    QFETCH(QString, countLabel);
    QFETCH(QString, question);
    QFETCH(QString, warningLog);
    QFETCH(QString, deductionLog);
    QFETCH(int, ownStation);
    const QByteArray buttonName = button.toLatin1();
    const QByteArray labelName = countLabel.toLatin1();
    TestStation* own = fixture->loginStation(ownStation);
    ModuleSimulator* device = fixture->plugInLinkDevice();
    QVERIFY(own && device);

    fixture->click(buttonName);
    fixture->click(buttonName);
    // Two warnings make four messages, the short warning and its text each time. They must all be
    // in before the third press, or a late one would look like a result of it.
    QTRY_COMPARE(own->tcpMessages.size(), 4);
    questions->enqueue({"No"});
    fixture->click(buttonName);
    // The counter stays at 2, so the next press is a third warning once more and has to ask again.
    QCOMPARE(fixture->text(labelName), QString("2"));
    QTest::qWait(100);
    QCOMPARE(own->tcpMessages.size(), 4);
    QVERIFY(device->receivedCommands().isEmpty());
    QCOMPARE(fixture->logCount(warningLog), 2);
    QCOMPARE(fixture->logCount(deductionLog), 0);

    // The fourth press asks again.
    questions->enqueue({"Yes"});
    fixture->click(buttonName);
    QCOMPARE(fixture->text(labelName), QString("0"));
    QCOMPARE(questions->questions(), (QStringList{question, question}));
    // Three warnings in four presses: the refused one left no line.
    QCOMPARE(fixture->logCount(warningLog), 3);
    QCOMPARE(fixture->logCount(deductionLog), 1);
}

// No answer is queued here, so a question would stay open and hold up the test. Passing means that
// the count really began anew.
void TestReferee::warnings_countStartsAgainAtStartAndReset()
{
    for (const char* restart : {"BTN_START", "BTN_RESET"}) {
        fixture->click("BTN_RED_WARNING");
        fixture->click("BTN_RED_WARNING");
        fixture->click(restart);
        QCOMPARE(fixture->text("label_red_wcnt"), QString("0"));
        // No question: this is the first warning again.
        fixture->click("BTN_RED_WARNING");
        QCOMPARE(fixture->text("label_red_wcnt"), QString("1"));
        // Takes the count back to 0, so that the second round of the loop does not begin with a
        // warning left over from the first.
        fixture->click("BTN_RESET");
    }
    QVERIFY(questions->questions().isEmpty());
}

// A punishment also counts as a warning. With two on the counter it becomes the third, so two
// deductions are due, and each has its own question in the same words.
void TestReferee::punishment_atTwoWarnings_asksTwice()
{
    ModuleSimulator* device = fixture->plugInLinkDevice();
    QVERIFY(device);
    fixture->click("BTN_RED_WARNING");
    fixture->click("BTN_RED_WARNING");

    // Both answers are queued beforehand because both boxes come up within the single click below.
    questions->enqueue({"Yes", "Yes"});
    fixture->click("BTN_RED_PUNISH");

    QCOMPARE(questions->questions(),
             (QStringList{"Warning|Red base -200 ?", "Warning|Red base -200 ?"}));
    QCOMPARE(fixture->text("label_red_wcnt"), QString("0"));
    const QStringList lines = fixture->logLines();
    // The two deductions differ in spelling: "RED base -200" belongs to the third warning and "Red
    // base -200" to the punishment, which is logged last.
    QCOMPARE(lines.mid(lines.size() - 3),
             (QStringList{"RED base -200", "send warning to red team!", "Red base -200"}));
    // 400 in all: 200 by the third warning, 200 by the punishment.
    QVERIFY(device->waitForCommands(2, 2000));
    for (const ModuleSimulator::ReceivedCommand& command : device->receivedCommands()) {
        QCOMPARE(command.address, std::uint8_t(0x1A));
        QCOMPARE(command.data, QByteArray::fromHex("0600C800"));
    }

    // A punishment refused at its own question does nothing.
    questions->enqueue({"No"});
    fixture->click("BTN_BLUE_PUNISH");
    // The refused punishment must not leave a warning behind either, so the counter is still at 0.
    QCOMPARE(fixture->text("label_blue_wcnt"), QString("0"));
    QCOMPARE(fixture->logCount("send warning to blue team!"), 0);
}

void TestReferee::judgedWin_endsTheMatch_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("winner");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("result");

    QTest::newRow("red") << "BTN_RED_WIN" << "Warning|Determine to judge the red team win?"
                         << int(WINNER_RED) << "Red team win judged by Server"
                         << "Red team win,Artificial judgment";
    QTest::newRow("blue") << "BTN_BLUE_WIN" << "Warning|Determine to judge the blue team win?"
                          << int(WINNER_BLUE) << "Blue team win judged by Server"
                          << "Blue team win,Artificial judgment";
}

// The button is pressed twice, first with "No", which must leave the match running, then with
// "Yes", which ends it in the same way as a natural end: clock stopped, one log line, one request
// for the confirmation.
void TestReferee::judgedWin_endsTheMatch()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(int, winner);
    QFETCH(QString, log);
    QFETCH(QString, result);
    const QByteArray buttonName = button.toLatin1();
    BrakkoServer& console = fixture->console();
    QSignalSpy confirmRequests(&console, &BrakkoServer::s_showConfirmDlg);

    fixture->click("BTN_START");
    fixture->runFor(100000);
    questions->enqueue({"No"});
    fixture->click(buttonName);
    QCOMPARE(int(fixture->status().winner), int(WINNER_NONE));
    QVERIFY(Access::clockRunning(console));

    questions->enqueue({"Yes"});
    fixture->click(buttonName);
    // Compared at this point, before the confirmation begins, so the list holds the referee's own
    // two questions.
    QCOMPARE(questions->questions(), (QStringList{question, question}));
    QCOMPARE(int(fixture->status().winner), winner);
    QCOMPARE(int(fixture->status().reason), int(REASON_JUDGED));
    QVERIFY(!Access::clockRunning(console));
    QCOMPARE(fixture->logCount(log), 1);
    QCOMPARE(fixture->logCount("Game over!"), 1);
    QCOMPARE(confirmRequests.count(), 1);

    // The confirmation shows the judged result; "重赛" with "Yes" drops it.
    ConfirmDlg* dialog = Access::confirmDlg(console);
    questions->enqueue({"重赛", "Yes"});
    QTRY_COMPARE(questions->pending(), 0);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>("label_result")->text(), result);
    // A result that is to be replayed must not be queued for delivery.
    QCOMPARE(Access::delivery(console)->waitingCount(), 0);
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_REPLAY));
}

// The blue base falls while the referee still has the question open; its
// result is confirmed; the late "Yes" must not end the match a second time.
void TestReferee::judgedWin_answeredAfterTheMatchEndedDoesNothing()
{
    BrakkoServer& console = fixture->console();
    // Counts the requests for a confirmation. A second one would mean that the same match had
    // ended twice.
    QSignalSpy confirmRequests(&console, &BrakkoServer::s_showConfirmDlg);
    fixture->click("BTN_START");
    fixture->runFor(100000);
    // Red stands at 900, so that blue's fall to 0 gives a clear winner: with both bases at 0
    // nothing would be decided before time 0.
    fixture->widget<QProgressBar>("pb_base_A")->setValue(900);

    QTimer confirmShown;
    confirmShown.setInterval(5);
    // Watches for the confirmation from inside the nested event loops. Until it shows, the queue
    // is empty and the answerer leaves the referee's question open, which is the situation this
    // test needs.
    QObject::connect(&confirmShown, &QTimer::timeout, [&] {
        if (!Access::confirmDlg(console)->isVisible())
            return;
        confirmShown.stop();
        // Queued any earlier, the first caption would be looked for in the referee's question, and
        // the answerer ends the program when a box lacks the button.
        questions->enqueue({"确认存储", "Yes"});
    });
    // Set up before the click, because the click does not return until the question is closed. The
    // timer fires in the event loop of that question.
    QTimer::singleShot(0, [&] {
        fixture->widget<QProgressBar>("pb_base_B")->setValue(0);
        Access::checkGameOver(console);
        confirmShown.start();
    });
    // Everything set up above happens during this call, and the checks below see the state after
    // the late "Yes".
    fixture->click("BTN_RED_WIN");

    QCOMPARE(questions->pending(), 0);
    QCOMPARE(confirmRequests.count(), 1);
    QCOMPARE(fixture->logCount("Game over!"), 1);
    QCOMPARE(fixture->logCount("Red team win judged by Server"), 0);
    QCOMPARE(fixture->logCount("The match ended while the question was open: its own result stands."), 1);
    // The reason is still the fallen base, so the late answer has not written over the result.
    QCOMPARE(int(fixture->status().reason), int(REASON_BASE_DESTROYED));
    QCOMPARE(fixture->webStatus(), int(GAME_STATUS_READY));
    QVERIFY(!Access::confirmDlg(console)->isVisible());
}

// A natural end confirmed, then Red Win: the same match must not be stored
// again, before or after a Reset; a forfeit judged in the next preparation is
// a new match's result.
void TestReferee::judgedWin_afterAConfirmedResultWaitsForANewMatch()
{
    // Follows one match through its natural end, two refused judgements and a Reset, and then a
    // judgement in the next match that is accepted.
    BrakkoServer& console = fixture->console();
    QSignalSpy confirmRequests(&console, &BrakkoServer::s_showConfirmDlg);
    const QString refused = "The result of this match is confirmed: a win can be judged once a new "
                            "match begins (Prepare Start or START).";
    fixture->click("BTN_START");
    fixture->runFor(100000);
    fixture->widget<QProgressBar>("pb_base_A")->setValue(900);
    fixture->widget<QProgressBar>("pb_base_B")->setValue(0);
    Access::checkGameOver(console);
    questions->enqueue({"确认存储"});
    QTRY_COMPARE(questions->pending(), 0);
    QTRY_VERIFY(!Access::confirmDlg(console)->isVisible());
    QCOMPARE(confirmRequests.count(), 1);

    fixture->click("BTN_RED_WIN");
    // The Reset between the two presses shows that it does not open a new match: the second press
    // is refused like the first, and the recorded reason stays.
    fixture->click("BTN_RESET");
    fixture->click("BTN_BLUE_WIN");
    QCOMPARE(fixture->logCount(refused), 2);
    QVERIFY(questions->questions().isEmpty());
    QCOMPARE(confirmRequests.count(), 1);
    QCOMPARE(int(fixture->status().reason), int(REASON_BASE_DESTROYED));

    fixture->click("BTN_3MIN");
    // Two seconds into the preparation no fight has begun, yet Prepare Start is enough for a win
    // to be judged again.
    fixture->runFor(2000);
    questions->enqueue({"Yes", "确认存储"});
    fixture->click("BTN_BLUE_WIN");
    QTRY_COMPARE(questions->pending(), 0);
    QCOMPARE(confirmRequests.count(), 2);
    QCOMPARE(int(fixture->status().winner), int(WINNER_BLUE));
    QCOMPARE(int(fixture->status().reason), int(REASON_JUDGED));
    // Still the two refusals from before, so this judgement was not turned down.
    QCOMPARE(fixture->logCount(refused), 2);
}

// The buttons count from 1 and the rows from 0: BTN_KICK_OFF_3 belongs to the station logged in as
// 2. Station 3 stays online throughout to show that nobody else is touched.
void TestReferee::kickOff_disconnectsAnOnlineStation()
{
    TestStation* third = fixture->loginStation(2);
    TestStation* fourth = fixture->loginStation(3);
    QVERIFY(third && fourth);

    fixture->click("BTN_KICK_OFF_3");
    QTRY_VERIFY(!third->isConnected());
    // Waited for separately, because the station may notice the lost connection before the console
    // has marked the row as offline.
    QTRY_COMPARE(Access::row(fixture->console(), 2)->online, quint8(0));
    QVERIFY(third->tcpMessages.isEmpty());
    QVERIFY(fourth->isConnected());
    // The referee's act is in the log, then the disconnect it caused.
    const QStringList lines = fixture->logLines();
    // indexOf gives -1 when the line is absent, which is checked first: the search below needs a
    // valid place to start from.
    const int kicked = int(lines.indexOf("Client [Red-3] kicked off by the referee,127.0.0.1"));
    QVERIFY2(kicked >= 0, qPrintable(lines.join('\n')));
    // Searching from the kick onwards and asking for the very next line rules out an earlier
    // disconnect as well as anything logged in between.
    QCOMPARE(lines.indexOf("Client[Red-3] disconnected,127.0.0.1", kicked), kicked + 1);

    // A row without a station: nothing happens.
    fixture->click("BTN_KICK_OFF_5");
    QTest::qWait(50);
    QVERIFY(fourth->isConnected());
    QCOMPARE(Access::row(fixture->console(), 3)->online, quint8(1));
}

// A second station is logged in as a witness: it must not be told about the shutdown of robot 7.
void TestReferee::shutdown_tellsOnlyThatRobotsStation()
{
    TestStation* seventh = fixture->loginStation(6);
    TestStation* first = fixture->loginStation(0);
    QVERIFY(seventh && first);

    // The shutdown buttons are hidden; the click still reaches the slot.
    fixture->click("BTN_SHUTDOWN_7");
    QTRY_COMPARE(ConsoleFixture::received(*seventh),
                 QStringList{"text:You robot was killed by server!"});
    // The first station's silence can only be judged once a stray message has had time to arrive.
    QTest::qWait(50);
    QVERIFY(first->tcpMessages.isEmpty());
}

// Covers the serial side of the same button. One shutdown and one trial deduction make three
// commands, as the trial sends one to each base, red first.
void TestReferee::shutdownAndTrialDeduction_onTheSerialLink()
{
    ModuleSimulator* device = fixture->plugInLinkDevice();
    QVERIFY(device);
    fixture->click("BTN_SHUTDOWN_7");
    fixture->click("BTN_TEST");
    QVERIFY(device->waitForCommands(3, 2000));
    const QList<ModuleSimulator::ReceivedCommand> commands = device->receivedCommands();
    // Robot 7 of any type is killed; each base loses 100.
    QCOMPARE(commands.at(0).address, std::uint8_t(0x70));
    QCOMPARE(commands.at(0).data, QByteArray::fromHex("02000000"));
    QCOMPARE(commands.at(1).address, std::uint8_t(0x1A));
    // The layout is that of the deduction of 200, here with 64 00, low byte first, for 100.
    QCOMPARE(commands.at(1).data, QByteArray::fromHex("06006400"));
    QCOMPARE(commands.at(2).address, std::uint8_t(0x2A));
    QCOMPARE(commands.at(2).data, QByteArray::fromHex("06006400"));
    // The trial must not write the log line of a real punishment.
    QCOMPARE(fixture->logLines().filter("-200").size(), 0);
}

QTEST_MAIN(TestReferee)
#include "tst_referee.moc"
