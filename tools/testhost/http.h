// A small HTTP/1.1 server on a loopback socket: one thread per connection, one request per connection
// (answers close the connection), and open-ended streams for Server-Sent Events. A connection that sends
// nothing for the idle time is closed, and a request is admitted on its head before its body is read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pelto::testhost {

struct Request {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // without the query
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& name) const;
  // The value of `name` in the query string or the Cookie header (the first found), else "".
  std::string query_param(const std::string& name) const;
  std::string cookie(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string content_type = "application/json";
  std::map<std::string, std::string> headers;
  std::string body;
};

// A connection kept open after its head was sent (Server-Sent Events). send() fails once the peer left.
class Stream {
 public:
  explicit Stream(int fd) : fd_(fd) {}
  ~Stream();
  bool send(const std::string& data);

 private:
  int fd_;
};

struct Handlers {
  // Decides on the request line and headers alone (the body is empty): a refused request is answered 403
  // at once, without waiting for its body; what the peer still sends is discarded.
  std::function<bool(const Request&)> admit;
  // Answers a request; the connection closes after the answer.
  std::function<Response(const Request&)> respond;
  // Claims a request as a stream (answers true after taking over `stream`), or answers false.
  std::function<bool(const Request&, std::shared_ptr<Stream>)> stream;
};

// Binds 127.0.0.1 on a free port; answers the port, or -1 with errno set.
int listen_loopback(int& port);

// Accepts connections on `listen_fd` forever. A connection whose peer sends nothing for `idle` while a
// request is being read is closed.
void serve(int listen_fd, Handlers handlers, std::chrono::seconds idle);

const char* status_text(int status);
Response text_response(int status, std::string text);

}  // namespace pelto::testhost
