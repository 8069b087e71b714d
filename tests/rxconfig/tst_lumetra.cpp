// Lumetra against pseudo-terminals playing the video receiver: the port list
// and the saved port, the request bytes, the replies however they arrive,
// the status list, the byte counter, the log file and dragging.
#include "frameformat.h"
#include "gbk.h"
#include "lumetraconfig.h"
#include "lumetratranslation.h"
#include "portenumerator.h"
#include "programtranslation.h"
#include "ptypair.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 5000;

// Builds a complete short frame with address 0 and number 0 around the data, for example 3 data
// bytes give 11 bytes. The returned array is a copy, so it outlives the local buffer.
QByteArray reply(std::uint8_t command, const QByteArray& data)
{
    std::uint8_t frame[SHORT_FRAME_MAX_LENGTH];
    const std::uint32_t length =
        buildShortFrame(frame, command, 0, 0, reinterpret_cast<const std::uint8_t*>(data.constData()),
                        std::uint32_t(data.size()));
    return QByteArray(reinterpret_cast<const char*>(frame), qsizetype(length));
}

// Flips one bit in the frame's last byte, which belongs to the closing check value, so length and
// header still look right. The frame is taken by value and the caller's good one stays unchanged.
QByteArray damaged(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x01);
    return frame;
}

// A row as "text @colour".
QString rowText(const QListWidgetItem* item)
{
    return item->text() + " @" + item->foreground().color().name();
}

// QIcon has no comparison of its own, so both icons are drawn at 16 pixels and the images
// compared.
bool hasIcon(const QListWidgetItem* item, const char* path)
{
    return item->icon().pixmap(16).toImage() == QIcon(path).pixmap(16).toImage();
}

// Makes the value of KARVONA_SIMULATED_PORTS: one "name=1a86:7523" entry per terminal, joined by
// commas, for example "pts/3=1a86:7523,pts/4=1a86:7523". A window reads it when it is built, so it
// has to be set before that.
QString simulatedPorts(const std::vector<const PtyPair*>& ports)
{
    QStringList entries;
    for (const PtyPair* port : ports)
        entries << port->portName() + "=1a86:7523";
    return entries.join(',');
}

PortInfo portInfo(const PtyPair& port)
{
    PortInfo info;
    info.portName = port.portName();
    info.friendName = "Video receiver";
    return info;
}

} // namespace

