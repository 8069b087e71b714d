/*
 * Callers reach the input layer through one atomic pointer, with a lazily built X11 layer as
 * fallback; the shared helpers here build on the virtual methods or on Qt's widget tree.
 */
#include "inputlayer.h"

#include "x11inputlayer.h"

#include <QWidget>

#include <atomic>

namespace {

std::atomic<InputLayer*> installedLayer{nullptr};

} // namespace

InputLayer::~InputLayer() = default;

InputLayer& InputLayer::instance()
{
    if (InputLayer* layer = installedLayer.load())
        return *layer;
    static X11InputLayer x11Layer;
    return x11Layer;
}

void InputLayer::setInstance(InputLayer* layer)
{
    installedLayer.store(layer);
}

InputKeySet InputLayer::heldKeys()
{
    InputKeySet held = 0;
    for (int key = 0; key < INPUT_KEY_COUNT; ++key) {
        if (isKeyHeld(InputKey(key)))
            held |= inputKeyBit(InputKey(key));
    }
    return held;
}

void InputLayer::turnOffInputMethod(QWidget* window)
{
    if (!window)
        return;
    QWidget* topLevel = window->window();
    topLevel->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The search is recursive and also finds child dialogs, but their window() is themselves, so
    // this test leaves them unchanged.
    for (QWidget* child : topLevel->findChildren<QWidget*>()) {
        if (child->window() == topLevel)
            child->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
}
