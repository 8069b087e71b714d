#include "controlstatushandler.h"

#include "commandmanager.h"
#include "controlstatuslock.h"
#include "inputlayer.h"
#include "scopedlock.h"

#include <cstring>

int ControlStatusHandler::nHeat = 0;
bool ControlStatusHandler::bOverloaded = false;

namespace {

struct KeyBinding {
    ControlKey bit;
    InputKeySet keys;
};

// In the order of the record's bits.
const KeyBinding keyBindings[] = {
    {CTRL_KEY_UP, inputKeyBit(InputKey::Up) | inputKeyBit(InputKey::W)},
    {CTRL_KEY_DOWN, inputKeyBit(InputKey::Down) | inputKeyBit(InputKey::S)},
    {CTRL_KEY_LEFT, inputKeyBit(InputKey::Left) | inputKeyBit(InputKey::A)},
    {CTRL_KEY_RIGHT, inputKeyBit(InputKey::Right) | inputKeyBit(InputKey::D)},
    {CTRL_KEY_SHIFT, inputKeyBit(InputKey::Shift)},
    {CTRL_KEY_CTRL, inputKeyBit(InputKey::Ctrl)},
    {CTRL_KEY_Q, inputKeyBit(InputKey::Q)},
    {CTRL_KEY_E, inputKeyBit(InputKey::E)},
};

} // namespace

void ControlStatusHandler::onSendCtrlStatus()
{
    CommandManager* manager = pCommandManager;
    if (!manager || !manager->isPortOpen() || bWriteTimedOut)
        return;
    // The key state is a round trip to the X server: asked before the lock is
    // taken, so that the GUI thread's raw mouse handler never waits on it.
    const InputKeySet held = InputLayer::instance().heldKeys();
    ScopedLock lock(&controlStatusLock);
    storeKeys(held);
    const bool active = bControlActive;
    if (active && bHeatRuleEnabled)
        applyHeatRule();
    if (!active)
        std::memset(&stControlStatus, 0, sizeof stControlStatus);
    // A failed write is tried again by the next tick.
    manager->sendLongCommand(CMD_CONTROL_STATUS, reinterpret_cast<const unsigned char*>(&stControlStatus),
                             int(sizeof stControlStatus));
}

void ControlStatusHandler::storeKeys(InputKeySet held)
{
    std::uint16_t keys = 0;
    for (const KeyBinding& binding : keyBindings) {
        if (held & binding.keys)
            keys |= binding.bit;
    }
    stControlStatus.keys = keys;
    stControlStatus.leftButton = (held & inputKeyBit(InputKey::LeftButton)) ? 1 : 0;
    stControlStatus.rightButton = (held & inputKeyBit(InputKey::RightButton)) ? 1 : 0;
}

// One tick of heat: a held trigger heats the weapon, a released one cools
// it; past the limit the trigger overloads it and stays suppressed until the
// heat is back at 0.
void ControlStatusHandler::applyHeatRule()
{
    const bool triggerHeld = stControlStatus.leftButton == 1;
    if (triggerHeld && !bOverloaded)
        ++nHeat;
    else if (nHeat > 0)
        --nHeat;
    if (nHeat == 0)
        bOverloaded = false;
    if (bOverloaded || nHeat > HEAT_LIMIT) {
        if (triggerHeld && nHeat > HEAT_LIMIT) {
            nHeat = HEAT_OVERLOAD_LEVEL;
            bOverloaded = true;
        }
        stControlStatus.leftButton = 0;
    }
    if (nHeat % HEAT_SIGNAL_STEP == 0)
        emit weaponOverload(nHeat, bOverloaded);
}
