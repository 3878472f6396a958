#pragma once
// HEAD of a list of URLs over one HttpClient (net/http_client.h), sent ahead
// on its kept connection: what the check pass asks of a server with many
// files.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "net/http_result.h"

namespace vx::net {

class HttpClient;
struct ClientState;

// HEAD of a list of URLs, answered one by one in list order, each result
// what Head(url) would give. Requests are sent ahead on the client's kept
// connection (pipelining), up to `window` awaiting their replies at once, so
// a distant server costs about one round trip per window instead of one per
// URL. Only a connection that has already carried a kept-alive reply gets
// requests sent ahead, and never one through a plain-http proxy (a classic
// breaker of pipelines). Requests go out only when Next asks for a result,
// and each URL is taken from `urlOf` just before its request is first sent.
//
// When the server closes the connection with requests unanswered, or a
// reply cannot be framed, those requests are sent again one at a time on a
// new connection (HEAD has no effect to repeat), as Head would send them,
// before requests go ahead again; when the last reply announced the close
// ("Connection: close"), they go ahead again on the new connection. A reply that runs out of time is that
// URL's result, as with Head: the caller decides whether to go on. The
// client must outlive the series and carry no other request meanwhile;
// ending a series early drops a connection with replies still to come.
class HeadSeries {
 public:
  static constexpr std::size_t kDefaultWindow = 64;
  using UrlOf = std::function<std::string(std::size_t index)>;

  HeadSeries(HttpClient& client, std::size_t count, UrlOf urlOf, std::size_t window = kDefaultWindow);
  HeadSeries(HttpClient& client, std::vector<std::string> urls, std::size_t window = kDefaultWindow);
  ~HeadSeries();
  HeadSeries(const HeadSeries&) = delete;
  HeadSeries& operator=(const HeadSeries&) = delete;

  // False once every URL has had its result.
  bool More() const { return answered_ < urls_.size(); }
  // The result for the next URL in list order; Unsupported past the end.
  HttpResult Next();

 private:
  void SendAhead();

  ClientState& state_;  // of the client the series runs on
  UrlOf urlOf_;
  std::vector<std::string> urls_;  // each as first sent
  std::size_t window_;
  std::size_t answered_ = 0;    // results handed out
  std::size_t sent_ = 0;        // requests [answered_, sent_) wait for their replies
  std::size_t aloneUntil_ = 0;  // requests before this one go one at a time
};

}  // namespace vx::net