class TestLumetra : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Loaded before the first window is built, because isOpen() and the row checks compare
        // translated text. The check below fails here, once, rather than in each later test.
        loadTranslator(translation);
        QCOMPARE(QCoreApplication::translate("LumetraConfig", "Open"), QString("打开"));
    }

    void init()
    {
        // A port name left by an earlier test would make the next window open a port by itself,
        // and old log files would spoil the count in statusRowsGoToTheLogFile.
        QSettings("Karvona", "LumetraConfig").clear();
        QDir(logFolder()).removeRecursively();
        receiver = std::make_unique<PtyPair>();
        QVERIFY(receiver->isOpen());
    }

    void cleanup()
    {
        // The window goes first, so it closes its port while the terminal still exists; the other
        // way round it would see the device unplugged. The variable is cleared so that the next
        // window does not list a terminal that is gone.
        window.reset();
        receiver.reset();
        qunsetenv("KARVONA_SIMULATED_PORTS");
    }

    void savedPortOpensAtStartAndRequestsGoOut()
    {
        openWindowOnReceiver();
        QCOMPARE(combo()->currentText(), receiver->portName());
        QCOMPARE(window->windowTitle(), QString("Serial Port - Simulated serial port"));
        QCOMPARE(button("BTN_OPEN")->text(), QString("关闭"));
        QVERIFY(!combo()->isEnabled());

        window->findChild<QComboBox*>("cb_vId")->setCurrentIndex(2);
        button("btn_write_vId")->click();
        // Index 2 of the list is channel 3, the last data byte. Traced: 5a, data length 03, number
        // 00, address 00, header check c0, command 56, data 01 00 03, closing check cf 36, 11
        // bytes in all.
        QCOMPARE(written(11), QByteArray::fromHex("5a030000c056010003cf36"));
        button("btn_read_vId")->click();
        QCOMPARE(written(12), QByteArray::fromHex("5a040000c18e010000007b5c"));

        QCOMPARE(rows(), QStringList({"设置图传接收机通道ID为:3 @#0000ff",
                                      "正在读取当前图传接收机通道ID，请稍后... @#0000ff"}));
        QVERIFY(hasIcon(list()->item(0), ":/Resources/info.png"));
    }

    void requestsWhilePortClosedSendNothing()
    {
        qputenv("KARVONA_SIMULATED_PORTS", simulatedPorts({receiver.get()}).toLatin1());
        window = std::make_unique<LumetraConfig>();  // nothing saved: nothing opened
        QCOMPARE(button("BTN_OPEN")->text(), QString("打开"));
        button("btn_read_vId")->click();
        button("btn_write_vId")->click();
        QCOMPARE(rows(), QStringList({"请先连接设备！ @#ff0000", "请先连接设备！ @#ff0000"}));
        QVERIFY(hasIcon(list()->item(1), ":/Resources/failure.png"));
        // The port writes from the event loop, so a request sent by mistake would appear only
        // while that loop runs. The read after it does not wait: it takes what is there, which
        // must be nothing.
        QTest::qWait(200);
        QCOMPARE(receiver->receive(1, 0), QByteArray());
    }

    void repliesHowEverTheyArrive_data()
    {
        // In these replies the third data byte carries the answer: 0 for success or an error
        // number after a set, the channel after a read.
        const QByteArray setOk = reply(CMD_SET_VIDEO_CHANNEL, QByteArray::fromHex("010000"));
        const QByteArray setError = reply(CMD_SET_VIDEO_CHANNEL, QByteArray::fromHex("010005"));
        const QByteArray read7 = reply(CMD_READ_VIDEO_CHANNEL, QByteArray::fromHex("010007"));
        const QString ok = "设置通道ID成功! @#008000";
        const QString error5 = "设置通道ID失败，错误[5] @#ff0000";
        const QString channel7 = "当前图传接收机通道ID:7 @#008000";

        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("rowsAfterFirstRead");
        QTest::addColumn<QStringList>("rowsAtEnd");
        QTest::newRow("set success") << QList<QByteArray>{setOk} << QStringList{ok} << QStringList{ok};
        QTest::newRow("set error 5") << QList<QByteArray>{setError} << QStringList{error5}
                                     << QStringList{error5};
        QTest::newRow("read channel 7") << QList<QByteArray>{read7} << QStringList{channel7}
                                        << QStringList{channel7};
        // One read has to give two rows, in the order of the frames, so the window must go on
        // parsing after the first frame.
        QTest::newRow("two in one read")
            << QList<QByteArray>{read7 + setError} << QStringList{channel7, error5}
            << QStringList{channel7, error5};
        // Cut after 5 of 11 bytes, right behind the header and before the command, so the first
        // read must show nothing and keep its bytes.
        QTest::newRow("split over two reads")
            << QList<QByteArray>{read7.left(5), read7.mid(5)} << QStringList{} << QStringList{channel7};
        // The junk holds a false start, 5a 13. Taken as a header it would announce 19 data bytes,
        // a frame of 27, and the window would wait although only 13 more bytes follow the 5a 13
        // start at most; the header check has to reject it so that the real reply is found.
        QTest::newRow("junk before a reply")
            << QList<QByteArray>{QByteArray::fromHex("00ff5a13") + setOk} << QStringList{ok}
            << QStringList{ok};
        QTest::newRow("damaged reply, then a good one")
            << QList<QByteArray>{damaged(setError), setOk} << QStringList{} << QStringList{ok};
        // Whole and undamaged, but of a command the window has no row for, so it is passed over in
        // silence.
        QTest::newRow("reply of another command")
            << QList<QByteArray>{reply(0x33, QByteArray::fromHex("010007"))} << QStringList{}
            << QStringList{};
        // Too short to carry a result: nothing is read past the frame.
        QTest::newRow("reply with two data bytes, then a good one")
            << QList<QByteArray>{reply(CMD_READ_VIDEO_CHANNEL, QByteArray::fromHex("0100")), read7}
            << QStringList{} << QStringList{channel7};
    }

    void repliesHowEverTheyArrive()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, rowsAfterFirstRead);
        QFETCH(QStringList, rowsAtEnd);
        openWindowOnReceiver();
        for (int i = 0; i < reads.size(); ++i) {
            sendAndWaitRead(reads.at(i));
            // The rows are compared between the reads to show that a row comes with the read that
            // completes its frame, neither earlier nor later.
            if (i == 0)
                QCOMPARE(rows(), rowsAfterFirstRead);
        }
        QCOMPARE(rows(), rowsAtEnd);
        if (!rowsAtEnd.isEmpty() && rowsAtEnd.last().endsWith("#008000"))
            QVERIFY(hasIcon(list()->item(list()->count() - 1), ":/Resources/ok.png"));
    }

    void junkWithoutFramesStaysBounded()
    {
        openWindowOnReceiver();
        // Far more junk than the buffer keeps, the last read ending in the
        // first bytes of a reply: the reply survives the trimming.
        const QByteArray read4 = reply(CMD_READ_VIDEO_CHANNEL, QByteArray::fromHex("010004"));
        // 20 reads of 1000 bytes, and each byte is a possible start of a frame, the worst case for
        // a search that tries every start.
        for (int i = 0; i < 20; ++i)
            sendAndWaitRead(QByteArray(1000, '\x5a'));
        // Four bytes are one short of a whole header, so the window cannot yet tell them from
        // junk. Trimming must therefore drop the oldest bytes and keep the end.
        sendAndWaitRead(QByteArray(1000, '\x11') + read4.left(4));
        QVERIFY(rows().isEmpty());
        sendAndWaitRead(read4.mid(4));
        QCOMPARE(rows(), QStringList{"当前图传接收机通道ID:4 @#008000"});
    }

    // The first bytes of a reply, then the port closes: the next reply after
    // it opens again is read whole.
    void aReplyCutByACloseIsNotJoinedToTheNext()
    {
        const QByteArray read7 = reply(CMD_READ_VIDEO_CHANNEL, QByteArray::fromHex("010007"));
        openWindowOnReceiver();
        // Six of 11 bytes carry a valid header. If they stayed in the buffer, the first five bytes
        // of the next reply would complete a false frame and that reply would be lost.
        sendAndWaitRead(read7.left(6));
        button("BTN_OPEN")->click();
        QVERIFY(!isOpen());
        button("BTN_OPEN")->click();
        QVERIFY(isOpen());
        sendAndWaitRead(read7);
        QCOMPARE(rows(), QStringList{"当前图传接收机通道ID:7 @#008000"});
    }

    // Open with no port listed remembers nothing: the saved receiver still
    // opens by itself when it is plugged in again.
    void openWithNoPortListedKeepsTheSavedPort()
    {
        openWindowOnReceiver();
        PortEnumerator* enumerator = window->findChild<PortEnumerator*>();
        // Takes entry 0 away until the list is empty, which includes the ports of the machine
        // itself. Only the name is filled in, as the removal needs no more here.
        while (combo()->count() > 0) {
            PortInfo info;
            info.portName = combo()->itemText(0);
            enumerator->removePort(info);
        }
        QVERIFY(!isOpen());
        button("BTN_OPEN")->click();
        QVERIFY(!isOpen());
        // Read through a fresh QSettings object, so the stored value is checked and not something
        // the window remembers.
        QCOMPARE(QSettings("Karvona", "LumetraConfig").value("portName").toString(), receiver->portName());
        enumerator->announcePort(portInfo(*receiver));
        QVERIFY(isOpen());
    }

    void listKeepsTheNewest501Rows()
    {
        window = std::make_unique<LumetraConfig>();
        button("btn_read_vId")->click();  // the oldest row
        // One read and 500 writes make exactly 501 rows, so nothing is dropped yet; the next click
        // must push out the oldest. With the port closed all rows have the same text, so the limit
        // shows in the count.
        for (int i = 0; i < 500; ++i)
            button("btn_write_vId")->click();
        QCOMPARE(list()->count(), 501);
        QCOMPARE(list()->item(0)->text(), QString("请先连接设备！"));
        button("btn_write_vId")->click();  // the 502nd
        QCOMPARE(list()->count(), 501);
        button("btn_read_vId")->click();
        QCOMPARE(list()->count(), 501);
        QCOMPARE(list()->item(500)->text(), QString("请先连接设备！"));
    }

    void byteCounterKeepsGrowingOverPorts()
    {
        PtyPair other;
        qputenv("KARVONA_SIMULATED_PORTS", simulatedPorts({receiver.get(), &other}).toLatin1());
        QSettings("Karvona", "LumetraConfig").setValue("portName", receiver->portName());
        window = std::make_unique<LumetraConfig>();
        primeByteCounter();
        // Taken after priming, because the label shows no number before the first read. From here
        // 7 + 5 + 3 = 15 bytes arrive over two openings of one port and one of another.
        const int start = bytesShown();
        sendAndWaitRead(QByteArray(7, 'x'));
        button("BTN_OPEN")->click();
        button("BTN_OPEN")->click();
        sendAndWaitRead(QByteArray(5, 'x'));
        button("BTN_OPEN")->click();
        // The list can be changed only while the port is closed, hence the click before it.
        combo()->setCurrentText(other.portName());
        button("BTN_OPEN")->click();
        // sendAndWaitRead sends from the first terminal, so the other one is used directly here.
        QVERIFY(other.send(QByteArray(3, 'y')));
        QVERIFY(QTest::qWaitFor([&] { return bytesShown() == start + 15; }, kWaitMs));
        QCOMPARE(QSettings("Karvona", "LumetraConfig").value("portName").toString(), other.portName());
    }

    void arrivalsAndRemovals()
    {
        PtyPair second;
        PtyPair third;
        qputenv("KARVONA_SIMULATED_PORTS", simulatedPorts({receiver.get(), &second}).toLatin1());
        QSettings("Karvona", "LumetraConfig").setValue("portName", receiver->portName());
        window = std::make_unique<LumetraConfig>();
        PortEnumerator* enumerator = window->findChild<PortEnumerator*>();
        QVERIFY(enumerator);
        QVERIFY(isOpen());

        // Another device arrives and goes again: the saved port stays open
        // and shown.
        enumerator->announcePort(portInfo(third));
        QVERIFY(portNames().contains(third.portName()));
        enumerator->removePort(portInfo(third));
        QVERIFY(isOpen());
        QCOMPARE(combo()->currentText(), receiver->portName());

        // The open port's device goes: the port closes.
        enumerator->removePort(portInfo(*receiver));
        QVERIFY(!isOpen());
        QVERIFY(!portNames().contains(receiver->portName()));
        QVERIFY(portNames().contains(second.portName()));
        QVERIFY(combo()->isEnabled());
        QCOMPARE(window->findChild<QLabel*>("label_s")->pixmap().toImage(),
                 QPixmap(":/Resources/disconnect.png").toImage());

        // It comes back with nothing open: it opens again.
        enumerator->announcePort(portInfo(*receiver));
        QVERIFY(isOpen());
        QCOMPARE(window->findChild<QLabel*>("label_s")->pixmap().toImage(),
                 QPixmap(":/Resources/connect.png").toImage());
        // The button and the picture could be right with a dead port, so a request has to come out
        // at the terminal: 12 bytes.
        button("btn_read_vId")->click();
        QCOMPARE(written(12).size(), 12);

        // Unplugged for real: the terminal hangs up, and the port closes
        // before the removal comes.
        receiver->hangUp();
        // The hang-up is noticed from the event loop, so it needs a wait, unlike the removals
        // above, which take effect within the call.
        QVERIFY(QTest::qWaitFor([&] { return !isOpen(); }, kWaitMs));
        enumerator->removePort(portInfo(*receiver));
        QVERIFY(!isOpen());
        QVERIFY(!portNames().contains(receiver->portName()));
    }

    void statusRowsGoToTheLogFile()
    {
        window = std::make_unique<LumetraConfig>();
        button("btn_read_vId")->click();
        // The log is read only after the window that writes it has gone.
        window.reset();
        const QStringList logs = QDir(logFolder()).entryList({"*.log"}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        QFile log(logFolder() + "/" + logs.first());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString line = fromGbk(log.readAll());
        // The pattern covers the whole file: one time stamp, one row and a CR LF ending. The text
        // is converted from GBK first, since the log is not UTF-8.
        QVERIFY2(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\]请先连接设备！\r\n$").match(line).hasMatch(),
                 qPrintable(line));

        // A run without a row leaves no log behind.
        QDir(logFolder()).removeRecursively();
        window = std::make_unique<LumetraConfig>();
        window.reset();
        QVERIFY(QDir(logFolder()).entryList({"*.log"}, QDir::Files).isEmpty());
    }

    void dragByTheBackground_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title label") << "label" << true;
        QTest::newRow("status label") << "label_connect_status" << true;
        QTest::newRow("group box frame") << "groupBox_6" << true;
        QTest::newRow("button") << "btn_read_vId" << false;
        QTest::newRow("list") << "listWidget" << false;
    }

    void dragByTheBackground()
    {
        QFETCH(QString, pressed);
        QFETCH(bool, moves);
        window = std::make_unique<LumetraConfig>();
        window->move(100, 100);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWidget* target = window->findChild<QWidget*>(pressed);
        QVERIFY(target);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
            target = area->viewport();  // where a click on the list lands
        const QPoint at(3, 3);
        // Read back after showing, because a window manager may place the window elsewhere than
        // asked.
        const QPoint start = window->pos();
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        mouseMove(target, at + QPoint(40, 25));
        QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(40, 25));
        // The window has moved by (40, 25) by then, so this point lies (120, 105) from the press
        // on the screen. A drag that outlived the release would carry the window past the expected
        // place.
        mouseMove(target, at + QPoint(80, 80));  // after the release nothing follows
        QCOMPARE(window->pos(), moves ? start + QPoint(40, 25) : start);
    }

