// Every window and dialog of the five programs, each in English (the source
// texts) and with its Chinese translation, filled with the longest texts it
// shows: no visible text may be cut, run into its neighbour or lie outside
// its window, and no window may lie outside a 1920x1080 screen. The fonts
// are those tools/setup-debian installs, and only those.
//
// Each row runs in a process of its own, as its program does: the programs
// differ in font substitutions and in the pictures of their resources.
//
// To add a window: write its opener (windowcases.h) and add a line to
// kWindowCases. With KARVONA_WINDOW_SHOTS set to a folder, each window is
// saved there as a picture; to look at a case's windows on a real display
// (QT_QPA_PLATFORM=xcb), KARVONA_TEXTFIT_HOLD_MS keeps them shown that long
// after the check.
#include "pixolet.h"
#include "programtranslation.h"
#include "textfaults.h"
#include "windowcases.h"
#include "windowplacement.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// The station's own hit points are read as one text: "1500" and "/1500".
const TextFitRules kHudRules = {false, {{"hpValueLabel", "hpMaxLabel"}}};

// A console installed deep in a home folder: the paths of its database and
// Logs folder run long in its texts.
const char* const kLongProgramFolder = "referee/karvona-referee-system-hall-b/build-relwithdebinfo/bin";

const WindowCase kWindowCases[] = {
    {"console", Program::Console, openConsole},
    {"console-widened", Program::Console, openConsoleWidened},
    {"console-startup-problems", Program::Console, openConsoleStartupProblems, true, {}, kLongProgramFolder},
    {"console-web-reports", Program::Console, openConsoleWebReports},
    {"console-confirmation", Program::Console, openConfirmation},
    {"console-weakpoints", Program::Console, openWeakpoints},
    {"console-board-team", Program::Console, openBoardTeamPage},
    {"console-board-schedule", Program::Console, openBoardSchedulePage},
    {"console-minimap", Program::Console, openMinimap, false},
    {"console-message-boxes", Program::Console, openConsoleMessageBoxes},
    {"station-hud", Program::Station, openStationHud, true, kHudRules},
    {"station-hud-countdown", Program::Station, openStationHudCountdown, true, kHudRules},
    {"station-login", Program::Station, openStationLogin},
    {"station-score", Program::Station, openStationScore},
    {"lumetra", Program::Lumetra, openLumetra},
    {"tagcaster", Program::Tagcaster, openTagcaster, false},
    {"pixolet", Program::Pixolet, openPixolet, false},
};

// The Chinese file a program loads; Tagcaster and Pixolet have none.
QString chineseTranslation(Program program)
{
    const QString language = qEnvironmentVariable("KARVONA_BIN_DIR") + "/language/";
    switch (program) {
    case Program::Console:
        return language + "brakkoserver_zh.qm";
    case Program::Station:
        return language + "brakkoclient_zh.qm";
    case Program::Lumetra:
        return ":/lumetraConfig_zh_CN.qm";
    default:
        return {};
    }
}

// The folders of the fonts tools/setup-debian installs: fonts-dejavu-core,
// fonts-wqy-microhei and fonts-urw-base35 (Nimbus Sans Narrow for the
// console's clocks). fontconfig's own rules still apply.
const char* const kFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/wqy",
    "/usr/share/fonts/opentype/urw-base35",
};

bool writeFontConfig(const QString& path, const QString& cacheFolder)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      "<fontconfig>\n";
    for (const char* folder : kFontFolders)
        text += QByteArray("  <dir>") + folder + "</dir>\n";
    text += "  <cachedir>" + cacheFolder.toUtf8() + "</cachedir>\n"
            "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    return file.write(text) == text.size();
}

// The case as its own process (KARVONA_TEXTFIT_CASE set).

void report(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void saveShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("KARVONA_WINDOW_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // A translucent window as it shows over a black picture.
    QImage picture(window->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(window->testAttribute(Qt::WA_TranslucentBackground) ? Qt::black : Qt::transparent);
    window->render(&picture);
    picture.save(folder + "/" + name + ".png");
}

void check(QWidget* window, const QString& name, const TextFitRules& rules)
{
    QCoreApplication::processEvents();
    saveShot(window, name);
    const TextFaults found = findTextFaults(window, rules);
    report(QString("TEXTS\t%1").arg(found.textsChecked));
    for (const QString& fault : found.faults)
        report("FAULT\t" + name + ": " + fault);
}

// Message boxes come up modal while a case opens its windows: each is
// checked once shown, then answered with its escape button.
class MessageBoxChecker : public QObject {
public:
    MessageBoxChecker(const QString& prefix, bool chinese) : prefix(prefix)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            // A check lets events through, this timer's among them.
            if (checking)
                return;
            checking = true;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible())
                    continue;
                box->setObjectName("message box \"" + box->text() + "\"");
                check(box, this->prefix + "-box" + QString::number(++count), rules);
                if (QAbstractButton* escape = box->escapeButton())
                    escape->click();
                else
                    box->done(0);
            }
            checking = false;
        });
        rules.chinese = chinese;
        timer.start(20);
    }

private:
    QTimer timer;
    QString prefix;
    TextFitRules rules;
    int count = 0;
    bool checking = false;
};

