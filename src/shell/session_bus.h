// Whether this process has a session bus to talk to.
#pragma once

namespace pelto::shell {

// A session bus exists only when its address is known: DBUS_SESSION_BUS_ADDRESS, or the bus socket in
// XDG_RUNTIME_DIR. Without one GLib would try to launch a bus of its own, which is not wanted here.
bool session_bus_known();

}  // namespace pelto::shell
