#pragma once

#include <QMargins>
#include <QObject>

class QWidget;

// Keeps the windows of a program, their frames included, inside the available
// area of their screen (the screen less panels and docks). A window manager
// may place a new window partly below the edge of the screen (openbox does,
// beside a large window), and code may move one there: such a window is moved
// in, and one larger than the area is made as small as the area allows (never
// below its minimum size). A window that fits keeps the place the window
// manager or the code gave it. Full-screen and maximised windows, menus and
// tool tips are left alone.
class WindowPlacement : public QObject {
    Q_OBJECT

public:
    // Watches every window of the application from now on: each is placed
    // when it is shown, once the window manager has framed it.
    static void install();
    // Places one window now (for code that has just moved it).
    static void keepWithinScreen(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    static bool isPlaced(const QWidget* window);
    static void place(QWidget* window, const QMargins& frame);
    static void awaitFrame(QWidget* window, int waitedMs);
};
