/*
 * Turns each packet record into a JSON object with keys in a fixed order. write_packet nests the
 * wallet, node and checklist lists through list_of, and each wallet nests its multisig, cosigners,
 * snapshot and lots. Optional texts go through json_or_null, and absent nested records become
 * null. The two text forms differ only in indentation.
 */
#include "features/inheritance/packet.h"

#include <cmath>

namespace pelto {
namespace {

// Maps every item through `write` in order; an empty vector gives [] rather than null.
template <class T, class F>
Json list_of(const std::vector<T>& items, F write) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(write(item));
  return list;
}

}  // namespace

Json write_packet_cosigner(const PacketCosigner& c) {
  Json j = Json::object();
  j["label"] = c.label;
  j["xpub"] = c.xpub;
  j["fingerprint"] = json_or_null(c.fingerprint);
  j["derivation_path"] = json_or_null(c.derivation_path);
  j["hardware_model"] = json_or_null(c.hardware_model);
  return j;
}

Json write_packet_multisig(const PacketMultisig& m) {
  Json j = Json::object();
  j["threshold_m"] = m.threshold_m;
  // Written as stored, even when it differs from the number of cosigners.
  j["total_n"] = m.total_n;
  j["script_type"] = m.script_type;
  j["cosigners"] = list_of(m.cosigners, write_packet_cosigner);
  return j;
}

Json write_packet_snapshot(const PacketSnapshot& s) {
  Json j = Json::object();
  j["balance_sats"] = s.balance_sats;
  j["utxo_count"] = s.utxo_count;
  j["as_of"] = s.as_of;
  return j;
}

Json write_packet_lot(const PacketLot& lot) {
  Json j = Json::object();
  j["txid"] = lot.txid;
  j["vout"] = lot.vout;
  j["amount_sats"] = lot.amount_sats;
  j["acquired_at"] = lot.acquired_at;
  // JSON has no NaN or infinity, so a non-finite cost is written as null instead of an invalid
  // number.
  j["cost_fiat"] = std::isfinite(lot.cost_fiat) ? Json(lot.cost_fiat) : Json(nullptr);
  j["note"] = json_or_null(lot.note);
  return j;
}

Json write_packet_wallet(const PacketWallet& w) {
  Json j = Json::object();
  j["id"] = w.id;
  j["name"] = w.name;
  j["kind"] = w.kind;
  j["source_type"] = w.source_type;
  j["network"] = w.network;
  j["custody_type"] = w.custody_type;
  j["archived"] = w.archived;
  j["master_fingerprint"] = json_or_null(w.master_fingerprint);
  j["derivation_path"] = json_or_null(w.derivation_path);
  j["descriptor"] = json_or_null(w.descriptor);
  j["change_descriptor"] = json_or_null(w.change_descriptor);
  j["xpub"] = json_or_null(w.xpub);
  // A wallet without multisig details gets an explicit null key rather than no key.
  j["multisig"] = w.multisig ? write_packet_multisig(*w.multisig) : Json(nullptr);
  j["addresses"] = list_of(w.addresses, [](const std::string& a) { return Json(a); });
  j["heir_can_reconstruct"] = w.heir_can_reconstruct;
  j["heir_warning"] = json_or_null(w.heir_warning);
  j["snapshot"] = w.snapshot ? write_packet_snapshot(*w.snapshot) : Json(nullptr);
  // An empty list here, not null, when no basis was loaded.
  j["cost_basis"] = list_of(w.cost_basis, write_packet_lot);
  j["note"] = json_or_null(w.note);
  return j;
}

Json write_packet_node(const PacketNode& n) {
  Json j = Json::object();
  j["label"] = n.label;
  j["kind"] = n.kind;
  j["host"] = n.host;
  j["port"] = n.port;
  j["use_tls"] = n.use_tls;
  j["use_tor"] = n.use_tor;
  j["cookie_path"] = json_or_null(n.cookie_path);
  j["is_default"] = n.is_default;
  return j;
}

Json write_packet(const Packet& p) {
  Json j = Json::object();
  // Taken from the record, which defaults to kPacketFormatVersion unless the builder sets it.
  j["format_version"] = p.format_version;
  j["generated_at"] = p.generated_at;
  j["watch_only_notice"] = p.watch_only_notice;
  j["wallets"] = list_of(p.wallets, write_packet_wallet);
  j["nodes"] = list_of(p.nodes, write_packet_node);
  j["checklist"] = list_of(p.checklist, [](const std::string& line) { return Json(line); });
  j["letter"] = json_or_null(p.letter);
  j["review_by"] = json_or_null(p.review_by);
  j["review_note"] = json_or_null(p.review_note);
  return j;
}

// The JSON library writes numbers with its own formatter (shortest round trip, "." whatever the locale),
// so the text does not change with the locale the desktop window sets.
std::string packet_to_json(const Packet& packet) {
  // The dump arguments are indent 2, space, ensure_ascii false so non-ASCII stays UTF-8, and the
  // replace handler. That handler writes invalid UTF-8 as U+FFFD instead of throwing.
  return write_packet(packet).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string packet_to_compact_json(const Packet& packet) {
  // An indent of -1 puts no white space between tokens; the other arguments match the pretty form.
  return write_packet(packet).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pelto
