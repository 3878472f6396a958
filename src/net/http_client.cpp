#include "net/http_client.h"

#include <vector>

#include "net/http_date.h"
#include "net/request_log.h"
#include "net/response_parser.h"
#include "net/socket.h"
#include "net/url.h"

namespace vx::net {
namespace {

// Read buffer: bodies stream through it piece by piece, whatever their size.
// 1 MiB keeps the number of socket calls low (each one is a server round
// trip under Wine) while the memory stays small and fixed.
constexpr std::size_t kBufferSize = 1024 * 1024;

std::string BuildRequest(const char* method, const ParsedUrl& url) {
  std::string request;
  request.reserve(160 + url.Target.size());
  request += method;
  request += ' ';
  request += url.Target;
  request += " HTTP/1.1\r\nHost: ";
  request += url.HostHeader();
  request += "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
  return request;
}

std::string StatusLine(const ReplyHead& head) {
  std::string line = "HTTP/1." + std::to_string(head.VersionMinor) + " " + std::to_string(head.Status);
  if (!head.Reason.empty()) line += " " + head.Reason;
  return line;
}

// Redirections are never followed, and only 2xx counts as success.
HttpResult CheckStatus(const ReplyHead& head) {
  HttpResult r;
  const std::string location = head.Find("location");
  if (head.Status >= 300 && head.Status < 400 && head.Status != 304) {
    r.Error = HttpError::Redirect;
    r.Text =
        StatusLine(head) + " (redirection not followed" + (location.empty() ? "" : ": " + location) + ")";
  } else if (!location.empty()) {
    r.Error = HttpError::Redirect;
    r.Text = StatusLine(head) + " (redirection not followed: " + location + ")";
  } else if (head.Status < 200 || head.Status > 299) {
    r.Error = HttpError::Status;
    r.Text = StatusLine(head);
  }
  return r;
}

}  // namespace

struct HttpClient::Impl {
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::milliseconds readTimeout{30000};
  ProgressListener* listener = nullptr;
  std::unique_ptr<Connection> connection;
  std::string connectedHost;
  int connectedPort = 0;
  std::vector<char> buffer = std::vector<char>(kBufferSize);
  RequestTrace trace;  // for the run log

  HttpResult Request(const char* method, const std::string& url, BodySink* sink);

  // One request on the current connection. `retry` is set when the request
  // failed before any reply byte, so a fresh connection may try again.
  HttpResult Exchange(const std::string& request, bool isHead, BodySink* sink, bool& retry);
};

HttpResult HttpClient::Impl::Request(const char* method, const std::string& url, BodySink* sink) {
  const ParsedUrl parsed = ParseUrl(url);
  if (!parsed.Ok) return {HttpError::Unsupported, parsed.Error};
  const std::string request = BuildRequest(method, parsed);
  const bool isHead = sink == nullptr;

  for (int attempt = 0;; ++attempt) {
    const bool reused = connection && connectedHost == parsed.Host && connectedPort == parsed.Port;
    trace.Attempt(reused);
    if (!reused) {
      connection.reset();
      SocketStatus status;
      connection = Connect(parsed.Host, parsed.Port, connectTimeout, status);
      if (!connection) return {status.Error, status.Text};
      connectedHost = parsed.Host;
      connectedPort = parsed.Port;
    }
    trace.Connected();
    bool retry = false;
    HttpResult result = Exchange(request, isHead, sink, retry);
    // A kept connection the server has meanwhile closed fails at once; that
    // says nothing about the server, so one fresh connection tries again.
    if (retry && reused && attempt == 0) continue;
    return result;
  }
}

HttpResult HttpClient::Impl::Exchange(const std::string& request, bool isHead, BodySink* sink, bool& retry) {
  HttpResult result;
  const auto drop = [this] { connection.reset(); };

  if (SocketStatus sent = connection->Send(request.data(), request.size(), readTimeout); !sent.Ok()) {
    drop();
    retry = sent.Error != HttpError::Timeout;
    return {sent.Error, sent.Text};
  }

  ResponseParser parser(isHead);
  std::int64_t bodySoFar = 0;
  parser.SetCallbacks(
      [&](const ReplyHead& head) {
        LogReplyHead(head);
        result = CheckStatus(head);
        result.Status = head.Status;
        result.ContentLength = parser.DeclaredLength() > 0 ? parser.DeclaredLength() : 0;
        result.LastModified = ParseHttpDate(head.Find("last-modified"));
        if (!result.Ok()) return false;
        if (!isHead && listener) listener->WorkBegin(result.ContentLength);
        return true;
      },
      [&](const char* data, std::size_t size) {
        if (!sink->Write(data, size)) return false;
        bodySoFar += static_cast<std::int64_t>(size);
        if (listener) listener->Work(bodySoFar);
        return true;
      });

  bool anyByte = false;
  for (;;) {
    std::size_t received = 0;
    const SocketStatus status = connection->Receive(buffer.data(), buffer.size(), received, readTimeout);
    if (!status.Ok()) {
      drop();
      retry = !anyByte && status.Error != HttpError::Timeout;
      result.Error = status.Error;
      result.Text = status.Text;
      return result;
    }
    ResponseParser::Result state;
    std::size_t consumed = 0;
    if (received == 0) {
      drop();
      if (!anyByte) {
        retry = true;
        return {HttpError::Reset, "Connection closed by the server before any reply"};
      }
      state = parser.FinishAtClose();
    } else {
      anyByte = true;
      state = parser.Feed(buffer.data(), received, &consumed);
    }
    if (state == ResponseParser::Result::NeedMore) continue;
    if (state == ResponseParser::Result::Done) {
      // Bytes past the reply would be an answer nobody asked for.
      if (connection && (!parser.KeepAlive() || consumed != received)) drop();
      return result;
    }
    drop();
    if (parser.HeadStopped()) return result;  // the status policy already set the failure
    if (parser.SinkRefused()) {
      result.Error = HttpError::Sink;
      result.Text = "The received data could not be stored";
    } else {
      result.Error = HttpError::Protocol;
      result.Text = parser.ErrorText();
    }
    return result;
  }
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

void HttpClient::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read) {
  impl_->connectTimeout = connect;
  impl_->readTimeout = read;
}

void HttpClient::SetProgressListener(ProgressListener* listener) { impl_->listener = listener; }

HttpResult HttpClient::Head(const std::string& url) {
  RequestLog log("HEAD", url, impl_->trace, {impl_->connectTimeout, impl_->readTimeout});
  return log.Finish(impl_->Request("HEAD", url, nullptr));
}

HttpResult HttpClient::Get(const std::string& url, BodySink& sink) {
  RequestLog log("GET", url, impl_->trace, {impl_->connectTimeout, impl_->readTimeout});
  return log.Finish(impl_->Request("GET", url, &log.Counting(sink)));
}

}  // namespace vx::net
