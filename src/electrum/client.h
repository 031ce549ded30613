// The Electrum protocol client: newline-delimited JSON-RPC over TCP or TLS. Requests of one batch are
// written together (pipelined, up to kMaxInFlight at a time) and their answers matched by id, in
// whatever order they come; notifications are skipped. Connecting waits at most the client's timeout,
// and the server may not fall silent for longer: an answer is due within the timeout of its request
// going out or of the answer before it arriving, whichever is later, and never later than
// kAnswerWithinTimeouts timeouts after its request went out. So answers queued behind our own earlier
// ones on a slow link are waited for, while notifications, answers to nothing asked and partial lines
// never extend the deadline. When a batch fails on an established connection and the client has a
// retry, its requests still without an answer are asked once more on a new connection, and the answers
// already read are kept: a link that stalled one connection is not made to carry them again. An error
// object answered by the server is an answer, never retried. Every line is read with a nesting cap, the
// answer lines one batch holds (on every connection together) are bounded in bytes, and the lists they
// hold in entries when the caller asks (ListCap). Segments are held to an Ethernet frame's size either
// way. A request that names a wallet's scripts or transactions goes only to a server that has shown,
// on that very connection, that it follows the caller's chain (ChainCheck).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace pelto::rpc {

// The Electrum server chosen for a job: host exactly as configured, port and TLS flag.
struct ElectrumServer {
  std::string host;
  uint16_t port = 0;
  bool use_tls = false;
};

struct ElectrumRequest {
  std::string method;
  Json params = Json::array();
};

// One answer of a batch: the result, or the message of the error object the server answered.
using ElectrumAnswer = Result<Json>;

// What a client has exchanged so far (benchmarks and tests).
struct ElectrumStats {
  uint64_t round_trips = 0;  // batches sent and waited for, repeats included
  uint64_t requests = 0;
  uint64_t bytes_sent = 0;
  uint64_t bytes_received = 0;
  uint64_t connections = 0;
};

// Requests of one batch in flight at once: a larger batch goes out as answers come in.
inline constexpr size_t kMaxInFlight = 1000;

// However soon after the one before it an answer comes, it is due within this many timeouts of its
// request going out: a server that keeps answering just within the timeout holds a batch no longer than
// that for each window of requests in flight. A link that carries a full window's answers in that time
// is waited for: with a 10-s timeout, about 70 kbit/s for a window of a wallet's transactions.
inline constexpr int kAnswerWithinTimeouts = 6;

// The longest response line accepted; a longer one fails the request.
inline constexpr size_t kMaxResponseLine = size_t{64} << 20;

// The most bytes of answer lines one batch holds at once: whatever the requests in flight together, a
// server cannot make the client keep more. Passing it fails the batch, without a retry.
inline constexpr size_t kMaxBatchAnswerBytes = size_t{256} << 20;

// Bounds on the lists that the answers of one batch hold (a script's history, say): the entries of one
// answer's result list, and of every answer's result list together. They are kept while each line is
// read: its values are counted as it is parsed, so that an answer far past them is never built whole,
// and its entries are counted before the next line is read. Passing either fails the batch with
// `refusal`, without a retry.
struct ListCap {
  size_t per_answer = SIZE_MAX;
  size_t per_batch = SIZE_MAX;
  std::string refusal;
};

// Whether a request of `method` names a wallet's scripts or transactions (a script hash, an address or
// a txid): "blockchain.scripthash.*", "blockchain.address.*", "blockchain.transaction.*".
bool names_wallet_data(std::string_view method);

// What the server of each connection must show before a request that names a wallet's scripts or
// transactions goes out on it: its answer to `request`, asked once per connection, which `accept` passes
// or refuses with the text the batch then fails with. `accept` sets `other_chain` when the answer shows
// another chain than the one expected (rather than no chain at all).
struct ChainCheck {
  ElectrumRequest request;
  std::function<Status(const ElectrumAnswer& answer, bool& other_chain)> accept;
};

class ElectrumSocket;
struct BatchProgress;
struct PendingRequest;

class ElectrumClient {
 public:
  // Connects (and completes the TLS handshake) once, without retry. `retries` is 0 or 1: how often a
  // failed request is repeated on a new connection. `answer_bytes` bounds each batch's answers (tests
  // lower it).
  static Result<std::unique_ptr<ElectrumClient>> connect(const ElectrumServer& server,
                                                         std::chrono::milliseconds timeout, int retries,
                                                         size_t answer_bytes = kMaxBatchAnswerBytes);
  ~ElectrumClient();
  ElectrumClient(const ElectrumClient&) = delete;
  ElectrumClient& operator=(const ElectrumClient&) = delete;

  // Sends every request at once and answers one ElectrumAnswer per request, in request order, or the
  // transport's failure (after the retry, if any, of the requests not answered yet). `while_waiting`,
  // when given, runs once after the requests are out and before the answers are awaited, so local work
  // overlaps the round trip. The answers' lists are held to `lists`.
  Result<std::vector<ElectrumAnswer>> batch(const std::vector<ElectrumRequest>& requests,
                                            const std::function<void()>& while_waiting = {},
                                            const ListCap& lists = {});
  // One request; a server error object becomes the failure.
  Result<Json> call(const std::string& method, Json params = Json::array());

  // Holds every later batch to `check`: on a connection whose server has not passed it yet, a batch
  // that names a wallet's scripts or transactions first asks the check's request together with its
  // requests that name none, and sends the rest only once the answer passed; a refusal fails the batch
  // without a retry. Without a check, such a batch is refused unsent.
  void set_chain_check(ChainCheck check);
  // Puts the chain check to the server of the current connection now, unless it passed there already
  // (then without a round trip). Fails as a batch does.
  Status check_chain();
  // The last batch (or check_chain) failed because the server follows another chain than the check's.
  bool other_chain() const { return other_chain_; }

  const ElectrumStats& stats() const { return stats_; }

 private:
  ElectrumClient(ElectrumServer server, std::chrono::milliseconds timeout, int retries, size_t answer_bytes);
  Status open();
  // A batch, and whether it names a wallet's scripts or transactions (check_chain runs one of none that
  // does).
  Result<std::vector<ElectrumAnswer>> run(const std::vector<ElectrumRequest>& requests, bool wallet_data,
                                          const std::function<void()>& while_waiting, const ListCap& lists);
  // The exchange that has the current connection's server pass the chain check: the check's request
  // travels with the batch's requests that name nothing of a wallet and have no answer yet.
  Status pass_chain_check(const std::vector<ElectrumRequest>& requests, BatchProgress& progress, bool& fatal,
                          const std::function<void()>*& while_waiting, const ListCap& lists);
  // One exchange on the current connection: asks for `asked` and records each answer where it says.
  // `fatal` is set for failures a retry cannot mend; `while_waiting` is cleared once it has run.
  Status exchange(const std::vector<PendingRequest>& asked, BatchProgress& progress, bool& fatal,
                  const std::function<void()>*& while_waiting, const ListCap& lists);

  ElectrumServer server_;
  std::chrono::milliseconds timeout_;
  int retries_;
  size_t answer_bytes_;
  std::unique_ptr<ElectrumSocket> conn_;
  std::string hello_;  // the version greeting, written before the first request of a connection
  uint64_t next_id_ = 1;
  ElectrumStats stats_;
  std::optional<ChainCheck> chain_check_;
  bool chain_checked_ = false;  // the server of the current connection passed the chain check
  bool other_chain_ = false;
};

}  // namespace pelto::rpc