int runCase(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString caseName = qEnvironmentVariable("KARVONA_TEXTFIT_CASE");
    const bool chinese = qEnvironmentVariable("KARVONA_TEXTFIT_LANGUAGE") == "zh";
    const WindowCase* found = nullptr;
    for (const WindowCase& windowCase : kWindowCases)
        if (caseName == windowCase.name)
            found = &windowCase;
    if (!found) {
        report("FAULT\tno window case " + caseName);
        return 1;
    }
    const QString shotName = caseName + (chinese ? "-zh" : "-en");

    // As the programs' main functions do.
    WindowPlacement::install();
    ProgramTranslation translation;
    if (chinese) {
        if (!translation.install(chineseTranslation(found->program)))
            report("FAULT\tthe Chinese translation did not load: " + chineseTranslation(found->program));
        else if (!translation.qtTranslationInstalled())
            report("FAULT\tQt's own Chinese translation (qtbase_zh_CN, qt6-translations-l10n) did not load");
    }
    const QString fonts = fontFault();
    if (!fonts.isEmpty())
        report("FAULT\t" + fonts);

    MessageBoxChecker boxes(shotName, chinese);
    TextFitRules rules = found->rules;
    rules.chinese = chinese;
    CaseObjects objects;
    QTimer::singleShot(0, [&] {
        const QList<QWidget*> windows = found->open(objects);
        for (int i = 0; i < windows.size(); ++i)
            check(windows[i], shotName + (i ? QString::number(i) : QString()), rules);
        QTest::qWait(qEnvironmentVariableIntValue("KARVONA_TEXTFIT_HOLD_MS"));
        // Not quit(): that asks every window to close, and ConfirmDlg refuses.
        QCoreApplication::exit(0);
    });
    // Pixolet's window exists only inside its own run.
    return found->program == Program::Pixolet ? runPixolet() : QApplication::exec();
}

} // namespace

void setLabel(QWidget* window, const char* name, const QString& text)
{
    window->findChild<QLabel*>(name)->setText(text);
}

void waitUntilExposed(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        reportCaseFault(window->objectName() + " never came on the screen");
}

void reportCaseFault(const QString& what)
{
    report("FAULT\t" + what);
}

class TestTextFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowFitsItsTexts_data();
    void everyWindowFitsItsTexts();

private:
    QTemporaryDir folder;
    QString fontConfig;
};

void TestTextFit::initTestCase()
{
    QVERIFY(folder.isValid());
    fontConfig = folder.filePath("fonts.conf");
    QVERIFY(writeFontConfig(fontConfig, folder.filePath("fontcache")));
    for (const char* fontFolder : kFontFolders)
        QVERIFY2(QDir(fontFolder).exists(), qPrintable(QString("%1 is missing: run tools/setup-debian").arg(fontFolder)));
    // What a user of this machine sees, all its fonts considered.
    const QString userFonts = fontFault();
    if (!userFonts.isEmpty())
        qWarning("On this machine outside the test: %s", qPrintable(userFonts));
}

void TestTextFit::everyWindowFitsItsTexts_data()
{
    QTest::addColumn<QString>("windowCase");
    QTest::addColumn<QString>("language");
    for (const WindowCase& windowCase : kWindowCases) {
        QTest::newRow(qPrintable(QString(windowCase.name) + "/en")) << QString(windowCase.name) << "en";
        if (!chineseTranslation(windowCase.program).isEmpty())
            QTest::newRow(qPrintable(QString(windowCase.name) + "/zh")) << QString(windowCase.name) << "zh";
    }
}

void TestTextFit::everyWindowFitsItsTexts()
{
    QFETCH(QString, windowCase);
    QFETCH(QString, language);
    QTemporaryDir home(folder.filePath("case-XXXXXX"));
    QVERIFY(QDir(home.path()).mkpath("config") && QDir(home.path()).mkpath("data")
            && QDir(home.path()).mkpath("work"));

    QString program = QCoreApplication::applicationFilePath();
    QString workFolder = home.filePath("work");
    for (const WindowCase& shown : kWindowCases) {
        if (windowCase != shown.name || !*shown.programFolder)
            continue;
        workFolder = home.filePath(shown.programFolder);
        program = workFolder + "/" + QFileInfo(program).fileName();
        QVERIFY(QDir().mkpath(workFolder) && QFile::copy(QCoreApplication::applicationFilePath(), program));
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KARVONA_TEXTFIT_CASE", windowCase);
    environment.insert("KARVONA_TEXTFIT_LANGUAGE", language);
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" KARVONA_TEST_SCREEN);
    environment.insert("FONTCONFIG_FILE", fontConfig);
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(workFolder);
    child.start(program, {});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        QFAIL("the window case did not finish within 240 s");
    }
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable("the window case ended with " + QString::number(child.exitCode()) + ":\n" + errors.right(3000)));

    QStringList faults;
    int texts = 0;
    for (const QString& line : lines) {
        if (line.startsWith("FAULT\t"))
            faults << line.mid(6);
        else if (line.startsWith("TEXTS\t"))
            texts += line.mid(6).toInt();
    }
    for (const QString& fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults").arg(faults.size())));
    for (const WindowCase& shown : kWindowCases)
        if (windowCase == shown.name && shown.showsTexts)
            QVERIFY2(texts > 0, "no text was checked");
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("KARVONA_TEXTFIT_CASE"))
        return runCase(argc, argv);
    QApplication app(argc, argv);
    TestTextFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textfit.moc"
