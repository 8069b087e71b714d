// The score window on its own: the result line, the bases, the robots'
// rows and the names.
#include "gamestatusrecord.h"
#include "scoredlg.h"
#include "stationfixture.h"

#include <QProgressBar>
#include <QtTest>

namespace {

// Everyone offline, no decision.
GameStatusRecord nobody()
{
    return GameStatusRecord::initial();
}

// Labels are the default type because they are looked up most; the name is a QString so that it
// can be built from a robot number.
template <typename Widget = QLabel>
Widget* part(ScoreDlg& dialog, const QString& name)
{
    return dialog.findChild<Widget*>(name);
}

// Builds a name list of the given length: four team fields, with the team names at 1 and 3, then
// the robots, so robot n sits at index n + 3. Ten robots make 14 fields. A count below four cuts
// the team fields short.
QStringList names(int count)
{
    QStringList fields{"DR", "Lions", "DB", "Sharks"};
    for (int n = 1; fields.size() < count; ++n)
        fields << QString("robot %1").arg(n);
    return fields.mid(0, count);
}

} // namespace

// Each test feeds a ScoreDlg through setResult or setNames and reads the outcome from its child
// widgets. Results start from a record with everyone offline, so a test sets just the fields it is
// about.
class TestScoreDlg : public QObject {
    Q_OBJECT

private slots:
    void resultLine_data()
    {
        QTest::addColumn<int>("winner");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("line");
        QTest::newRow("red win") << 1 << 1 << "Red Team Win! Base Destoryed";
        QTest::newRow("blue win, judged") << 2 << 3 << "Blue Team Win! Artificial judgment";
        QTest::newRow("draw by time-out") << 0 << 2 << "Draw ! Timeout";
        // No decision is 0xFF because 0 already means a draw; the line then stays empty.
        QTest::newRow("no decision") << 0xFF << 0xFF << "";
    }
    void resultLine()
    {
        QFETCH(int, winner);
        QFETCH(int, reason);
        QFETCH(QString, line);
        ScoreDlg dialog;
        GameStatusRecord record = nobody();
        // The data columns are int, and the cast brings them to byte width; 0xFF passes through as
        // 255.
        record.winner = quint8(winner);
        record.reason = quint8(reason);
        dialog.setResult(record);
        QCOMPARE(part(dialog, "label_result")->text(), line);
    }

    void basesAndRobots()
    {
        ScoreDlg dialog;
        // A child reports isVisible() only once its window is shown, so the row checks below
        // depend on this call.
        dialog.show();
        GameStatusRecord record = nobody();
        record.winner = 2;
        record.reason = 1;
        record.redBaseHp = 0xFFFF;          // a base that never reported counts as 0
        record.blueBaseHp = 1234;
        // Record arrays count from 0 and the widgets from 1: index 0 fills pb_1 and label_hp_1,
        // and index 6 is robot 7, which is blue 2 (2 + 5).
        record.robotType[0] = 3;            // red 1, infantry
        record.robotHp[0] = 450;
        record.robotType[1] = 1;            // red 2, dead
        record.robotHp[1] = 0;
        record.robotType[6] = 9;            // blue 2, a type without a table entry
        record.robotHp[6] = 800;
        dialog.setResult(record);

        QCOMPARE(part<QProgressBar>(dialog, "pb_BaseA")->value(), 0);
        QCOMPARE(part(dialog, "label_hp_a")->text(), QString("0/2000"));
        // Zero HP also switches the base to the dead icon, while the blue base with 1234 keeps its
        // own picture.
        QVERIFY(part(dialog, "label_baseA")->styleSheet().contains("friend_icon_dead.png"));
        QCOMPARE(part<QProgressBar>(dialog, "pb_BaseB")->value(), 1234);
        QCOMPARE(part(dialog, "label_hp_b")->text(), QString("1234/2000"));
        QVERIFY(part(dialog, "label_baseB")->styleSheet().contains("scoreDlg/base_b.png"));

        // The maximum follows from the robot type: 600 for type 3.
        QCOMPARE(part<QProgressBar>(dialog, "pb_1")->maximum(), 600);
        QCOMPARE(part<QProgressBar>(dialog, "pb_1")->value(), 450);
        QCOMPARE(part(dialog, "label_hp_1")->text(), QString("450/600"));
        QVERIFY(part(dialog, "label_no_1")->styleSheet().contains("friend_icon_a.png"));
        QVERIFY(part(dialog, "label_no_2")->styleSheet().contains("friend_icon_dead.png"));
        // A dead robot keeps its row and gets the dead icon; it is not treated as offline.
        QVERIFY(part<QWidget>(dialog, "widget_2")->isVisible());
        // A type without a table entry gets a maximum of 1000, so its HP can still be shown.
        QCOMPARE(part(dialog, "label_hp_7")->text(), QString("800/1000"));
        QVERIFY(part(dialog, "label_no_7")->styleSheet().contains("friend_icon_b.png"));
        // Robots without a module are left out.
        for (int id : {3, 4, 5, 6, 8, 9, 10})
            QVERIFY2(!part<QWidget>(dialog, QString("widget_%1").arg(id))->isVisible(), qPrintable(QString::number(id)));

        // A later result shows a robot that came online again.
        record.robotHp[2] = 700;
        // The same dialog takes a second record, so a row hidden by the first has to be shown
        // again, not just left alone.
        dialog.setResult(record);
        QVERIFY(part<QWidget>(dialog, "widget_3")->isVisible());
    }

    void namesOnlyFromFourteenFields()
    {
        ScoreDlg dialog;
        dialog.setNames(names(14));
        QCOMPARE(part(dialog, "label_team_a")->text(), QString("Lions"));
        QCOMPARE(part(dialog, "label_team_b")->text(), QString("Sharks"));
        QCOMPARE(part(dialog, "label_name_1")->text(), QString("robot 1"));
        QCOMPARE(part(dialog, "label_name_10")->text(), QString("robot 10"));
        // One field too few and one too many. Both lists carry changed names, so accepting either
        // would show in the labels; a refused list leaves the earlier names standing.
        for (int count : {13, 15}) {
            QStringList other = names(count);
            other.replace(1, "Other");
            // Index 4 is robot 1.
            other.replace(4, "other 1");
            dialog.setNames(other);
            QCOMPARE(part(dialog, "label_team_a")->text(), QString("Lions"));
            QCOMPARE(part(dialog, "label_name_1")->text(), QString("robot 1"));
        }
        // A name is a name, not markup.
        QStringList marked = names(14);
        marked.replace(5, "<b>two</b>");
        dialog.setNames(marked);
        // The format is checked because text() returns the string as it was set, tags included,
        // whether or not the label would render them.
        QCOMPARE(part(dialog, "label_name_2")->textFormat(), Qt::PlainText);
    }
};

KARVONA_SCREEN_TEST_MAIN(TestScoreDlg)
#include "tst_scoredlg.moc"
