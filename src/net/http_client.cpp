#include "net/http_client.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "net/client_state.h"
#include "net/content_range.h"
#include "net/http_date.h"
#include "net/request_log.h"
#include "net/response_parser.h"
#include "net/retry_after.h"
#include "net/socket.h"
#include "net/url.h"
#include "sys/local_time.h"
#include "sys/text_rules.h"

namespace vx::net {
namespace {

// The body of an error reply is read and thrown away up to this size so the
// connection can carry the next request; a longer one costs a reconnect.
constexpr std::int64_t kDiscardLimit = 64 * 1024;

std::string StatusLine(const ReplyHead& head) {
  std::string line = "HTTP/1." + std::to_string(head.VersionMinor) + " " + std::to_string(head.Status);
  if (!head.Reason.empty()) line += " " + head.Reason;
  return line;
}

// Redirections are never followed, and only 2xx counts as success.
HttpResult CheckStatus(const ReplyHead& head) {
  HttpResult r;
  const std::string location = head.Find("location");
  if (head.Status == 407) {
    // Only a proxy asks this.
    r.Error = HttpError::Proxy;
    r.Text = StatusLine(head) + " (the proxy requires authentication, and this program could not sign in)";
  } else if (head.Status >= 300 && head.Status < 400 && head.Status != 304) {
    r.Error = HttpError::Redirect;
    r.Text =
        StatusLine(head) + " (redirection not followed" + (location.empty() ? "" : ": " + location) + ")";
  } else if (!location.empty()) {
    r.Error = HttpError::Redirect;
    r.Text = StatusLine(head) + " (redirection not followed: " + location + ")";
  } else if (head.Status == 304) {
    // Only a conditional request may be answered "unchanged"; the caller of
    // one takes this reply as its success.
    r.Error = HttpError::Status;
    r.Text = StatusLine(head) + " (to a request that named no version it holds)";
  } else if (head.Status < 200 || head.Status > 299) {
    r.Error = HttpError::Status;
    r.Text = StatusLine(head);
  }
  return r;
}

// All Transfer-Encoding values in order, as one list.
std::string TransferCodings(const ReplyHead& head) {
  std::string codings;
  for (const auto& [name, value] : head.Headers) {
    if (name != "transfer-encoding") continue;
    if (!codings.empty()) codings += ", ";
    codings += value;
  }
  return codings;
}

// The framing rules a file's reply must meet beyond the status policy. The
// client never asks for a transfer coding, so any besides a lone "chunked"
// would hand over bytes that are not the file.
HttpResult CheckFileReply(const ReplyHead& head, const ResponseParser& parser,
                          std::optional<std::int64_t> expected, bool rangeAsked = false) {
  if (head.Status != 200 && !(rangeAsked && head.Status == 206))
    return Failure(HttpError::Status, StatusLine(head) + " (a file comes only with 200)");
  const std::string codings = TransferCodings(head);
  if (!codings.empty()) {
    if (LowerCase(TrimBytes(codings, " \t")) != "chunked")
      return Failure(HttpError::Protocol, "Unsupported transfer coding: " + codings.substr(0, 80));
    if (head.Has("content-length"))
      return Failure(HttpError::Protocol, "Reply has both Transfer-Encoding and Content-Length");
    return {};
  }
  if (parser.Framing() == BodyFraming::Length) {
    if (expected && parser.DeclaredLength() != *expected)
      return Failure(HttpError::Protocol, "Reply announces " + std::to_string(parser.DeclaredLength()) +
                                              " bytes; the check reported " + std::to_string(*expected));
    return {};
  }
  if (!expected)
    return Failure(HttpError::Protocol,
                   "Reply body has no length, and the check reported no size to compare");
  return {};
}

// A receiver with a cap takes no reply that announces more: refused before
// a byte of its body is read, however slowly it would come.
HttpResult CheckAgainstCap(const ResponseParser& parser, const BodySink& sink) {
  const std::optional<std::int64_t> most = sink.MostBytes();
  if (!most || parser.Framing() != BodyFraming::Length || parser.DeclaredLength() <= *most) return {};
  return Failure(HttpError::Protocol, "Reply announces " + std::to_string(parser.DeclaredLength()) +
                                          " bytes; at most " + std::to_string(*most) + " are taken");
}

// The only range a continued body may come as: the rest from `from`, of a
// body of `total` bytes, as one part.
HttpResult CheckContentRange(const ReplyHead& head, std::int64_t from, std::int64_t total) {
  const std::string range = head.Find("content-range");
  if (IsRestRange(range, from, total)) return {};
  return Failure(HttpError::Protocol, StatusLine(head) + " with Content-Range \"" + range.substr(0, 80) +
                                          "\"; asked for " + RestRange(from, total));
}

}  // namespace

// A proxy is sent the whole URL as the target (absolute form).
// A conditional request names the version it holds.
// A ranged one names the bytes it lacks and the version it holds them of.
std::string BuildRequest(const char* method, const ParsedUrl& url, bool absoluteForm, const Validators* known,
                         const RangeAsk* range) {
  std::string request;
  request.reserve(160 + url.Target.size());
  request += method;
  request += ' ';
  request += absoluteForm ? url.AbsoluteTarget() : url.Target;
  request += " HTTP/1.1\r\nHost: ";
  request += url.HostHeader();
  request += "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  if (known && !known->ETag.empty()) request += "If-None-Match: " + known->ETag + "\r\n";
  if (known && !known->LastModified.empty()) request += "If-Modified-Since: " + known->LastModified + "\r\n";
  if (range && range->From > 0) {
    request += "Range: bytes=" + std::to_string(range->From) + "-\r\nIf-Range: " + range->IfRange + "\r\n";
  }
  request += "\r\n";
  return request;
}

HttpResult Failure(HttpError error, std::string text) {
  HttpResult r;
  r.Error = error;
  r.Text = std::move(text);
  return r;
}

std::string SecondsText(Clock::duration d) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

HttpResult ClientState::OpenConnection(const ParsedUrl& url, const Route& route, const Ask& ask) {
  const auto deadline = FirstByteDeadline(limits, ask.start);
  const auto wait = NextWait(limits, Clock::now(), deadline);
  if (wait.count() == 0) return DeadlinePassed(ask, 0, true);
  SocketStatus status;
  connection = connector.Open(url, route, std::min(wait, limits.Connect), limits.Silence, status, deadline);
  if (!connection) return {status.Error, status.Text};
  connectedRoute = route.Key;
  return {};
}

HttpResult ClientState::Request(const char* method, const std::string& url, const Ask& ask) {
  const auto read = ParseUrl(url);
  if (!read.Ok()) return {HttpError::Unsupported, read.Detail()};
  const ParsedUrl& parsed = read.Value();
  const Route route = connector.RouteFor(parsed);
  std::string request = BuildRequest(method, parsed, route.AbsoluteForm, ask.known, ask.range);
  TakeNextHeader(request);
  lastHead = {};
  connector.WatchCancel(limits.Cancel);
  if (CancelSet(limits)) return {HttpError::Cancelled, CancelledStatus("before sending").Text};

  for (int attempt = 0;; ++attempt) {
    const bool reused = connection && connectedRoute == route.Key;
    trace.Attempt(reused);
    if (!reused) {
      Drop();
      if (HttpResult opened = OpenConnection(parsed, route, ask); !opened.Ok()) return opened;
    } else {
      connection->WatchCancel(limits.Cancel);
    }
    trace.Connected();
    ReplyOutcome outcome = Exchange(request, ask);
    // A kept connection the server has meanwhile closed fails at once; that
    // says nothing about the server, so one fresh connection tries again.
    if (outcome.Retryable && reused && attempt == 0) continue;
    if (outcome.Result.Status == 407 && route.AbsoluteForm)
      outcome = SignInToProxy(request, ask, parsed, route, std::move(outcome));
    return std::move(outcome.Result);
  }
}

SocketStatus ClientState::Send(const std::string& request, Clock::time_point start) {
  const auto deadline = FirstByteDeadline(limits, start);
  const auto wait = NextWait(limits, Clock::now(), deadline);
  if (wait.count() == 0) return {HttpError::Timeout, "Request deadline passed before sending"};
  connection->SetDeadline(deadline);
  return connection->Send(request.data(), request.size(), wait);
}

ReplyOutcome ClientState::Exchange(const std::string& request, const Ask& ask) {
  if (NextWait(limits, Clock::now(), FirstByteDeadline(limits, ask.start)).count() == 0) {
    Drop();
    return {DeadlinePassed(ask, 0, true)};
  }
  if (SocketStatus sent = Send(request, ask.start); !sent.Ok()) {
    Drop();
    return {{sent.Error, sent.Text}, sent.Error != HttpError::Timeout && sent.Error != HttpError::Cancelled};
  }
  return ReadReply(ask, false);
}

// One reply, read in steps. The head decides what becomes of the body:
// a file's body streams to the sink, an error reply's small body is read
// away so the connection can carry the next request, anything else stops
// the reply. Once the parser is done, the connection is kept, kept with the
// start of the next reply, or dropped.
class ClientState::ReplyReader {
 public:
  ReplyReader(ClientState& client, const Ask& ask, bool moreAsked)
      : client_(client),
        ask_(ask),
        moreAsked_(moreAsked),
        parser_(ask.sink == nullptr),
        expected_(ask.expected) {
    parser_.SetCallbacks([this](const ReplyHead& head) { return TakeHead(head); },
                         [this](const char* data, std::size_t size) { return TakeBody(data, size); });
  }
  // The parser's callbacks point at this reader.
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  ReplyOutcome Read() {
    client_.replyComplete = client_.closeAnnounced = false;
    for (;;) {
      const auto wait = NextWait(client_.limits, Clock::now(), Deadline());
      if (wait.count() == 0) return Cut(client_.DeadlinePassed(ask_, bodySoFar_, !anyByte_));
      // A body in full flow never waits, so the flag is looked at here too.
      if (CancelSet(client_.limits)) return Cut({HttpError::Cancelled, CancelledStatus("recv").Text});
      Received piece;
      if (const SocketStatus status = Receive(wait, piece); !status.Ok()) return ReceiveFailed(status, wait);
      std::size_t consumed = 0;
      ResponseParser::Result state;
      if (piece.Size == 0) {
        client_.Drop();
        if (!anyByte_) return {{HttpError::Reset, "Connection closed by the server before any reply"}, true};
        state = parser_.FinishAtClose();
        closed_ = true;
      } else {
        anyByte_ = true;
        state = parser_.Feed(piece.Data, piece.Size, &consumed);
      }
      if (state == ResponseParser::Result::NeedMore) continue;
      if (state == ResponseParser::Result::Done) return Complete(piece, consumed);
      return Stopped();
    }
  }

