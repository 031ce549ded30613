/*
 * Answers the host's dialogs from a queue that tests fill, and records every request. Both dialog
 * methods go through next, which holds one mutex while it logs the request and takes the oldest
 * queued answer, so requests and answers pair in order even across threads. A file dialog whose
 * next answer is not a file drops its callback, which stands for a dialog that went away. A yes/no
 * question falls back to no.
 */
#include "host/scripted_dialogs.h"

namespace pelto {

void ScriptedDialogs::queue(Answer answer) {
  std::lock_guard<std::mutex> guard(mu_);
  answers_.push_back(std::move(answer));
}

// A JSON text always becomes a path, never a URI; null queues a cancel.
bool ScriptedDialogs::queue_json(const Json& answer) {
  if (answer.is_string()) queue(DialogOutcome(ChosenFile{ChosenFile::Kind::Path, answer.get<std::string>()}));
  else if (answer.is_null()) queue(DialogOutcome());
  else if (answer.is_boolean()) queue(answer.get<bool>());
  else return false;
  return true;
}

// The request is logged even when nothing is queued, so a test can see a dialog that never
// answered.
std::optional<ScriptedDialogs::Answer> ScriptedDialogs::next(Asked asked) {
  std::lock_guard<std::mutex> guard(mu_);
  asked_.push_back(std::move(asked));
  if (answers_.empty()) return std::nullopt;
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void ScriptedDialogs::show_file_dialog(const DialogRequest& request, std::function<void(DialogOutcome)> done) {
  Asked asked;
  asked.kind = request.kind == DialogRequest::Kind::Open ? "open" : "save";
  asked.title = request.title;
  asked.default_name = request.default_name;
  asked.filters = {request.filter};
  asked.show_hidden = request.show_hidden;
  auto answer = next(std::move(asked));
  // A queued boolean is used up here as well, so a mismatched script also loses that answer.
  if (!answer || !std::holds_alternative<DialogOutcome>(*answer)) return;  // dropped: the dialog went away
  done(std::get<DialogOutcome>(std::move(*answer)));
}

void ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& message,
                                 std::function<void(bool)> done) {
  Asked asked;
  asked.kind = "message";
  asked.title = title;
  asked.message = message;
  auto answer = next(std::move(asked));
  // done is called every time, and only a queued true answers yes.
  done(answer && std::holds_alternative<bool>(*answer) && std::get<bool>(*answer));
}

std::vector<ScriptedDialogs::Asked> ScriptedDialogs::asked() const {
  std::lock_guard<std::mutex> guard(mu_);
  return asked_;
}

// Reads through asked(), so it builds from a copy taken under the lock.
Json ScriptedDialogs::asked_json() const {
  Json list = Json::array();
  for (const auto& a : asked()) {
    if (a.kind == "message") {
      list.push_back({{"kind", a.kind}, {"title", a.title}, {"message", a.message}});
      continue;
    }
    Json filters = Json::array();
    for (const auto& f : a.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    list.push_back({{"kind", a.kind}, {"title", a.title}, {"default_name", a.default_name}, {"filters", filters},
                    {"show_hidden", a.show_hidden}});
  }
  return list;
}

}  // namespace pelto
