// One window per data folder: a start on a folder that a running application already has open hands over
// to it and ends, before it opens a window or the database.
#pragma once

#include <filesystem>
#include <functional>

namespace pelto::gtk {

// Returns only when this process is the one application on `data_dir`, and from then on runs
// `bring_to_front` on the main loop whenever a later start on the same folder asks for it. Otherwise it
// ends the process: with status 0 once it has asked the running application, over the session bus, to
// bring its window to the front; with status 101 and the reason on the error stream when it could not reach
// it there, or when the folder cannot be locked (the set-up failure text, as the setup hook would give).
void become_single_instance(const std::filesystem::path& data_dir, std::function<void()> bring_to_front);

}  // namespace pelto::gtk
