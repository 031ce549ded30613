/*
 * Drives the desktop bridge, handle_page_message, the way the page does. Each message is built as
 * JSON carrying this launch's key and posted to an AppState set up on a temporary data folder with
 * scripted dialogs. Its answer is collected through a callback within a time bound. One test sends
 * every hostile argument text to every command in the command table. Each must be answered, a
 * failure must never quote the arguments, and unreadable text must be refused in one of two set
 * forms. The other test walks messages of other kinds, keys and shapes, and checks the dialog
 * requests they cause.
 */
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "shell/bridge.h"
#include "host/scripted_dialogs.h"
#include "shell/setup.h"
#include "support/hostile_args.h"
#include "support/temp_dir.h"
#include "util/json_read.h"

namespace pelto {
namespace {

using testing::kSecretMarker;

// post passes this same value to handle_page_message as the launch's key, so a message presenting
// any other key is refused.
constexpr const char* kKey = "launch-key";

// The message the desktop page posts for an invocation, with the argument text as a JSON string. Bytes that
// are not valid UTF-8 stay raw, as a broken page could send them.
std::string invoke_message(std::string_view command, std::string_view args) {
  // Escaping is done by hand: only '"', '\\' and bytes below 0x20 are escaped, and bytes of 0x80
  // and above pass through unchanged.
  std::string quoted = "\"";
  for (unsigned char c : args) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  quoted += "\"";
  // The command name is inserted without escaping, so callers pass names holding no quote or
  // backslash.
  return R"({"kind":"invoke","key":")" + std::string(kKey) + R"(","command":")" + std::string(command) +
         R"(","args":)" + quoted + "}";
}

// A state set up as the desktop sets it up, on a fresh data folder. The auto-lock watchdog keeps a
// reference to it for the life of the process.
AppState& desktop_state(const std::filesystem::path& home, std::shared_ptr<ScriptedDialogs> dialogs) {
  // setup_app_state finds its data folder through XDG_DATA_HOME, so this points it at the
  // temporary home; the variable stays set afterwards.
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  HostServices services;
  services.dialogs = std::move(dialogs);
  // Opening a link always reports success and does nothing.
  services.open_link = [](const std::string&) { return Status{}; };
  auto* state = new AppState(services);
  EXPECT_TRUE(shell::setup_app_state(*state).ok());
  return *state;
}

// An answer that did not arrive in time has answered false and a failed outcome, so reading
// outcome alone never shows a success.
struct Answer {
  bool answered = false;
  Outcome outcome = fail("no answer");
};

Answer post(AppState& state, const std::string& message, std::chrono::milliseconds within) {
  // The promise is held by a shared_ptr the callback also owns, so a callback that fires after
  // post has timed out and returned still sets a live promise.
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  shell::handle_page_message(state, message, kKey, [promise](Outcome o) { promise->set_value(std::move(o)); });
  // On timeout an empty Answer is returned and the future is dropped.
  if (future.wait_for(within) != std::future_status::ready) return {};
  return {true, future.get()};
}

TEST(DesktopBridge, HostileArgumentsToEveryCommandAnswerWithoutQuotingThem) {
  testing::TempDir home;
  AppState& state = desktop_state(home.path(), std::make_shared<ScriptedDialogs>());
  for (const auto& probe : testing::hostile_args()) {
    // readable means the text fits within kMaxArgsBytes and read_json accepts it; every other
    // probe must fail for every command.
    bool readable = probe.text.size() <= kMaxArgsBytes && read_json(probe.text).ok();
    for (const auto& entry : command_table()) {
      Answer a = post(state, invoke_message(entry.name, probe.text), testing::kAnswerBound);
      ASSERT_TRUE(a.answered) << probe.name << " to " << entry.name << " gave no answer in "
                              << testing::kAnswerBound.count() << " s";
      // A success may read back what an earlier probe stored (any preference key is accepted); a failure
      // never repeats the arguments.
      if (!a.outcome.ok()) {
        // kSecretMarker is text carried by the hostile probes, so finding it in an error means the
        // arguments were echoed back.
        EXPECT_EQ(a.outcome.error().find(kSecretMarker), std::string::npos) << probe.name << " to " << entry.name;
        // Errors stay under 1000 bytes whatever the size of the probe.
        EXPECT_LT(a.outcome.error().size(), 1000u) << probe.name << " to " << entry.name;
      }
      if (!readable) {
        ASSERT_FALSE(a.outcome.ok()) << probe.name << " to " << entry.name;
        // Bytes that are not UTF-8 make the whole message unreadable before the arguments are reached.
        const std::string& e = a.outcome.error();
        // rfind with position 0 is a starts-with test: the error must begin with this command's
        // invalid-args prefix, or be exactly the whole-message refusal.
        bool refused = e.rfind("invalid args for command `" + std::string(entry.name) + "`: ", 0) == 0 ||
                       e == "refused: the page's message could not be read";
        EXPECT_TRUE(refused) << probe.name << ": " << e;
      }
    }
  }
  // Still answering normally afterwards.
  Answer status = post(state, invoke_message("vault_status", "{}"), std::chrono::seconds(1));
  // A final vault_status, bounded at one second, shows the probes left the state still answering.
  ASSERT_TRUE(status.answered && status.outcome.ok());
}

