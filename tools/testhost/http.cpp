#include "http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

namespace pelto::testhost {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string percent_decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Value of `name` in a list of name=value pairs separated by `sep`.
std::string pair_value(const std::string& list, const std::string& name, char sep) {
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(sep, pos);
    if (end == std::string::npos) end = list.size();
    std::string item = trim(list.substr(pos, end - pos));
    size_t eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == name) return percent_decode(item.substr(eq + 1));
    pos = end + 1;
  }
  return "";
}

void write_response(int fd, const Response& r) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + status_text(r.status) + "\r\n";
  head += "Content-Type: " + r.content_type + "\r\n";
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += "Cache-Control: no-store\r\nConnection: close\r\n";
  for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
  head += "\r\n";
  if (send_all(fd, head.data(), head.size())) send_all(fd, r.body.data(), r.body.size());
}

// Reads one request; answers false (after answering the peer where it makes sense) when it is malformed,
// not admitted, or the peer went quiet.
bool read_request(int fd, const Handlers& handlers, Request& req) {
  std::string buf;
  char chunk[8192];
  size_t head_end;
  while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
    if (buf.size() > kMaxHead) {
      write_response(fd, text_response(431, "request head too large"));
      return false;
    }
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  if (head_end > kMaxHead) {
    write_response(fd, text_response(431, "request head too large"));
    return false;
  }
  std::string head = buf.substr(0, head_end);
  std::string rest = buf.substr(head_end + 4);

  size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  size_t s1 = line.find(' ');
  size_t s2 = line.rfind(' ');
  if (s1 == std::string::npos || s2 == s1) {
    write_response(fd, text_response(400, "bad request line"));
    return false;
  }
  req.method = line.substr(0, s1);
  req.target = line.substr(s1 + 1, s2 - s1 - 1);
  size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  req.query = q == std::string::npos ? "" : req.target.substr(q + 1);

  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string h = head.substr(pos, end - pos);
    size_t colon = h.find(':');
    if (colon != std::string::npos) req.headers[lower(trim(h.substr(0, colon)))] = trim(h.substr(colon + 1));
    pos = end + 2;
  }
  if (handlers.admit && !handlers.admit(req)) {
    write_response(fd, text_response(403, "forbidden"));
    return false;
  }
  if (!req.header("transfer-encoding").empty()) {
    write_response(fd, text_response(411, "send a Content-Length"));
    return false;
  }
  size_t length = 0;
  if (std::string cl = req.header("content-length"); !cl.empty()) {
    if (cl.size() > 10 || cl.find_first_not_of("0123456789") != std::string::npos ||
        (length = std::stoull(cl)) > kMaxBody) {
      write_response(fd, text_response(413, "bad or too large Content-Length"));
      return false;
    }
  }
  req.body = rest.substr(0, std::min(rest.size(), length));
  while (req.body.size() < length) {
    ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, length - req.body.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    req.body.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Closes after a refusal without resetting the connection: the peer may still be sending the request we
// refused, and closing with unread data would discard our answer before the peer reads it.
void close_after_refusal(int fd) {
  ::shutdown(fd, SHUT_WR);
  timeval timeout{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char sink[8192];
  size_t drained = 0;
  while (drained < kMaxBody) {
    ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
  ::close(fd);
}

void handle_connection(int fd, const Handlers& handlers, std::chrono::seconds idle) {
  timeval timeout{static_cast<time_t>(idle.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  Request req;
  if (read_request(fd, handlers, req)) {
    auto stream = std::make_shared<Stream>(fd);
    if (handlers.stream && handlers.stream(req, stream)) return;  // the stream owns the socket now
    write_response(fd, handlers.respond(req));
    // `stream` closes the socket.
    return;
  }
  close_after_refusal(fd);
}

}  // namespace

Response text_response(int status, std::string text) {
  Response r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

std::string Request::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? "" : it->second;
}

std::string Request::query_param(const std::string& name) const { return pair_value(query, name, '&'); }

std::string Request::cookie(const std::string& name) const { return pair_value(header("cookie"), name, ';'); }

Stream::~Stream() {
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
}

bool Stream::send(const std::string& data) { return send_all(fd_, data.data(), data.size()); }

int listen_loopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

void serve(int listen_fd, Handlers handlers, std::chrono::seconds idle) {
  auto shared = std::make_shared<Handlers>(std::move(handlers));
  for (;;) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return;
    }
    std::thread([fd, shared, idle] { handle_connection(fd, *shared, idle); }).detach();
  }
}

const char* status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

}  // namespace pelto::testhost
