// The weak-point window on its own: settings, refused parameters, replies.
#include "frameformat.h"
#include "modulepayloads.h"
#include "weakpointconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Builds a reply as a module at address 0x73 would send it, with sequence 0. The buffer has room
// for the longest frame because buildShortFrame is given no buffer size; its return value then
// cuts the array to the real length.
QByteArray replyFrame(std::uint8_t command, const QByteArray& data)
{
    QByteArray frame(int(SHORT_FRAME_MAX_LENGTH), 0);
    const std::uint32_t length = buildShortFrame(reinterpret_cast<std::uint8_t*>(frame.data()), command, 0x73, 0,
                                                 reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                 std::uint32_t(data.size()));
    frame.resize(int(length));
    return frame;
}

// Gives a whole table in which K is 100 plus the row, so a value shown in the wrong row is
// noticed: row 15 has K 115. Only the row named by point gets the special entry.
QByteArray weakpointTable(int point, WeakpointEntry special)
{
    QByteArray data;
    for (int i = 0; i < WEAKPOINT_COUNT; ++i) {
        const WeakpointEntry entry = i == point ? special : WeakpointEntry { std::uint16_t(100 + i), 10, 20 };
        data.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    }
    return data;
}

// Answers the next message box with OK and keeps its text.
QString answerNextBox(const std::function<void()>& provoke)
{
    QString text;
    // Armed before provoke, because a modal box holds the caller in its own event loop, and that
    // loop is where this lambda runs.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a message box the text stays empty, and the caller's comparison fails instead of
        // the test hanging.
        if (!box)
            return;
        text = box->windowTitle() + "|" + box->text();
        // The click ends the box's event loop, which lets provoke return.
        box->button(QMessageBox::Ok)->click();
    });
    provoke();
    return text;
}

} // namespace

// Each test works on a new window over emptied settings. Widgets are reached by object name, so
// renaming one in the window breaks these tests at run time, not at compile time.
class TestWeakpointConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartWithoutSettings();
    void refusedParameters_data();
    void refusedParameters();
    void settingsSavedOnEveryChangeAndLoaded();
    void selectAll();
    void readReplyFillsTableAndMarksInvalidRanges();
    void thresholdReply();
    void shortAndForeignRepliesChangeNothing_data();
    void shortAndForeignRepliesChangeNothing();

private:
    // Stops the whole program on an unknown name, so callers can use the result without a null
    // check.
    template <typename T>
    T* child(const QString& name) const
    {
        T* widget = window->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", qPrintable(name));
        return widget;
    }
    // Labels are named by column and row, for example label_wk_min_5.
    QString cell(const char* column, int point) const
    {
        return child<QLabel>(QString("label_wk_%1_%2").arg(column).arg(point))->text();
    }
    QString cellStyle(const char* column, int point) const
    {
        return child<QLabel>(QString("label_wk_%1_%2").arg(column).arg(point))->styleSheet();
    }
    // The window gets a bare pointer without a length, so the frame's own header must tell it how
    // much data there is.
    void reply(std::uint8_t command, const QByteArray& data)
    {
        const QByteArray frame = replyFrame(command, data);
        window->handleRobotReply(reinterpret_cast<const unsigned char*>(frame.constData()));
    }

    // Declared before the window, so it is destroyed after it and the directory outlasts whatever
    // the window still saves.
    QTemporaryDir settingsDir;
    std::unique_ptr<weakpointconfig> window;
};

void TestWeakpointConfig::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    // Has to run before the first QSettings object is made, since existing ones keep their path.
    // It keeps the tests away from the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

void TestWeakpointConfig::init()
{
    // Cleared before the window is built, because the window loads its values while it is
    // constructed.
    QSettings("Karvona", "BrakkoServer").clear();
    window = std::make_unique<weakpointconfig>();
}

void TestWeakpointConfig::cleanup()
{
    // The old window goes before the next init clears the settings, so it cannot write into the
    // emptied store.
    window.reset();
}

void TestWeakpointConfig::firstStartWithoutSettings()
{
    QCOMPARE(window->windowTitle(), QString("weakpointconfig"));
    QCOMPARE(window->size(), QSize(711, 586));
    for (const char* name : {"sp_weakp_k", "sp_weakp_min", "sp_weakp_max"})
        QCOMPARE(child<QSpinBox>(name)->value(), 0);
    QCOMPARE(child<QComboBox>("cb_type")->currentText(), QString("0x00 (All)"));
    QCOMPARE(child<QComboBox>("cb_id")->currentText(), QString("0x00 (All)"));
    // Both counts include the "All" entry at index 0.
    QCOMPARE(child<QComboBox>("cb_type")->count(), 5);
    QCOMPARE(child<QComboBox>("cb_id")->count(), 11);
    for (int point = 0; point < WEAKPOINT_COUNT; ++point) {
        for (const char* column : {"k", "min", "max"})
            QCOMPARE(cell(column, point), QString("-.-"));
    }
    QCOMPARE(child<QLabel>("label_wp_threshold")->text(), QString("---"));
    // Loading wrote nothing back.
    QVERIFY(QSettings("Karvona", "BrakkoServer").allKeys().isEmpty());
}