 private:
  struct Received {
    const char* Data = nullptr;
    std::size_t Size = 0;
  };

  Clock::time_point Deadline() const {
    return anyByte_ ? RequestDeadline(client_.limits, ask_.start, bodySoFar_)
                    : FirstByteDeadline(client_.limits, ask_.start);
  }

  // The bytes held back from the last reply first, then the socket's.
  SocketStatus Receive(std::chrono::milliseconds wait, Received& piece) {
    if (client_.heldSize > 0) {
      piece = {client_.buffer.data() + client_.heldAt, client_.heldSize};
      client_.heldAt = client_.heldSize = 0;
      return {};
    }
    piece.Data = client_.buffer.data();
    // The connection's own clock moves with the body's credit, so a TLS
    // record that arrives in pieces is bounded like the body.
    client_.connection->SetDeadline(Deadline());
    return client_.connection->Receive(client_.buffer.data(), client_.buffer.size(), piece.Size, wait);
  }

  ReplyOutcome ReceiveFailed(const SocketStatus& status, std::chrono::milliseconds wait) {
    // A wait cut short by the deadline ran out because of the deadline; so
    // did one the connection's own clock (set to the same deadline) ended.
    if (status.Error == HttpError::Timeout && (wait < client_.limits.Silence || status.ByDeadline))
      return Cut(client_.DeadlinePassed(ask_, bodySoFar_, !anyByte_));
    ReplyOutcome outcome = Cut({status.Error, status.Text});
    outcome.Retryable =
        !anyByte_ && status.Error != HttpError::Timeout && status.Error != HttpError::Cancelled;
    return outcome;
  }

