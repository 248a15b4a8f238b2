/*
 * Passes each query on to the key state the window feeds, so a query through either object uses up
 * the same tap.
 */
#include "ports/key_state.h"

namespace kestrova {

namespace {

class FedKeyState : public KeyState {
public:
    explicit FedKeyState(TrackedKeyState& fed) : fed_(fed) {}
    bool query(Key key) override { return fed_.query(key); }

private:
    TrackedKeyState& fed_;
};

} // namespace

std::unique_ptr<KeyState> makeSystemKeyState(TrackedKeyState& fed) {
    return std::make_unique<FedKeyState>(fed);
}

} // namespace kestrova
