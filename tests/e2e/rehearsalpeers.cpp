// What tools/rehearse needs besides the system's own programs, in one
// process: the competition web server on 127.0.0.1:3000, the referee-module
// simulator on a pseudo-terminal (both bases and four robots, reporting ten
// times a second), and one pseudo-terminal per station as its Controller
// Device, whose control frames are read and counted. Before the console
// starts it prepares the console's settings (web server, login) and its
// match database (the two teams of the web server's game).
//
//   rehearsal_peers <run folder>
//
// It writes <run folder>/ports (LINK=, RED=, BLUE= pseudo-terminal names)
// and then takes commands, one a line, on its standard input:
//   hit <address> <position> <damage>   a hit on a module (address in hex)
//   frames                              the control frames read so far
//   quit
#include "competitionserver.h"
#include "controlframes.h"
#include "datamanager.h"
#include "dataprotection.h"
#include "matchrig.h"
#include "modulesimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void prepareConsole(const QString& runFolder)
{
    const QString configFolder = runFolder + "/console/config";
    qputenv("XDG_CONFIG_HOME", configFolder.toLocal8Bit());
    QSettings settings(configFolder + "/Karvona/BrakkoServer.conf", QSettings::IniFormat);
    settings.setValue("WebServerHost", "127.0.0.1");
    settings.setValue("UserName", CompetitionServer::USER);
    settings.setValue("Password", DataProtection::protect(CompetitionServer::PASSWORD));
    settings.setValue("Division", CompetitionServer::DIVISION);
    settings.setValue("IsMinimapVisible", true);
    settings.sync();

    // The console's own database code lays out the tables; the teams are
    // prepared outside it, as on match day.
    QDir(runFolder + "/console").mkpath("databases");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(runFolder + "/console");
    auto* database = new DataManager;
    database->openDatabase("db");
    QDir::setCurrent(previous);
    QSqlQuery query;
    for (const auto& team : {qMakePair(CompetitionServer::RED_TEAM_ID, CompetitionServer::RED_TEAM),
                             qMakePair(CompetitionServer::BLUE_TEAM_ID, CompetitionServer::BLUE_TEAM)}) {
        query.prepare("insert or ignore into UserInfo values (?, ?, '', '', '', '', '', '', '', '', 0, 0);");
        query.addBindValue(team.first);
        query.addBindValue(QString(team.second));
        query.exec();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rehearsal_peers <run folder>\n");
        return 2;
    }
    const QString runFolder = QString::fromLocal8Bit(argv[1]);
    prepareConsole(runFolder);

    CompetitionServer web;
    if (!web.start()) {
        std::fprintf(stderr, "rehearsal_peers: 127.0.0.1:3000 is taken\n");
        return 1;
    }
    ModuleSimulator link;
    link.addModule(MatchRig::RED_BASE, 0xB1000001, 2000);
    link.addModule(MatchRig::BLUE_BASE, 0xB2000001, 2000);
    link.addModule(MatchRig::RED_1, 0xA1000001, 1000);
    link.addModule(MatchRig::RED_2, 0xA1000002, 1500);
    link.addModule(MatchRig::BLUE_1, 0xA2000001, 1000);
    link.addModule(MatchRig::BLUE_2, 0xA2000002, 1500);
    link.startReporting(MatchRig::REPORTS_PER_SECOND);
    PtyPair redController;
    PtyPair blueController;
    ControlFrameCollector redFrames(redController);
    ControlFrameCollector blueFrames(blueController);

    QFile ports(runFolder + "/ports");
    ports.open(QIODevice::WriteOnly);
    ports.write(QString("LINK=%1\nRED=%2\nBLUE=%3\n")
                    .arg(link.portName(), redController.portName(), blueController.portName())
                    .toLatin1());
    ports.close();

    QObject::connect(&web, &CompetitionServer::requestAnswered, [](const QByteArray& path, int code) {
        if (!path.startsWith("/games/schedule"))
            std::printf("web: %s answered %d\n", path.constData(), code);
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QStringList words = QString::fromLatin1(line).simplified().split(' ');
        if (words.value(0) == "hit" && words.size() == 4) {
            const auto address = std::uint8_t(words[1].toUInt(nullptr, 16));
            const bool sent = link.hit(address, words[2].toInt(), words[3].toInt());
            std::printf("hit %s: %s\n", qPrintable(words[1]), sent ? "reported" : "not written");
        } else if (words.value(0) == "frames") {
            std::printf("control frames: red %d, blue %d, malformed bytes %d\n", int(redFrames.entries().size()),
                        int(blueFrames.entries().size()),
                        redFrames.malformedBytes() + blueFrames.malformedBytes());
        } else if (words.value(0) == "quit") {
            app.quit();
        }
        std::fflush(stdout);
    });
    return app.exec();
}