  // The head: the status policy, the length and date it states, then what
  // becomes of the body. False stops the reply at its head.
  bool TakeHead(const ReplyHead& head) {
    LogReplyHead(head);
    client_.lastHead = head;
    ReadHeadFacts(head);
    if (IsAnsweredUnchanged(head)) {
      // A 304 has no body, whatever its head says.
      result_.Error = HttpError::None;
      result_.Text.clear();
      return true;
    }
    if (!result_.Ok()) return ReadAwayErrorBody();
    if (ask_.sink == nullptr) return true;
    KeepValidators(head);
    return AcceptFileReply(head);
  }

  bool IsAnsweredUnchanged(const ReplyHead& head) const {
    return head.Status == 304 && ask_.known && ask_.known->Any() && result_.Error == HttpError::Status;
  }

  void KeepValidators(const ReplyHead& head) {
    if (!ask_.current || head.Status != 200) return;
    ask_.current->ETag = head.Find("etag");
    ask_.current->LastModified = head.Find("last-modified");
  }

  void ReadHeadFacts(const ReplyHead& head) {
    result_ = CheckStatus(head);
    result_.Status = head.Status;
    result_.LengthKnown = parser_.DeclaredLength() >= 0;
    result_.ContentLength = result_.LengthKnown ? parser_.DeclaredLength() : 0;
    const std::string lastModified = head.Find("last-modified");
    const auto date = ParseHttpDate(lastModified);
    result_.LastModified = date.Ok() ? date.Value() : ZeroDateTime();
    if (!lastModified.empty() && result_.LastModified == ZeroDateTime()) LogUnreadableDate(lastModified);
    if (IsPushBack(head.Status)) result_.RetryAfter = RetryAfterWait(head.Find("retry-after"), NowUtc());
  }