// The text column holds the box title and message joined by a bar, the form answerNextBox returns.
void TestWeakpointConfig::refusedParameters_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focused");

    QTest::newRow("K 0") << 0 << 30 << 60 << "Error|K can not be 0!" << "sp_weakp_k";
    // 65536 is 0x10000, whose low 16 bits are 0, so the zero check has to look at the narrowed
    // value and not at the spin box.
    QTest::newRow("K 65536 truncates to 0") << 65536 << 30 << 60 << "Error|K can not be 0!" << "sp_weakp_k";
    QTest::newRow("MIN above MAX") << 10 << 61 << 60 << "Error|Max must large than Min!" << "sp_weakp_min";
    // 256 is 0x100 and its low 8 bits are 0, so MIN 1 is above the MAX that would be sent.
    QTest::newRow("MAX 256 truncates to 0") << 10 << 1 << 256 << "Error|Max must large than Min!" << "sp_weakp_min";
}

void TestWeakpointConfig::refusedParameters()
{
    QFETCH(int, k);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, text);
    QFETCH(QString, focused);

    // The test looks at where the focus ends up, so the window is really shown first.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    child<QSpinBox>("sp_weakp_k")->setValue(k);
    child<QSpinBox>("sp_weakp_min")->setValue(min);
    child<QSpinBox>("sp_weakp_max")->setValue(max);
    // Puts the focus somewhere else first, so the last check proves that the refusal moved it to
    // the box at fault.
    child<QPushButton>("btn_weakpoint_write")->setFocus();
    const QString asked = answerNextBox([&] { child<QPushButton>("btn_weakpoint_write")->click(); });
    QCOMPARE(asked, text);
    QCOMPARE(window->focusWidget(), child<QSpinBox>(focused));
}

void TestWeakpointConfig::settingsSavedOnEveryChangeAndLoaded()
{
    child<QComboBox>("cb_type")->setCurrentIndex(3);
    child<QComboBox>("cb_id")->setCurrentIndex(7);
    auto* maxBox = child<QSpinBox>("sp_weakp_max");
    maxBox->setValue(58);
    // One key press steps 58 to 59, and the next line expects that already stored, without any
    // button or closing of the window.
    QTest::keyClick(maxBox, Qt::Key_Up);
    QCOMPARE(QSettings("Karvona", "BrakkoServer").value("weakpoint_max").toInt(), 59);
    QTest::keyClick(maxBox, Qt::Key_Up);
    // 70000 does not fit 16 bits and 300 below does not fit 8, so reading them back shows that the
    // settings keep the typed numbers and not the narrowed ones.
    child<QSpinBox>("sp_weakp_k")->setValue(70000);
    child<QSpinBox>("sp_weakp_min")->setValue(300);

    const QSettings settings("Karvona", "BrakkoServer");
    QCOMPARE(settings.value("weakpoint_max").toInt(), 60);
    QCOMPARE(settings.value("weakpoint_k").toInt(), 70000);
    QCOMPARE(settings.value("weakpoint_min").toInt(), 300);
    QCOMPARE(settings.value("wp_robot_type").toInt(), 3);
    QCOMPARE(settings.value("wp_robot_id").toInt(), 7);

    // The new window is constructed before the old one is destroyed, so it can only load what was
    // saved at each change, not something saved on closing.
    window = std::make_unique<weakpointconfig>();
    QCOMPARE(child<QSpinBox>("sp_weakp_max")->value(), 60);
    QCOMPARE(child<QSpinBox>("sp_weakp_k")->value(), 70000);
    QCOMPARE(child<QComboBox>("cb_type")->currentText(), QString("0x03 (步兵)"));
    QCOMPARE(child<QComboBox>("cb_id")->currentText(), QString("0x07"));
}

void TestWeakpointConfig::selectAll()
{
    // One box starts out checked: code that flipped each box instead of setting it would leave
    // point 4 unchecked.
    child<QCheckBox>("cb_weakpoint_4")->setChecked(true);
    // A mouse click emits clicked as well as toggled, while setChecked would emit only toggled.
    QTest::mouseClick(child<QCheckBox>("cb_all"), Qt::LeftButton);
    for (int point = 0; point < WEAKPOINT_COUNT; ++point)
        QVERIFY(child<QCheckBox>(QString("cb_weakpoint_%1").arg(point))->isChecked());
    QTest::mouseClick(child<QCheckBox>("cb_all"), Qt::LeftButton);
    for (int point = 0; point < WEAKPOINT_COUNT; ++point)
        QVERIFY(!child<QCheckBox>(QString("cb_weakpoint_%1").arg(point))->isChecked());
}

