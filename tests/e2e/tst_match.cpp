// A whole match end to end: from "Prepare Start" to the confirmed result,
// the match clock moved by the test. Both stations log in by themselves and
// follow the match on their HUDs, their controllers get the control record
// with the robots' positions from Tagcaster, and the result ends up in the
// database and, once, at the competition web server.
#include "matchrig.h"

#include "confirmdlg.h"
#include "frameformat.h"
#include "logindlg.h"
#include "matchtypes.h"
#include "minimapitem.h"
#include "scoredlg.h"

#include <QGraphicsView>
#include <QJsonObject>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QtTest>

namespace {

const QString CONFIRM = QStringLiteral("确认存储");

// Tagcaster's marker of a tag, as the user drags it.
MiniMapItem* tagcasterMarker(int team, int number)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* view = window->findChild<QGraphicsView*>();
        if (!view || !window->inherits("VIZIruzavovo"))
            continue;
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* marker = dynamic_cast<MiniMapItem*>(item);
            if (marker && marker->team() == team && marker->number() == number)
                return marker;
        }
    }
    return nullptr;
}

QStringList hudLines(MatchRig::Station& station)
{
    return KarvonaTestAccess::messageLines(station.hud());
}

} // namespace

class TestMatch : public QObject {
    Q_OBJECT

private slots:
    void fromPrepareStartToTheConfirmedResult();
    void aStationsChatAndSuicideRequestReachTheConsole();
};

void TestMatch::fromPrepareStartToTheConfirmedResult()
{
    MatchRig rig;
    const QPair<int, int> redBefore = MatchRig::teamScore(CompetitionServer::RED_TEAM_ID);
    const QPair<int, int> blueBefore = MatchRig::teamScore(CompetitionServer::BLUE_TEAM_ID);
    QVERIFY(rig.loginToWeb());

    // Both stations log in by themselves with their saved settings.
    QVERIFY(rig.stationsLoggedIn());
    QCOMPARE(ConsoleAccess::row(rig.console(), 0)->nameLabel->text(), QString("Hornet"));
    QCOMPARE(ConsoleAccess::row(rig.console(), 5)->nameLabel->text(), QString("Mantis"));
    QTRY_COMPARE(rig.red().text("redNameLabel"), QString(CompetitionServer::RED_TEAM));
    QTRY_COMPARE(rig.blue().text("ownNameLabel"), QString("BLUE 1"));

    // Red 1 dragged to the middle of Tagcaster's map; blue 1 stays at its
    // start (150, 100).
    MiniMapItem* red1 = tagcasterMarker(MiniMapItem::TEAM_MARKER_RED, 1);
    QVERIFY(red1);
    red1->setPos(400, 212.5);

    // The preparation counts on the stations' centre label.
    rig.click("BTN_3MIN");
    QTRY_VERIFY(rig.red().text("centerLabel").startsWith("0"));
    QVERIFY(rig.moveClockTo(306 + 90));
    QTRY_COMPARE(rig.blue().text("centerLabel"), QString("01:30"));
    QVERIFY(rig.moveClockTo(306));
    QTRY_VERIFY(rig.status().timeLeft <= 305);
    QTRY_VERIFY(hudLines(rig.red()).contains("Info:The competition has already started."));
    QVERIFY(rig.moveClockTo(299));
    QTRY_COMPARE(rig.red().text("clockLabel"), QString("04:59"));

    // Hits on both teams' robots and on the red base.
    QVERIFY(rig.link().hit(MatchRig::RED_1, 3, 100));
    QVERIFY(rig.link().hit(MatchRig::BLUE_1, 12, 250));
    QVERIFY(rig.link().hit(MatchRig::RED_BASE, 0, 300));
    QTRY_COMPARE(rig.red().text("hpValueLabel"), QString("900"));
    QCOMPARE(rig.red().text("hpMaxLabel"), QString("/1000"));
    QTRY_COMPARE(rig.blue().text("hpValueLabel"), QString("750"));
    QTRY_VERIFY(hudLines(rig.red()).contains("Info:[  3 ]Attacked,blood:100"));
    QTRY_VERIFY(hudLines(rig.blue()).contains("Info:[ 12 ]Attacked,blood:250"));
    QTRY_COMPARE(KarvonaTestAccess::redBaseBar(rig.blue().hud())->value(), 1700);
    QTRY_VERIFY(rig.red().text("warningLabel").contains("Base is under attack"));
    QCOMPARE(ConsoleAccess::row(rig.console(), 0)->hpBar->value(), 900);
    // The once-a-second live report carries the hits while the fight goes on.
    const auto hitReported = [&rig] {
        for (const QJsonObject& report : rig.web().hpReports()) {
            const QJsonObject red = report["red_team_data"].toObject();
            if (red["role_1"].toObject()["hp"].toInt() == 900 && red["team_hp"].toInt() == 1700
                && report["game_status"].toInt() == int(GAME_STATUS_FIGHTING))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hitReported(), 5000);
    // Each station sees its teammate.
    QTRY_VERIFY(KarvonaTestAccess::teammate(rig.red().hud(), 0).ucRobotId == 2);
    QTRY_VERIFY(KarvonaTestAccess::teammate(rig.blue().hud(), 0).ucRobotId == 7);

    // A warning to the red team: the red station's warning, text to both.
    rig.click("BTN_RED_WARNING");
    QCOMPARE(rig.consoleText("label_red_wcnt"), QString("1"));
    QTRY_VERIFY(hudLines(rig.red()).contains("Ctrl:Server warning"));
    QVERIFY(KarvonaTestAccess::overlayLabel(rig.red().hud())->isVisible());
    QTRY_VERIFY(hudLines(rig.blue()).contains("Msg:Warning ,Red Team illegal operations"));
    QVERIFY(!hudLines(rig.blue()).contains("Ctrl:Server warning"));

    QVERIFY(rig.moveClockTo(150));
    QTRY_COMPARE(rig.blue().text("clockLabel"), QString("02:30"));

    // The blue base destroyed: red wins. While the confirmation dialog is up
    // (modal), both stations show the score window; then the referee
    // types a comment and confirms.
    const QString redWins = "Red Team Win! " + gameOverReasonText(REASON_BASE_DESTROYED);
    QStringList seenWhileConfirming;
    ConfirmDlg* confirm = ConsoleAccess::confirmDlg(rig.console());
    QTimer referee;
    QObject::connect(&referee, &QTimer::timeout, [&] {
        if (!confirm->isVisible())
            return;
        QStringList seen;
        for (MatchRig::Station* station : {&rig.red(), &rig.blue()}) {
            ScoreDlg* score = KarvonaTestAccess::scoreDlg(station->hud());
            if (!score->isVisible())
                return;
            seen << score->findChild<QLabel*>("label_result")->text()
                        + " " + score->findChild<QLabel*>("label_hp_a")->text()
                        + " " + score->findChild<QLabel*>("label_hp_b")->text()
                        + " " + station->text("clockLabel");
        }
        referee.stop();
        seenWhileConfirming = seen;
        confirm->findChild<QTextEdit*>("textEdit")->setPlainText("rehearsed match");
        rig.answers().enqueue({CONFIRM});
    });
    referee.start(20);
    QVERIFY(rig.link().hit(MatchRig::BLUE_BASE, 1, 2000));
    QTRY_COMPARE_WITH_TIMEOUT(MatchRig::storedResults("rehearsed match"), 1, 15000);
    QVERIFY(!confirm->isVisible());
    QCOMPARE(int(rig.status().winner), int(WINNER_RED));
    QCOMPARE(int(rig.status().reason), int(REASON_BASE_DESTROYED));
    const QString shown = redWins + " 1700/2000 0/2000 02:30";
    QCOMPARE(seenWhileConfirming, QStringList({shown, shown}));
    for (MatchRig::Station* station : {&rig.red(), &rig.blue()})
        QVERIFY(hudLines(*station).contains("Info:Server stopped,Game over!"));

    QCOMPARE(MatchRig::storedResults("rehearsed match"), 1);
    // A first round scores no points; the base margin goes to both teams.
    QCOMPARE(MatchRig::teamScore(CompetitionServer::RED_TEAM_ID), qMakePair(redBefore.first, redBefore.second + 1700));
    QCOMPARE(MatchRig::teamScore(CompetitionServer::BLUE_TEAM_ID),
             qMakePair(blueBefore.first, blueBefore.second - 1700));

    // The web server got the live hit points and exactly one result.
    QTRY_COMPARE(rig.web().acceptedResults(), 1);
    QTest::qWait(1500);
    const QList<QJsonObject> results = rig.web().resultReports();
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first()["winner_team_id"].toInt(), CompetitionServer::RED_TEAM_ID);
    QCOMPARE(results.first()["criterion"].toInt(), int(REASON_BASE_DESTROYED));
    QCOMPARE(results.first()["comment"].toString(), QString("rehearsed match"));
    QVERIFY(hitReported());

    // The controllers got well-formed records every 10 ms, with each robot's
    // own position on the stations' minimap.
    for (MatchRig::Station* station : {&rig.red(), &rig.blue()}) {
        QCOMPARE(station->frames->malformedBytes(), 0);
        QVERIFY(station->frames->entries().size() > 100);
    }
    QVERIFY(rig.red().frames->seen([](const ControlStatusRecord& r) { return r.posX == 159 && r.posY == 80; }));
    QVERIFY(rig.blue().frames->seen([](const ControlStatusRecord& r) { return r.posX == 59 && r.posY == 37; }));
}

