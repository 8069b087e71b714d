/*
 * Registration stores the window and sink that injected motion later goes through, while pointer
 * and foreground requests just leave flags, counts and the last rectangle for the test to read.
 */
#include "injectedinput.h"

InjectedInput::InjectedInput()
{
    InputLayer::setInstance(this);
}

InjectedInput::~InjectedInput()
{
    InputLayer::setInstance(nullptr);
}

void InjectedInput::injectMotion(int dx, int dy, bool relative)
{
    if (window && sink)
        sink(RawMouseMotion{dx, dy, relative});
}

void InjectedInput::setKeyHeld(InputKey key, bool on)
{
    // Each branch is one atomic read-modify-write, so threads changing different keys at once lose
    // neither change.
    if (on)
        held |= inputKeyBit(key);
    else
        held &= ~inputKeyBit(key);
}

bool InjectedInput::registerRawMouse(QWidget* target, RawMouseSink rawSink)
{
    // A refusal leaves an earlier window and sink in place, so motion still reaches them.
    if (!registrationResult || !target)
        return false;
    window = target;
    sink = std::move(rawSink);
    return true;
}

bool InjectedInput::isKeyHeld(InputKey key)
{
    return held & inputKeyBit(key);
}

void InjectedInput::confinePointer(QWidget*, const QRect& screenRect)
{
    confined = true;
    confineRect = screenRect;
    ++confines;
}

void InjectedInput::releasePointer()
{
    // confineRect keeps its last value after the release.
    confined = false;
    ++releases;
}

bool InjectedInput::isForeground(QWidget*)
{
    return foregroundNow;
}

void InjectedInput::bringToForeground(QWidget*)
{
    ++foregroundRequests;
    foregroundNow = true;
}

void InjectedInput::disableInputMethod(QWidget* target)
{
    ++inputMethodOffs;
    turnOffInputMethod(target);
}
