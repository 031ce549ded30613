#include "commands/dispatcher.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "commands/registry.h"
#include "runtime/runtime.h"

namespace pelto {
namespace {

const std::vector<CommandSpec> kCommands = {
    {"get_all_preferences", RunMode::Sync},
    {"get_preference", RunMode::Sync},
    {"set_preference", RunMode::Sync},
    {"open_project_link", RunMode::Sync},
    {"vault_status", RunMode::Sync},
    {"vault_init", RunMode::Sync},
    {"vault_unlock", RunMode::Sync},
    {"vault_lock", RunMode::Sync},
    {"vault_try_keychain_unlock", RunMode::Sync},
    {"set_keychain_helper", RunMode::Sync},
    {"get_auto_lock", RunMode::Sync},
    {"set_auto_lock", RunMode::Sync},
    {"vault_touch", RunMode::Sync},
    {"vault_app_hidden", RunMode::Sync},
    {"export_encrypted_backup", RunMode::Async},
    {"pick_backup_to_restore", RunMode::Async},
    {"restore_encrypted_backup", RunMode::Sync},
    {"run_local_backup", RunMode::Sync},
    {"list_backups", RunMode::Sync},
    {"erase_all_data", RunMode::Sync},
    {"list_wallets", RunMode::Inline},
    {"archive_wallet", RunMode::Inline},
    {"update_wallet", RunMode::Inline},
    {"add_wallet", RunMode::Inline},
    {"detect_source_type", RunMode::Inline},
    {"add_multisig_wallet", RunMode::Sync},
    {"get_multisig_config", RunMode::Sync},
    {"list_wallet_balances", RunMode::Sync},
    {"portfolio_summary", RunMode::Sync},
    {"snapshot_wallets", RunMode::Sync},
    {"new_receive_address", RunMode::Sync},
    {"receive_overview", RunMode::Sync},
    {"set_receive_checked", RunMode::Sync},
    {"update_receive_address", RunMode::Sync},
    {"payment_qr", RunMode::Sync},
    {"acknowledge_public_electrum", RunMode::Inline},
    {"sync_wallet", RunMode::Async},
    {"add_node_config", RunMode::Inline},
    {"update_node_config", RunMode::Inline},
    {"archive_node_config", RunMode::Sync},
    {"list_node_configs", RunMode::Sync},
    {"set_primary_node", RunMode::Sync},
    {"get_node_status", RunMode::Async},
    {"test_node_connection", RunMode::Async},
    {"get_explorer_settings", RunMode::Sync},
    {"save_explorer_settings", RunMode::Sync},
    {"explorer_lookup_address", RunMode::Async},
    {"get_explorer_height", RunMode::Async},
    {"get_fee_estimates", RunMode::Async},
    {"list_utxos", RunMode::Sync},
    {"freeze_utxo", RunMode::Sync},
    {"label_utxo", RunMode::Sync},
    {"set_utxo_basis", RunMode::Sync},
    {"utxo_distribution", RunMode::Sync},
    {"get_tax_readiness", RunMode::Sync},
    {"plan_consolidation", RunMode::Sync},
    {"plan_spend", RunMode::Sync},
    {"get_security_score", RunMode::Sync},
    {"get_privacy_score", RunMode::Sync},
    {"get_privacy_dashboard", RunMode::Sync},
    {"get_health_score", RunMode::Async},
    {"get_health_history", RunMode::Sync},
    {"record_health_snapshot", RunMode::Async},
    {"run_daily_health_snapshot", RunMode::Thread},
    {"update_security_config", RunMode::Sync},
    {"list_alerts", RunMode::Sync},
    {"mark_alerts_read", RunMode::Sync},
    {"list_balance_alerts", RunMode::Sync},
    {"set_balance_alert", RunMode::Sync},
    {"list_address_lists", RunMode::Sync},
    {"create_address_list", RunMode::Sync},
    {"update_address_list", RunMode::Sync},
    {"delete_address_list", RunMode::Sync},
    {"add_saved_addresses", RunMode::Sync},
    {"give_out_next_address", RunMode::Sync},
    {"set_saved_checked", RunMode::Sync},
    {"update_saved_address", RunMode::Sync},
    {"delete_saved_address", RunMode::Sync},
    {"check_address_lists", RunMode::Async},
    {"get_inheritance_config", RunMode::Sync},
    {"get_inheritance_instructions", RunMode::Inline},
    {"save_inheritance_instructions", RunMode::Inline},
    {"add_recovery_contact", RunMode::Inline},
    {"mark_recovery_tested", RunMode::Inline},
    {"get_inheritance_packet", RunMode::Inline},
    {"export_inheritance_packet", RunMode::Async},
    {"import_inheritance_packet", RunMode::Async},
    {"get_review_reminder", RunMode::Sync},
    {"save_review_reminder", RunMode::Sync},
};

struct Registry {
  std::mutex mu;
  std::unordered_map<std::string_view, Handler> handlers;
  std::unordered_map<std::string_view, RunMode> modes;
  Registry() {
    for (const auto& spec : kCommands) modes.emplace(spec.name, spec.mode);
  }
};

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// The handler of a known command (a "not built yet" answer when no family has plugged one in).
Handler handler_for(std::string_view name) {
  register_all_commands();
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mu);
  auto it = r.handlers.find(name);
  if (it != r.handlers.end()) return it->second;
  std::string text = std::string(name) + " is not built yet";
  return [text](AppState&, Args&) -> Outcome { return fail(text); };
}

// Reads nothing, runs the handler and turns anything thrown into the answer's message.
Outcome run_guarded(const Handler& handler, AppState& state, Args& args) {
  try {
    return handler(state, args);
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("internal error");
  }
}

// Calls `reply` at most once, whatever happens to the copies of it.
Reply once(Reply reply) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto shared = std::make_shared<Reply>(std::move(reply));
  return [answered, shared](Outcome outcome) {
    if (!answered->exchange(true)) (*shared)(std::move(outcome));
  };
}

