#pragma once
// The device the runner starts with: the tests' plain device made ready for a
// person to try the program on, so that each task the README leads to works
// as written.

#include "support/simdevice/device_state.h"

namespace simdevice {

// Every profile gets a county of licence and a network-board address, so that
// a configuration read from the device can be sent back unchanged; current
// firmware also a version that takes audio uploads and a few log records.
void make_runner_device(DeviceState& s);

} // namespace simdevice