TEST(DesktopBridge, MessagesThatAreNotInvocationsOfThisLaunch) {
  testing::TempDir home;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  AppState& state = desktop_state(home.path(), dialogs);
  struct Case {
    const char* name;
    std::string message;
    std::string expected;  // the answer's error, or "ok:" and the value written as JSON
  };
  const std::string key = kKey;
  // Cases run in order, and the dialog cases consume the queued replies in order. A 5000-character
  // unknown name comes back cut to 64 characters plus an ellipsis. A name shaped like a private
  // key is replaced by a fixed notice and not echoed. A missing args field counts as no arguments.
  const Case cases[] = {
      {"another launch's key", R"({"kind":"invoke","key":"other","command":"vault_status","args":"{}"})",
       "refused: the page did not present this launch's invoke key"},
      {"no key", R"({"kind":"invoke","command":"vault_status"})",
       "refused: the page did not present this launch's invoke key"},
      {"not JSON", "{\"kind\":", "refused: the page's message could not be read"},
      {"nested message", R"({"kind":"invoke","key":")" + key + R"(","args":{"a":[1]}})",
       "refused: the page's message could not be read"},
      {"arguments as an object, not as text",
       R"({"kind":"invoke","key":")" + key + R"(","command":"vault_status","args":{}})",
       "invalid args for command `vault_status`: expected the arguments as JSON text"},
      {"arguments as a number", R"({"kind":"invoke","key":")" + key + R"(","command":"vault_status","args":1})",
       "invalid args for command `vault_status`: expected the arguments as JSON text"},
      {"an unknown command is answered, its name cut short",
       R"({"kind":"invoke","key":")" + key + R"(","command":")" + std::string(5000, 'x') + R"("})",
       "unknown command: " + std::string(64, 'x') + "\u2026"},
      {"an unknown command that looks like a private key is not named",
       R"({"kind":"invoke","key":")" + key + R"(","command":"5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ"})",
       "unknown command: (not shown: it looks like a private key or seed phrase)"},
      {"no arguments means none", R"({"kind":"invoke","key":")" + key + R"(","command":"list_wallets"})", "ok:[]"},
      {"an unknown kind", R"({"kind":"eval","key":")" + key + R"("})", "unknown bridge message: eval"},
      {"a yes/no question", R"({"kind":"ask","key":")" + key + R"(","title":"T","message":"M"})", "ok:true"},
      {"an open-file dialog", R"({"kind":"open","key":")" + key + R"(","title":"T","extensions":["cookie"]})",
       "ok:\"/tmp/x.cookie\""},
      {"an open-file dialog that shows hidden files",
       R"({"kind":"open","key":")" + key + R"(","title":"T","extensions":["cookie",1],"show_hidden":true})", "ok:null"},
      {"show_hidden that is not a boolean counts as no",
       R"({"kind":"open","key":")" + key + R"(","title":"T","show_hidden":"yes"})", "ok:null"},
  };
  // One scripted reply per dialog, in request order: yes to the question, a chosen path for the
  // first open dialog, and no choice for the other two, which answer null.
  dialogs->queue(true);
  dialogs->queue(DialogOutcome(ChosenFile{ChosenFile::Kind::Path, "/tmp/x.cookie"}));
  dialogs->queue(DialogOutcome());
  dialogs->queue(DialogOutcome());
  for (const auto& c : cases) {
    Answer a = post(state, c.message, std::chrono::seconds(5));
    ASSERT_TRUE(a.answered) << c.name;
    // An answer is written as ok: plus its JSON dump on success, else as its error, and compared
    // with expected.
    EXPECT_EQ(a.outcome.ok() ? "ok:" + a.outcome->dump() : a.outcome.error(), c.expected) << c.name;
  }
  // asked records each dialog request in order: index 0 is the yes/no question, and 1 to 3 are the
  // three open dialogs.
  auto asked = dialogs->asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[1].filters.at(0).extensions, std::vector<std::string>{"cookie"});
  // show_hidden is true only when the message gives the boolean true; absent and the string "yes"
  // both give false.
  EXPECT_FALSE(asked[1].show_hidden);
  EXPECT_EQ(asked[2].filters.at(0).extensions, std::vector<std::string>{"cookie"});  // the number left out
  EXPECT_TRUE(asked[2].show_hidden);
  EXPECT_FALSE(asked[3].show_hidden);
}

}  // namespace
}  // namespace pelto