bool dispatch_parsed(AppState& state, std::string_view name, Result<Args> parsed, Reply reply) {
  Registry& r = registry();
  auto mode_it = r.modes.find(name);
  if (mode_it == r.modes.end()) return false;
  RunMode mode = mode_it->second;
  Reply answer = once(std::move(reply));
  if (!parsed.ok()) {
    answer(parsed.take_error());
    return true;
  }
  Handler handler = handler_for(mode_it->first);
  if (mode == RunMode::Async) {
    auto args = std::make_shared<Args>(std::move(parsed).value());
    AppState* st = &state;
    async_runtime().post([handler, args, st, answer] { answer(run_guarded(handler, *st, *args)); });
    return true;
  }
  // Inline, sync and thread commands answer on the calling thread (a thread command starts its own
  // thread inside its handler and answers at once).
  Args args = std::move(parsed).value();
  answer(run_guarded(handler, state, args));
  return true;
}

}  // namespace

const std::vector<CommandSpec>& command_table() { return kCommands; }

Result<std::string> response_from_result(const Outcome& outcome) {
  if (!outcome.ok()) return fail(outcome.error());
  try {
    return outcome->dump();
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

void register_handler(std::string_view name, Handler handler) {
  Registry& r = registry();
  auto it = r.modes.find(name);
  if (it == r.modes.end()) return;
  std::lock_guard<std::mutex> guard(r.mu);
  r.handlers[it->first] = std::move(handler);
}

bool dispatch_command(AppState& state, std::string_view name, std::string_view json_args, Reply reply) {
  if (registry().modes.find(name) == registry().modes.end()) return false;
  return dispatch_parsed(state, name, Args::parse(name, json_args), std::move(reply));
}

bool dispatch_command(AppState& state, std::string_view name, Json args, Reply reply) {
  if (registry().modes.find(name) == registry().modes.end()) return false;
  Result<Args> parsed = args.is_object() ? Result<Args>(Args(std::string(name), std::move(args)))
                                         : Result<Args>(fail("invalid args for command `" + std::string(name) +
                                                             "`: expected an object"));
  return dispatch_parsed(state, name, std::move(parsed), std::move(reply));
}

Outcome call_command(AppState& state, std::string_view name, Json args) {
  Registry& r = registry();
  if (r.modes.find(name) == r.modes.end()) return fail("unknown command: " + std::string(name));
  if (!args.is_object()) return fail("invalid args for command `" + std::string(name) + "`: expected an object");
  Args parsed(std::string(name), std::move(args));
  Handler handler = handler_for(name);
  return run_guarded(handler, state, parsed);
}

}  // namespace pelto