private:
    // The variable and the saved name come before the window, which looks at both while it is
    // built. A failed check leaves only this helper, and the calling test runs on.
    void openWindowOnReceiver()
    {
        qputenv("KARVONA_SIMULATED_PORTS", simulatedPorts({receiver.get()}).toLatin1());
        QSettings("Karvona", "LumetraConfig").setValue("portName", receiver->portName());
        window = std::make_unique<LumetraConfig>();
        QVERIFY(isOpen());
        primeByteCounter();
    }

    // The counter counts for the whole program but shows only after a read:
    // one byte that cannot start a frame makes it show.
    void primeByteCounter()
    {
        QVERIFY(receiver->send(QByteArray(1, '\0')));
        QVERIFY(QTest::qWaitFor([&] { return bytesShown() > 0; }, kWaitMs));
    }

    // Sends from the receiver and waits until the window has read it all; the
    // terminal holds a few kilobytes, so send no more at once.
    void sendAndWaitRead(const QByteArray& bytes)
    {
        const int before = bytesShown();
        QVERIFY(receiver->send(bytes));
        // The wait runs the event loop, in which the window reads. The counter is the sign that
        // bytes arrived, since junk and cut frames give no row to wait for.
        QVERIFY(QTest::qWaitFor([&] { return bytesShown() >= before + bytes.size(); }, kWaitMs));
    }

    // What the window wrote to the receiver; the port writes from the event loop.
    QByteArray written(int count)
    {
        QByteArray bytes;
        (void)QTest::qWaitFor([&] {
            // Asks with no waiting time, because blocking here would stop the event loop that has
            // to do the write. On a time-out the bytes so far are returned and the comparison
            // shows them; bytes beyond the count are returned too when they came in the same read.
            bytes += receiver->receive(count - int(bytes.size()), 0);
            return bytes.size() >= count;
        }, kWaitMs);
        return bytes;
    }

    static void mouseMove(QWidget* target, QPoint to)
    {
        // Built by hand and sent straight to the widget, so it is handled before this returns. A
        // move changes no button, so the button is NoButton, while the buttons held down go in
        // separately.
        QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton,
                         QGuiApplication::mouseButtons(), {});
        QApplication::sendEvent(target, &move);
    }

    int bytesShown() const
    {
        // Takes the text before the first space. Text that is no number gives 0, which
        // primeByteCounter relies on while nothing has been read.
        return window->findChild<QLabel*>("label_connect_status")->text().section(' ', 0, 0).toInt();
    }

    // Open needs both signs, the button's text and the locked list. The negation is therefore true
    // as soon as one of them is missing.
    bool isOpen() const { return button("BTN_OPEN")->text() == "关闭" && !combo()->isEnabled(); }

    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i)
            texts << rowText(list()->item(i));
        return texts;
    }

    // The machine's own serial ports are listed too.
    QStringList portNames() const
    {
        QStringList names;
        for (int i = 0; i < combo()->count(); ++i)
            names << combo()->itemText(i);
        return names;
    }

    static QString logFolder() { return QCoreApplication::applicationDirPath() + "/Logs"; }
    // Looked up by object name at each call, so the helpers follow a window that a test has
    // replaced. An unknown name gives a null pointer.
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(name); }
    QComboBox* combo() const { return window->findChild<QComboBox*>("CCB_port"); }
    QListWidget* list() const { return window->findChild<QListWidget*>("listWidget"); }

    ProgramTranslation translation;
    std::unique_ptr<PtyPair> receiver;
    // Declared last and so destroyed first, before the terminal and the translation it uses.
    std::unique_ptr<LumetraConfig> window;
};

QTEST_MAIN(TestLumetra)
#include "tst_lumetra.moc"
