#pragma once

// A test's main with a 1920x1080 offscreen screen set before the application
// exists, for the stations' HUDs.

#include <QApplication>
#include <QTest>

#define KARVONA_SCREEN_TEST_MAIN(TestClass)                                            \
    int main(int argc, char* argv[])                                                   \
    {                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KARVONA_TEST_SCREEN);       \
        QApplication app(argc, argv);                                                  \
        TestClass test;                                                                \
        return QTest::qExec(&test, argc, argv);                                        \
    }
