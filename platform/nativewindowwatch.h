#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

class QWidget;

// Tells when another program unmaps or destroys the X window of a shown
// top-level widget (xdotool windowunmap or windowclose, a window manager gone
// wrong). Qt then still takes the widget for visible, so that a plain show()
// would do nothing: the window must be made again. Watches nothing on a
// platform other than X11.
class NativeWindowWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit NativeWindowWatch(QWidget* window);
    ~NativeWindowWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The widget is shown, but its X window is no longer on the screen.
    void windowLost();

private:
    void checkWindow();
    bool windowViewable() const;

    QWidget* window;
    // A window manager may unmap a window for a moment (reparenting it):
    // it is looked at again after this long before it counts as lost.
    static constexpr int SETTLE_MS = 250;
    QTimer settle;
};