void TestWeakpointConfig::readReplyFillsTableAndMarksInvalidRanges()
{
    // MIN 50 is above MAX 40, so both of these cells turn red, while K and the neighbouring rows
    // keep their plain style.
    reply(CMD_READ_WEAKPOINT_PARAMS, weakpointTable(5, WeakpointEntry { 65535, 50, 40 }));
    QCOMPARE(cell("k", 5), QString("65535"));
    QCOMPARE(cell("min", 5), QString("50"));
    QCOMPARE(cell("max", 5), QString("40"));
    QCOMPARE(cellStyle("min", 5), QString("background-color:red;"));
    QCOMPARE(cellStyle("max", 5), QString("background-color:red;"));
    QCOMPARE(cellStyle("k", 5), QString());
    QCOMPARE(cell("k", 15), QString("115"));
    QCOMPARE(cellStyle("min", 4), QString());

    // A valid range in the same row must take the red mark away again.
    reply(CMD_READ_WEAKPOINT_PARAMS, weakpointTable(5, WeakpointEntry { 7, 40, 50 }));
    QCOMPARE(cell("min", 5), QString("40"));
    QCOMPARE(cellStyle("min", 5), QString());
    QCOMPARE(cellStyle("max", 5), QString());

    // Row 2 is red here because 9 is above 8; clearing has to reset the style together with the
    // text.
    reply(CMD_READ_WEAKPOINT_PARAMS, weakpointTable(2, WeakpointEntry { 1, 9, 8 }));
    child<QPushButton>("btn_weakpoint_clear")->click();
    for (const char* column : {"k", "min", "max"})
        QCOMPARE(cell(column, 2), QString("-.-"));
    QCOMPARE(cellStyle("min", 2), QString());
}

void TestWeakpointConfig::thresholdReply()
{
    // The third byte is the one shown, so the label must read 200 and not 1 or 3.
    const ThresholdReply answer { 1, 3, 200 };
    reply(CMD_WEAKPOINT_THRESHOLD, QByteArray(reinterpret_cast<const char*>(&answer), 3));
    QCOMPARE(child<QLabel>("label_wp_threshold")->text(), QString("200"));

    // The acknowledge code is not judged.
    const ThresholdReply refused { 0xEE, 3, 17 };
    reply(CMD_WEAKPOINT_THRESHOLD, QByteArray(reinterpret_cast<const char*>(&refused), 3));
    QCOMPARE(child<QLabel>("label_wp_threshold")->text(), QString("17"));
}

void TestWeakpointConfig::shortAndForeignRepliesChangeNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");

    // One byte short of the full table; the window must refuse it whole and not fill the rows that
    // did arrive.
    QTest::newRow("read reply of 63 bytes") << int(CMD_READ_WEAKPOINT_PARAMS)
                                            << weakpointTable(0, WeakpointEntry { 1, 2, 3 }).left(63);
    // The third byte, which carries the threshold, is missing.
    QTest::newRow("threshold reply of 2 bytes") << int(CMD_WEAKPOINT_THRESHOLD) << QByteArray("\x01\x03", 2);
    QTest::newRow("set reply without data") << int(CMD_SET_WEAKPOINT_PARAMS) << QByteArray();
    // A full table under another command shows that data is judged by its command and not by its
    // size.
    QTest::newRow("robot control") << int(CMD_ROBOT_CONTROL) << weakpointTable(0, WeakpointEntry { 1, 2, 3 });
    QTest::newRow("video channel") << int(CMD_SET_VIDEO_CHANNEL) << weakpointTable(0, WeakpointEntry { 1, 2, 3 });
}

void TestWeakpointConfig::shortAndForeignRepliesChangeNothing()
{
    QFETCH(int, command);
    QFETCH(QByteArray, data);

    // The window is fresh from init, so "nothing changed" means the placeholders are still there,
    // checked in the first row, the last row and the threshold.
    reply(std::uint8_t(command), data);
    QCOMPARE(cell("k", 0), QString("-.-"));
    QCOMPARE(cell("max", 15), QString("-.-"));
    QCOMPARE(child<QLabel>("label_wp_threshold")->text(), QString("---"));
}

// The tests build widgets, so they need the full QApplication and not the guiless main.
QTEST_MAIN(TestWeakpointConfig)
#include "tst_weakpointconfig.moc"