  // A framed error reply keeps the connection when its body is small; an
  // unframed one ends with the connection anyway.
  bool ReadAwayErrorBody() {
    if (parser_.Framing() == BodyFraming::None) return true;
    discard_ = parser_.Framing() == BodyFraming::Chunked ||
               (parser_.Framing() == BodyFraming::Length && parser_.DeclaredLength() <= kDiscardLimit);
    return discard_;
  }

  bool AcceptFileReply(const ReplyHead& head) {
    const std::int64_t from = ask_.range ? ask_.range->From : 0;
    if (head.Status == 206 && from > 0) {
      if (HttpResult verdict = CheckContentRange(head, from, *ask_.expected); !verdict.Ok()) {
        refused_ = std::move(verdict);
        return false;
      }
      expected_ = *ask_.expected - from;
    }
    if (HttpResult verdict = CheckFileReply(head, parser_, expected_, from > 0); !verdict.Ok()) {
      refused_ = std::move(verdict);
      return false;
    }
    if (HttpResult verdict = CheckAgainstCap(parser_, *ask_.sink); !verdict.Ok()) {
      refused_ = std::move(verdict);
      return false;
    }
    if (ask_.range && !StartBody(head, from)) return false;
    if (client_.listener)
      client_.listener->WorkBegin(result_.LengthKnown ? result_.ContentLength : expected_.value_or(0));
    return true;
  }

  bool StartBody(const ReplyHead& head, std::int64_t from) {
    ask_.how->Started = true;
    ask_.how->Continued = head.Status == 206;
    const Validators served{head.Find("etag"), head.Find("last-modified")};
    if (!ask_.range->OnStart || ask_.range->OnStart(head.Status == 200 && from > 0, served)) return true;
    refused_ = Failure(HttpError::Sink, "The received data could not be stored");
    return false;
  }

  bool TakeBody(const char* data, std::size_t size) {
    if (discard_) {
      discarded_ += static_cast<std::int64_t>(size);
      return discarded_ <= kDiscardLimit;
    }
    return StreamToSink(data, size);
  }

  bool StreamToSink(const char* data, std::size_t size) {
    const auto n = static_cast<std::int64_t>(size);
    if (expected_ && n > *expected_ - bodySoFar_) {
      refused_ = Failure(HttpError::Protocol, "Reply body is longer than the " + std::to_string(*expected_) +
                                                  " bytes the check reported");
      return false;
    }
    if (!ask_.sink->Write(data, size)) return false;
    bodySoFar_ += n;
    if (client_.listener) client_.listener->Work(bodySoFar_);
    return true;
  }

  ReplyOutcome Complete(const Received& piece, std::size_t consumed) {
    client_.replyComplete = true;
    KeepOrDropConnection(piece, consumed);
    if (result_.Ok() && expected_ && bodySoFar_ != *expected_)
      return Cut({HttpError::Protocol, "Reply body has " + std::to_string(bodySoFar_) +
                                           " bytes; the check reported " + std::to_string(*expected_)});
    return {result_};
  }

  void KeepOrDropConnection(const Received& piece, std::size_t consumed) {
    if (!client_.connection) return;
    if (!parser_.KeepAlive()) {
      client_.closeAnnounced = true;
      client_.Drop();
    } else if (consumed != piece.Size) {
      if (!moreAsked_) {
        client_.Drop();
        return;
      }
      client_.heldAt = static_cast<std::size_t>(piece.Data - client_.buffer.data()) + consumed;
      client_.heldSize = piece.Size - consumed;
    }
  }

