// The desktop application: start-up, the setup hook and the window event loop.
#pragma once

namespace pelto::app {

// Assembles and runs the application until its window closes; ends the process.
[[noreturn]] void run();

}  // namespace pelto::app
