#include "features/inheritance/packet_markdown.h"

#include <cstdint>
#include <vector>

#include "bitcoin/network.h"
#include "features/inheritance/packet_builder.h"
#include "util/unicode.h"

namespace pelto {
namespace {

// Where the holder writes by hand on the printed copy.
constexpr const char* kBlank = "______________________________";

constexpr const char* kNotContained[] = {
    "No seed words (the 12 or 24 recovery words).",
    "No PINs, passwords or the Pelto vault passphrase.",
    "No private keys. Nothing in here can move or spend the bitcoin.",
    "No login for any exchange, bank or website.",
    "Not the bitcoin itself. It is a map to what exists and where the real keys are kept.",
};

constexpr const char* kNeverShare[] = {
    "Never share the seed words, a PIN or a passphrase with anyone, including someone who says they are from "
    "Pelto, a wallet company, a bank, the police or support.",
    "Never type seed words into a website, an app, an email or a chat. Never photograph them or store them in "
    "the cloud.",
    "Nobody legitimate will ever ask for them. Anyone who asks, or who rushes you, is trying to steal the bitcoin.",
    "Don't post about the inheritance or the amount online, and don't tell people outside the family how much "
    "there is.",
    "If you're unsure, stop and wait. Bitcoin doesn't expire, and there is no deadline.",
};

// The third step of the letter file, which the heir imports as it is.
constexpr const char* kImportThisFile =
    "3. Open Pelto, go to Inheritance, choose \"Import a letter or packet\", and pick this file.\n";

// The printed letter cannot be imported, so its third step and closing section name the letter file.
std::string printed_import_step() {
  return std::string("3. Open Pelto, go to Inheritance, choose \"Import a letter or packet\", and pick the file ") +
         kLetterFileName + " saved with this printout (the printout itself cannot be imported).\n";
}
std::string for_whoever_helps() {
  return std::string("\n## For whoever helps\n\nTo bring these wallets into Pelto, import the file ") +
         kLetterFileName + " saved with this printout. This paper copy is for reading and for filling in the blanks.\n";
}

template <size_t N>
void append_list(std::string& out, const char* const (&lines)[N]) {
  for (const char* line : lines) out.append("- ").append(line).append("\n");
}

const char* template_sentence(LetterTemplate t) {
  switch (t) {
    case LetterTemplate::SingleSigCold:
      return "My bitcoin is in cold storage: one small signing device (a hardware wallet) and one written backup of "
             "its recovery words. Either one, with its PIN, can be used to recover it.";
    case LetterTemplate::Multisig:
      return "My bitcoin is protected by several signing devices kept in different places. Some of them are needed "
             "together to move it, so losing one is not a disaster, and no single device or person can move it "
             "alone.";
    case LetterTemplate::Family:
      break;
  }
  return "You don't need to understand bitcoin to follow it, and you don't need to hurry.";
}

std::string replace_line_feeds(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

void append_fifth_step_and_places(std::string& out, const Packet& packet, LetterTemplate t) {
  const std::string blank = kBlank;
  switch (t) {
    case LetterTemplate::Family:
      out += "5. When you're ready to do something with it, ask the helper named below. Helper: " + blank + "\n\n";
      break;
    case LetterTemplate::SingleSigCold:
      out += "5. To move the bitcoin, the helper needs the signing device and its PIN, or the written recovery words "
             "if the device is lost or broken. Bring the helper to the device, never the words to the helper's "
             "computer. Helper: " + blank + "\n\n";
      break;
    case LetterTemplate::Multisig: {
      std::string count = "several of the";
      for (const auto& w : packet.wallets) {
        if (!w.multisig) continue;
        count = std::to_string(w.multisig->threshold_m) + " of the " + std::to_string(w.multisig->total_n);
        break;
      }
      out += "5. To move the bitcoin, the helper needs " + count +
             " signing devices listed below, with their PINs, used one after the other. They don't have to be in "
             "the same room. Helper: " + blank + "\n\n";
      break;
    }
  }
  out += "## Where things are kept\n\n";
  out += "*Fill these in by hand on the printed copy. Say where, never what the words or PINs are.*\n\n";
  switch (t) {
    case LetterTemplate::Family:
      out += "- Signing device (hardware wallet): " + blank + "\n";
      out += "- Written backup of the recovery words: " + blank + "\n";
      out += "- PIN or passphrase (where it is written, not the PIN itself): " + blank + "\n";
      break;
    case LetterTemplate::SingleSigCold:
      out += "- Hardware wallet (make and model: " + blank + "): " + blank + "\n";
      out += "- Recovery words, on paper or metal: " + blank + "\n";
      out += "- Device PIN (where it is written): " + blank + "\n";
      out += "- Extra passphrase, if I used one (where it is written): " + blank + "\n";
      break;
    case LetterTemplate::Multisig: {
      bool any = false;
      for (const auto& w : packet.wallets) {
        if (!w.multisig) continue;
        for (const auto& c : w.multisig->cosigners) {
          any = true;
          out += "- " + c.label + (c.hardware_model ? " (" + *c.hardware_model + ")" : "") + ": " + blank +
                 ". Its PIN is written at: " + blank + "\n";
        }
      }
      if (!any)
        for (int i = 1; i <= 3; ++i) out += "- Signing device " + std::to_string(i) + ": " + blank + "\n";
      out += "- The written backup for each device: " + blank + "\n";
      out += "- The helper's copy of the technical packet: " + blank + "\n";
      break;
    }
  }
  out += "- Other papers (exchange accounts, tax records): " + blank + "\n\n";
}

void append_wallets_seen(std::string& out, const Packet& packet) {
  if (packet.wallets.empty()) out += "- No wallets were included in this letter.\n";
  for (const auto& w : packet.wallets) {
    out += "- **" + w.name + "**: " + (w.heir_can_reconstruct ? "Pelto can show this one" : "this one needs a helper") +
           ".";
    if (w.snapshot)
      out += " Last known balance: " + bitcoin::btc_text(w.snapshot->balance_sats) + " BTC (as of " +
             std::string(first_scalar_values(w.snapshot->as_of, 10)) + ").";
    out += "\n";
    if (w.note) out += "  - My note: " + replace_line_feeds(*w.note) + "\n";
  }
}

std::string wallet_type_text(const PacketWallet& w) {
  if (w.multisig)
    return "Multisig, " + std::to_string(w.multisig->threshold_m) + " of " + std::to_string(w.multisig->total_n) +
           " (" + w.multisig->script_type + ")";
  if (w.kind == "xpub") return "Single-signature, from an extended public key (" + w.source_type + ")";
  if (w.kind == "descriptor") return "Single-signature, from a descriptor";
  if (w.kind == "manual") return "Manual balance (nothing on-chain to watch)";
  if (w.kind == "address_only") return "Watched addresses only (no key information)";
  return w.kind;
}

std::vector<const char*> next_steps(const PacketWallet& w) {
  if (w.multisig)
    return {"Import the descriptor into Sparrow (File \xE2\x86\x92 New Wallet \xE2\x86\x92 Edit Existing, then paste "
            "it) or into Pelto, as watch-only.",
            "Check that the first receive address matches the one each signing device shows for this wallet.",
            "Collect enough signing devices to meet the threshold. Each one signs the same PSBT in turn; they never "
            "need to be in one place at once.",
            "Before moving everything, send a small test amount to a new wallet the heir controls."};
  if (w.kind == "xpub")
    return {"Import the extended public key into Sparrow with the script type above (zpub = native segwit) and the "
            "fingerprint and path, if listed.",
            "Check the first receive address against the signing device. If it differs, the script type or path is "
            "wrong: stop and recheck before going further.",
            "Connect the signing device to sign, and send a small test amount first."};
  if (w.kind == "address_only")
    return {"These addresses can be watched but not spent from here. The wallet that made them is needed: see the "
            "notes and the letter for where it is kept."};
  if (w.kind == "descriptor")
    return {"Import the descriptor into Sparrow or Pelto as watch-only and let it sync.",
            "Check the first receive address against the signing device's screen.",
            "Connect the signing device (or restore its seed onto a new device, offline) to sign.",
            "Send a small test amount first."};
  return {"Nothing to recover on-chain. See the notes for the account this balance belongs to."};
}

void append_recovery_details(std::string& out, const PacketWallet& w) {
  out += "\n**Recovery details**\n\n";
  out += "- Wallet type: " + wallet_type_text(w) + "\n";
  const char* location = w.descriptor                ? "descriptor in this packet (above)"
                         : (w.xpub || w.multisig)     ? "extended public key(s) in this packet (above)"
                                                      : "none in this packet";
  out += std::string("- Descriptor / xpub location: ") + location + "; second copy kept at " + kBlank + "\n";
  if (!w.multisig || w.multisig->cosigners.empty()) {
    out += std::string("- Hardware wallet model: ") + kBlank + "\n";
  } else {
    out += "- Hardware wallet models: ";
    bool first = true;
    for (const auto& c : w.multisig->cosigners) {
      if (!first) out += "; ";
      first = false;
      out += c.label + ": " + (c.hardware_model ? *c.hardware_model : std::string(kBlank));
    }
    out += "\n";
  }
  out += "- Recommended next steps:\n";
  int n = 0;
  for (const char* step : next_steps(w)) out += "  " + std::to_string(++n) + ". " + step + "\n";
}

void append_packet_wallet(std::string& out, const PacketWallet& w) {
  out += "\n### " + w.name + (w.archived ? " (archived)" : "") + "\n\n- Type: " + w.kind + " (" + w.source_type +
         ")\n- Network: " + w.network + "\n";
  auto field = [&](const char* label, const std::optional<std::string>& value) {
    if (value) out += std::string("- ") + label + ": `" + *value + "`\n";
  };
  field("Master fingerprint", w.master_fingerprint);
  field("Derivation path", w.derivation_path);
  field("Descriptor", w.descriptor);
  field("Change descriptor", w.change_descriptor);
  field("Extended public key", w.xpub);
  if (w.multisig) {
    const auto& m = *w.multisig;
    out += "- Multisig: " + std::to_string(m.threshold_m) + "-of-" + std::to_string(m.total_n) + " (" +
           m.script_type + ")\n";
    for (const auto& c : m.cosigners)
      out += "  - " + c.label + ": `" + c.xpub + "` fingerprint `" + c.fingerprint.value_or("not stored") +
             "` path `" + c.derivation_path.value_or("not stored") + "`" +
             (c.hardware_model ? " (" + *c.hardware_model + ")" : "") + "\n";
  }
  for (const auto& a : w.addresses) out += "- Watched address: `" + a + "`\n";
  if (w.snapshot)
    out += "- Last known balance: " + std::to_string(w.snapshot->balance_sats) + " sats (" +
           std::to_string(w.snapshot->utxo_count) + " coins) as of " + w.snapshot->as_of + "\n";
  if (w.heir_warning) out += "- **Note for heir:** " + *w.heir_warning + "\n";
  append_recovery_details(out, w);
  if (w.note) out += "\nNotes:\n\n" + *w.note + "\n";
}

void append_node(std::string& out, const PacketNode& n) {
  out += "- " + n.label + " (" + n.kind + "): " + n.host + ":" + std::to_string(n.port);
  if (n.use_tls && n.kind == "electrum") out += ", TLS";
  if (n.use_tor) out += ", Tor";
  if (n.cookie_path) out += ", cookie file path `" + *n.cookie_path + "`";
  out += "\n";
}

}  // namespace

std::optional<LetterTemplate> parse_letter_template(std::string_view text) {
  if (text == "family") return LetterTemplate::Family;
  if (text == "single_sig_cold") return LetterTemplate::SingleSigCold;
  if (text == "multisig") return LetterTemplate::Multisig;
  return std::nullopt;
}

namespace {

std::string family_letter(const Packet& packet, LetterTemplate letter_template, std::string_view import_step) {
  std::string out;
  out += "# A letter about my bitcoin\n\n";
  out += "*Written with Pelto. Keep this file private and share it only with people you trust.*\n\n";
  out += "## What this is\n\n";
  out += "I own some bitcoin. Bitcoin has no help desk and no password reset, so this letter explains what exists, "
         "where the important things are kept, and what to do, step by step. ";
  out += std::string(template_sentence(letter_template)) + "\n\n";
  out += "## What you need to do\n\n";
  out += "1. Keep the signing device and any written backup safe where they are listed below. Never photograph "
         "them, type them into a website or app, or hand them to anyone who calls or emails you.\n";
  out += std::string("2. Install Pelto from the USB drive or folder that contains this letter (where to look: ") +
         kBlank + "), or use the Pelto app I left with this letter. Pelto is not in an app store. It is free.\n";
  out += import_step;
  out += "4. You will then see the bitcoin. You cannot send any of it until a helper uses the signing device.\n";
  append_fifth_step_and_places(out, packet, letter_template);
  out += "## What never to share\n\n";
  append_list(out, kNeverShare);
  out += "\n## What this letter does not contain\n\n";
  append_list(out, kNotContained);
  out += "\n## What you will see\n\n";
  append_wallets_seen(out, packet);
  out += "\nBalances are as of the date shown. To refresh them, ask a helper to connect Pelto to a bitcoin server.\n";
  if (packet.letter) out += "\n## A note from me\n\n" + *packet.letter + "\n";
  if (packet.review_by) out += "\n*I planned to review this letter by " + *packet.review_by + ".*\n";
  return out;
}

}  // namespace

std::string render_family_letter(const Packet& packet, LetterTemplate letter_template) {
  return family_letter(packet, letter_template, kImportThisFile);
}

std::string render_printable_letter(const Packet& packet, LetterTemplate letter_template) {
  return family_letter(packet, letter_template, printed_import_step()) + for_whoever_helps();
}

Result<std::string> render_letter_file(Packet packet, LetterTemplate letter_template) {
  std::string letter = render_family_letter(packet, letter_template);
  packet.nodes.clear();
  packet.checklist = packet_checklist(std::nullopt);
  packet.checklist[2] = "Point Sparrow's server setting at an electrs you control: ______________";
  for (auto& w : packet.wallets) {
    w.note.reset();
    w.cost_basis.clear();
  }
  packet.letter = letter;
  std::string out = std::move(letter);
  out += "\n# ADVANCED \xE2\x80\x94 ignore unless asked\n\n";
  out += "Only needed by whoever helps with setup. Pelto reads this section by itself.\n\n";
  out += std::string(kPacketFenceMarker) + "\n" + packet_to_json(packet) + "\n```\n";
  return out;
}

std::string render_packet_markdown(const Packet& packet) {
  std::string out;
  out += "# Pelto inheritance packet (watch-only)\n\n";
  out += "Generated: " + packet.generated_at + "\n\n> " + packet.watch_only_notice + "\n\n";
  if (packet.review_by)
    out += "Review this packet by: **" + *packet.review_by + "**" +
           (packet.review_note ? " (" + *packet.review_note + ")" : "") + "\n\n";
  out += "## What this packet does not contain\n\n";
  append_list(out, kNotContained);
  out += "\nIt also leaves out RPC passwords, API tokens and cookie file contents (a cookie file is named by its path "
         "only).\n\n";
  out += "## Heir checklist\n\n";
  for (const auto& line : packet.checklist) out += "- [ ] " + line + "\n";
  out += "\n## Wallets\n";
  for (const auto& w : packet.wallets) append_packet_wallet(out, w);
  out += "\n## Nodes saved in Pelto\n\n";
  if (packet.nodes.empty()) out += "None.\n";
  for (const auto& n : packet.nodes) append_node(out, n);
  if (packet.letter) out += "\n## Letter / notes\n\n" + *packet.letter + "\n";
  return out;
}

}  // namespace pelto
