// What the back end needs of the host that shows it (the desktop window or the test host):
// events to the page, native dialogs and opening web pages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace pelto {

// The answer of a native file dialog: a file-system path, or a URI (phones only; refused when opened).
struct ChosenFile {
  enum class Kind { Path, Uri };
  Kind kind = Kind::Path;
  std::string value;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots
};

struct DialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string title;
  std::string default_name;  // save only
  FileFilter filter;
  // Lists hidden files too (names that start with a dot) without changing what the user's other dialogs
  // show: for files that are hidden by nature, as a node's .cookie.
  bool show_hidden = false;
};

// Outcome of a file dialog: a file, or none when the user cancelled.
using DialogOutcome = std::optional<ChosenFile>;

// Native dialogs. show_file_dialog hands the request to the thread that owns the window and calls `done`
// exactly once with the outcome; when the dialog can never answer, `done` is dropped without a call and
// the caller reports "the file dialog was closed".
class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual void show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) = 0;
  // A yes/no question; answers true for yes.
  virtual void ask_yes_no(const std::string& title, const std::string& message, std::function<void(bool)> done) = 0;
};

// Sends one event with a JSON payload to the page ("vault-locked", "idle").
using EventSink = std::function<void(const std::string& event, const Json& payload)>;

// Asks the desktop to open a web page in the user's browser, without waiting; fails with the system's text.
using LinkOpener = std::function<Status(const std::string& url)>;

struct HostServices {
  EventSink emit = [](const std::string&, const Json&) {};
  std::shared_ptr<DialogProvider> dialogs;
  LinkOpener open_link;
};

}  // namespace pelto