  // The parser stopped before the reply's end.
  ReplyOutcome Stopped() {
    if (refused_) return Failed(*refused_);
    // The status policy already set the failure of a reply stopped at its
    // head or of an error body too long to read away.
    if (parser_.HeadStopped() || discard_) return Failed(result_);
    if (parser_.SinkRefused()) return Failed({HttpError::Sink, "The received data could not be stored"});
    // A body broken off by the connection's end; any other is ill-framed.
    if (closed_) return Cut({HttpError::Protocol, parser_.ErrorText()});
    return Failed({HttpError::Protocol, parser_.ErrorText()});
  }

  // A failure while the body streamed in whole pieces: what reached the
  // sink is the body's start.
  ReplyOutcome Cut(HttpResult failure) {
    if (ask_.how && ask_.how->Started && !refused_) ask_.how->Cut = true;
    return Failed(std::move(failure));
  }

  // The connection goes; the failure keeps what the head said.
  ReplyOutcome Failed(HttpResult failure) {
    client_.Drop();
    failure.Status = result_.Status;
    failure.ContentLength = result_.ContentLength;
    failure.LengthKnown = result_.LengthKnown;
    failure.LastModified = result_.LastModified;
    failure.RetryAfter = result_.RetryAfter;
    return {std::move(failure)};
  }

  ClientState& client_;
  const Ask& ask_;
  const bool moreAsked_;
  ResponseParser parser_;
  std::optional<std::int64_t> expected_;  // the body's length: the rest only, for a continued one
  bool closed_ = false;                   // the server closed the connection
  HttpResult result_;
  std::int64_t bodySoFar_ = 0;
  bool anyByte_ = false;
  bool discard_ = false;  // an error reply's body is being read away
  std::int64_t discarded_ = 0;
  std::optional<HttpResult> refused_;  // the failure a step stopped the reply with
};

ReplyOutcome ClientState::ReadReply(const Ask& ask, bool moreAsked) {
  return ReplyReader(*this, ask, moreAsked).Read();
}

HttpClient::HttpClient() : impl_(std::make_unique<ClientState>()) {}
HttpClient::~HttpClient() = default;

ClientState& StateOf(HttpClient& client) { return *client.impl_; }

void HttpClient::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read) {
  impl_->limits.Connect = connect;
  impl_->limits.Silence = read;
}

void HttpClient::SetLimits(const RequestLimits& limits) { impl_->limits = limits; }

void HttpClient::SetNextRequestHeader(std::string line) { impl_->nextHeader = std::move(line); }

const RequestLimits& HttpClient::Limits() const { return impl_->limits; }

void HttpClient::SetProgressListener(ProgressListener* listener) { impl_->listener = listener; }

void HttpClient::SetNetworkOptions(const NetworkOptions& options) {
  impl_->connector.SetOptions(options);
  // A connection made under the old options must not carry new requests.
  impl_->Drop();
}

HttpResult HttpClient::Head(const std::string& url) {
  RequestLog log("HEAD", url, impl_->trace, {impl_->limits.Connect, impl_->limits.Silence});
  return log.Finish(impl_->Request("HEAD", url, {nullptr, std::nullopt, Clock::now()}));
}

HttpResult HttpClient::Get(const std::string& url, BodySink& sink, std::optional<std::int64_t> expectedSize) {
  RequestLog log("GET", url, impl_->trace, {impl_->limits.Connect, impl_->limits.Silence});
  return log.Finish(impl_->Request("GET", url, {&log.Counting(sink), expectedSize, Clock::now()}));
}

std::string HttpClient::LastReplyHeader(std::string_view name) const { return impl_->lastHead.Find(name); }

HttpResult HttpClient::GetIfChanged(const std::string& url, BodySink& sink, const Validators& known,
                                    Validators& current) {
  current = {};
  const Validators sendable = SendablePart(known);
  RequestLog log("GET", url, impl_->trace, {impl_->limits.Connect, impl_->limits.Silence});
  return log.Finish(
      impl_->Request("GET", url, {&log.Counting(sink), std::nullopt, Clock::now(), &sendable, &current}));
}

HttpResult HttpClient::GetRest(const std::string& url, BodySink& sink, std::int64_t total,
                               const RangeAsk& ask, RangeReply& how) {
  how = {};
  if (ask.From > 0 && !IsSendableValidator(ask.IfRange))
    return Failure(HttpError::Unsupported, "The version of the bytes held cannot be sent back");
  RequestLog log("GET", url, impl_->trace, {impl_->limits.Connect, impl_->limits.Silence});
  ClientState::Ask request{&log.Counting(sink), total, Clock::now()};
  request.range = &ask;
  request.how = &how;
  return log.Finish(impl_->Request("GET", url, request));
}

}  // namespace vx::net
