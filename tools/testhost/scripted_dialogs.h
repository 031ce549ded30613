// Dialogs answered from a queue that the tests fill, with a log of every dialog asked for.
#pragma once

#include <deque>
#include <mutex>

#include "shell/host.h"

namespace pelto::testhost {

class ScriptedDialogs : public DialogProvider {
 public:
  // Queues the answer of the next dialog: a path (text), null for cancel, or a boolean for yes/no.
  void queue_answer(Json answer);
  // Every dialog asked for, oldest first: {kind, title, default_name, filters} for files
  // ({kind: "open" | "save"}), {kind: "message", title, message} for yes/no.
  Json log() const;

  void show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) override;
  void ask_yes_no(const std::string& title, const std::string& message, std::function<void(bool)> done) override;

 private:
  Json next_answer();
  mutable std::mutex mu_;
  std::deque<Json> answers_;
  Json log_ = Json::array();
};

}  // namespace pelto::testhost
