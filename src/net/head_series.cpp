#include "net/head_series.h"

#include <algorithm>
#include <utility>

#include "net/client_state.h"

namespace vx::net {

HeadSeries::HeadSeries(HttpClient& client, std::size_t count, UrlOf urlOf, std::size_t window)
    : state_(StateOf(client)),
      urlOf_(std::move(urlOf)),
      urls_(count),
      window_(std::max<std::size_t>(window, 1)) {}

HeadSeries::HeadSeries(HttpClient& client, std::vector<std::string> urls, std::size_t window)
    : HeadSeries(client, 0, nullptr, window) {
  urls_ = std::move(urls);
  urlOf_ = [this](std::size_t i) { return urls_[i]; };
}

HeadSeries::~HeadSeries() {
  // Replies still on their way would be taken for the next request's.
  if (sent_ > answered_) state_.Drop();
}

HttpResult HeadSeries::Next() {
  if (!More()) return Failure(HttpError::Unsupported, "No request left in the series");
  SendAhead();
  if (sent_ <= answered_) urls_[answered_] = urlOf_(answered_);
  const std::string& url = urls_[answered_];
  RequestLog log("HEAD", url, state_.trace, {state_.limits.Connect, state_.limits.Silence});
  const ClientState::Ask ask{nullptr, std::nullopt, Clock::now()};
  HttpResult result;
  bool answered = false;
  if (sent_ > answered_) {
    state_.trace.Attempt(true);
    state_.trace.Connected();
    result = state_.ReadReply(ask, sent_ > answered_ + 1).Result;
    // A reply that never came in time is the server's answer, as with Head;
    // one lost to a closed connection or unframed bytes is asked again.
    answered = state_.replyComplete || result.Error == HttpError::Timeout;
    if (!state_.connection) {
      // Whatever else was on the way is lost with the connection. A server
      // that announced the close (a limit of requests per connection, say)
      // has shown it frames its replies: those go ahead again at once.
      if (!state_.closeAnnounced) aloneUntil_ = std::max(aloneUntil_, sent_);
      sent_ = answered ? answered_ + 1 : answered_;
    }
  }
  if (!answered) {
    result = state_.Request("HEAD", url, ask);
    sent_ = answered_ + 1;
  }
  ++answered_;
  return log.Finish(std::move(result));
}

void HeadSeries::SendAhead() {
  if (!state_.connection || answered_ < aloneUntil_) return;
  while (sent_ < urls_.size() && sent_ < answered_ + window_) {
    std::string url = urlOf_(sent_);
    const auto read = ParseUrl(url);
    if (!read.Ok()) return;
    const ParsedUrl& parsed = read.Value();
    const Route route = state_.connector.RouteFor(parsed);
    if (route.AbsoluteForm || route.Key != state_.connectedRoute) return;
    std::string request = BuildRequest("HEAD", parsed, false);
    state_.TakeNextHeader(request);
    if (!state_.Send(request, Clock::now()).Ok()) {
      // The requests already sent go again one at a time.
      state_.Drop();
      aloneUntil_ = std::max(aloneUntil_, sent_ + 1);
      sent_ = answered_;
      return;
    }
    urls_[sent_++] = std::move(url);
  }
}

}  // namespace vx::net
