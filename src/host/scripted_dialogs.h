// Dialogs answered from a script instead of a person: the test suite and the test host queue the answers
// and read back what was asked.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "host/host.h"
#include "util/json.h"

namespace pelto {

class ScriptedDialogs : public DialogProvider {
 public:
  // The answer of the next dialog: a file (none = cancelled) for a file dialog, true or false for a yes/no
  // question.
  using Answer = std::variant<DialogOutcome, bool>;

  struct Asked {
    std::string kind;  // "open", "save" or "message" (a yes/no question)
    std::string title;
    std::string default_name;  // save only
    std::vector<FileFilter> filters;
    bool show_hidden = false;  // file dialogs only
    std::string message;  // yes/no only
  };

  // Queues the answer of the next dialog.
  void queue(Answer answer);
  // The same from JSON, as the test host receives it: a path (text), null for cancel, or a boolean for
  // yes/no; anything else is refused.
  bool queue_json(const Json& answer);

  // Each dialog takes the next queued answer. A file dialog with nothing queued, or with a yes/no answer
  // next, never answers (its callback is dropped: "the file dialog was closed"); a yes/no question with
  // nothing or a file queued answers no.
  void show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) override;
  void ask_yes_no(const std::string& title, const std::string& message, std::function<void(bool)> done) override;

  // Every dialog asked for so far, oldest first.
  std::vector<Asked> asked() const;
  // The same as JSON: {kind, title, default_name, filters: [{name, extensions}], show_hidden} for a file dialog,
  // {kind: "message", title, message} for a yes/no question.
  Json asked_json() const;

 private:
  std::optional<Answer> next(Asked asked);
  mutable std::mutex mu_;
  std::deque<Answer> answers_;
  std::vector<Asked> asked_;
};

}  // namespace pelto
