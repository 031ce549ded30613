/*
 * Dialogs are answered from the front of a queue that queue_answer fills, and each request is
 * appended to a log under the same mutex before its answer is taken. Both dialog kinds share one
 * queue, so answers must be queued in the order the dialogs will be asked.
 */
#include "scripted_dialogs.h"

namespace pelto::testhost {

void ScriptedDialogs::queue_answer(Json answer) {
  std::lock_guard<std::mutex> guard(mu_);
  answers_.push_back(std::move(answer));
}

Json ScriptedDialogs::log() const {
  std::lock_guard<std::mutex> guard(mu_);
  return log_;
}

// Takes no lock itself: callers hold mu_. An empty queue yields null, which cancels a file dialog
// and answers no to a question.
Json ScriptedDialogs::next_answer() {
  if (answers_.empty()) return nullptr;  // an unscripted dialog is closed
  Json answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void ScriptedDialogs::show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) {
  Json answer;
  {
    std::lock_guard<std::mutex> guard(mu_);
    Json filter = {{"name", request.filter.name}, {"extensions", request.filter.extensions}};
    log_.push_back({{"kind", request.kind == DialogRequest::Kind::Open ? "open" : "save"},
                    {"title", request.title},
                    {"default_name", request.default_name},
                    {"filters", Json::array({filter})}});
    answer = next_answer();
  }
  // `done` runs after the lock is released, so a callback that queues an answer or reads the log
  // does not block on mu_. Only text chooses a path; null, a boolean or anything else cancels.
  if (answer.is_string()) {
    done(ChosenFile{ChosenFile::Kind::Path, answer.get<std::string>()});
  } else {
    done(std::nullopt);
  }
}

void ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& message,
                                 std::function<void(bool)> done) {
  Json answer;
  {
    std::lock_guard<std::mutex> guard(mu_);
    log_.push_back({{"kind", "message"}, {"title", title}, {"message", message}});
    answer = next_answer();
  }
  // Only a queued true answers yes; a path, null or false all answer no.
  done(answer.is_boolean() && answer.get<bool>());
}

}  // namespace pelto::testhost