// The operator's chat line and the suicide hot key of the real station, as
// the real console takes them: the line in its log, the kill command to the
// station's own robot on the link device, and nothing to any other module.
void TestMatch::aStationsChatAndSuicideRequestReachTheConsole()
{
    MatchRig rig;
    QVERIFY(rig.stationsLoggedIn());
    Karvona& red = rig.red().hud();
    QTRY_COMPARE(KarvonaTestAccess::ownAddress(red), MatchRig::RED_1);

    LoginDlg* dialog = KarvonaTestAccess::loginDlg(red);
    dialog->findChild<QTextEdit*>("textEdit_MSG")->setPlainText(QString::fromUtf8("准备好了"));
    dialog->findChild<QPushButton*>("BTN_SEND_MSG")->click();
    QTRY_VERIFY(rig.consoleLogHas(QString::fromUtf8("Client Message:[Red-1].准备好了")));

    rig.link().clearReceivedCommands();
    emit KarvonaTestAccess::suicideShortcut(red)->activated();
    QTRY_VERIFY(rig.consoleLogHas("Client [Red-1] self killed!"));
    QTRY_VERIFY(!rig.link().receivedCommands().isEmpty());
    QTest::qWait(200);
    const QList<ModuleSimulator::ReceivedCommand> commands = rig.link().receivedCommands();
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().address, MatchRig::RED_1);
    QCOMPARE(commands.first().command, std::uint8_t(CMD_ROBOT_CONTROL));
    QCOMPARE(std::uint8_t(commands.first().data.at(0)), std::uint8_t(2));   // kill
}

KARVONA_SCREEN_TEST_MAIN(TestMatch)
#include "tst_match.moc"
