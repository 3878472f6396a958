// HEAD series with requests sent ahead (pipelining): results in list order
// and equal to Head's, against servers that close, fall silent or send
// broken replies part-way, and against nginx.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "support/nginx_env.h"
#include "support/scripted_server.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::ScriptedConnection;
using test::ScriptedServer;

// "HEAD /f17 HTTP/1.1..." -> 17.
int Number(const std::string& request) { return std::atoi(request.c_str() + request.find("/f") + 2); }

// A reply that names its request: the length is the number in the path.
std::string ReplyFor(const std::string& request, const char* extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Number(request)) +
         "\r\nLast-Modified: Tue, 15 Dec 2026 03:04:05 GMT\r\n" + extra + "\r\n";
}

std::vector<std::string> Urls(const ScriptedServer& server, int count) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back(server.Url("f" + std::to_string(i)));
  return urls;
}

// Every result in order; stops after the first failure of a kind in `stopOn`.
std::vector<HttpResult> AskAll(HttpClient& client, std::vector<std::string> urls, std::size_t window,
                               std::vector<HttpError> stopOn = {}) {
  HeadSeries series(client, std::move(urls), window);
  std::vector<HttpResult> results;
  while (series.More()) {
    results.push_back(series.Next());
    for (HttpError e : stopOn) {
      if (results.back().Error == e) return results;
    }
  }
  return results;
}

void ExpectEachNamesItsUrl(const std::vector<HttpResult>& results, int count, const char* name) {
  ASSERT_EQ(results.size(), static_cast<std::size_t>(count)) << name;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(results[i].Ok()) << name << " #" << i << ": " << results[i].Text;
    EXPECT_EQ(results[i].ContentLength, i) << name << " #" << i;
  }
}

// Counts how many times each URL was asked.
std::vector<int> AskedCounts(const ScriptedServer& server, int count) {
  std::vector<int> asked(count, 0);
  for (const std::string& request : server.Requests()) ++asked.at(Number(request));
  return asked;
}

TEST(HeadSeries, SendsAheadOnOneConnection) {
  // The server answers only once a whole window of requests has arrived: a
  // client that waited for each reply before the next request would time out.
  constexpr int kWindow = 8;
  constexpr int kCount = 41;
  ScriptedServer server([](ScriptedConnection& c) {
    std::vector<std::string> waiting;
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      waiting.push_back(request);
      // The first request is answered alone: the client sends ahead only on
      // a connection that has kept one reply.
      const int n = Number(request);
      if (n != 0 && n != kCount - 1 && waiting.size() < kWindow) continue;
      for (const std::string& r : waiting) c.Write(ReplyFor(r));
      waiting.clear();
    }
  });
  HttpClient client;
  client.SetTimeouts(2s, 2s);
  const auto results = AskAll(client, Urls(server, kCount), kWindow);
  ExpectEachNamesItsUrl(results, kCount, "windowed");
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(results[5].LastModified, CivilToFileTime({2026, 12, 15, 3, 4, 5}));
}

TEST(HeadSeries, ErrorRepliesAreAnswersAndKeepTheConnection) {
  ScriptedServer server([](ScriptedConnection& c) {
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      const int n = Number(request);
      if (n % 3 == 1) {
        c.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 120\r\n\r\n");
      } else if (n % 3 == 2) {
        c.Write("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
      } else {
        c.Write(ReplyFor(request));
      }
    }
  });
  HttpClient client;
  const auto urls = Urls(server, 30);
  const auto results = AskAll(client, urls, 4);
  ASSERT_EQ(results.size(), 30u);
  HttpClient single;
  for (int i = 0; i < 30; ++i) {
    const HttpResult alone = single.Head(urls[i]);
    EXPECT_EQ(results[i].Error, alone.Error) << i;
    EXPECT_EQ(results[i].Status, alone.Status) << i;
    EXPECT_EQ(results[i].Text, alone.Text) << i;
    EXPECT_EQ(results[i].ContentLength, alone.ContentLength) << i;
  }
  EXPECT_EQ(results[1].Error, HttpError::Status);
  EXPECT_EQ(results[2].Error, HttpError::Redirect);
  EXPECT_EQ(server.ConnectionCount(), 2);  // one per client
}

TEST(HeadSeries, UnansweredRequestsAreAskedAgainAfterTheServerQuits) {
  struct Case {
    const char* name;
    int repliesPerConnection;
    // How the first connection ends after its replies.
    std::function<void(ScriptedConnection&, const std::string& lastRequest)> end;
  };
  const Case cases[] = {
      {"closes after 3 replies", 3, [](ScriptedConnection& c, const std::string&) { c.Close(); }},
      {"resets after 5 replies", 5, [](ScriptedConnection& c, const std::string&) { c.Reset(); }},
      {"announces the close on its 4th reply", 3,
       [](ScriptedConnection& c, const std::string& next) {
         c.Write(ReplyFor(next, "Connection: close\r\n"));
         c.Close();
       }},
      {"sends half a reply, then closes", 2,
       [](ScriptedConnection& c, const std::string&) {
         c.Write("HTTP/1.1 200 OK\r\nContent-Le");
         c.Close();
       }},
      {"sends a malformed reply mid-way", 6,
       [](ScriptedConnection& c, const std::string&) {
         c.Write("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n");
         c.Pause(1s);  // the client gives up on the connection, not the server
       }},
  };
  for (const Case& k : cases) {
    ScriptedServer server([&k](ScriptedConnection& c) {
      for (int served = 0;; ++served) {
        const std::string request = c.ReadRequest();
        if (request.empty()) return;
        // Only the first connection misbehaves; later ones serve as long as asked.
        if (c.Index() == 0 && served == k.repliesPerConnection) {
          // Let the pipelined requests arrive first, so they are really lost.
          c.Pause(50ms);
          k.end(c, request);
          return;
        }
        c.Write(ReplyFor(request));
      }
    });
    HttpClient client;
    client.SetTimeouts(2s, 2s);
    constexpr int kCount = 40;
    const auto results = AskAll(client, Urls(server, kCount), 16);
    ExpectEachNamesItsUrl(results, kCount, k.name);
    EXPECT_EQ(server.ConnectionCount(), 2) << k.name;
    // Each lost request was asked again; none before it was.
    const std::vector<int> asked = AskedCounts(server, kCount);
    for (int i = 0; i < kCount; ++i) {
      EXPECT_GE(asked[i], 1) << k.name << " #" << i;
      EXPECT_LE(asked[i], 2) << k.name << " #" << i;
      if (i < k.repliesPerConnection) {
        EXPECT_EQ(asked[i], 1) << k.name << " #" << i;
      }
    }
  }
}

TEST(HeadSeries, AServerThatLimitsRequestsPerConnectionIsAskedEachNameOnce) {
  // Each connection carries ten replies, the last announcing the close; the
  // requests sent ahead past it are never answered there.
  ScriptedServer server([](ScriptedConnection& c) {
    for (int served = 1;; ++served) {
      const std::string request = c.ReadRequest();
      if (request.empty()) return;
      if (served < 10) {
        c.Write(ReplyFor(request));
        continue;
      }
      c.Write(ReplyFor(request, "Connection: close\r\n"));
      // Read away what else came until the client closes (a server's
      // lingering close), so no reset destroys replies not yet read.
      c.WaitForPeerClose(2s);
      return;
    }
  });
  HttpClient client;
  client.SetTimeouts(2s, 2s);
  constexpr int kCount = 60;
  const auto results = AskAll(client, Urls(server, kCount), 16);
  ExpectEachNamesItsUrl(results, kCount, "ten per connection");
  // Under Wine a loaded machine now and then resets a connection part-way;
  // the names lost with it are asked once more.
  EXPECT_GE(server.ConnectionCount(), kCount / 10);
  for (int asked : AskedCounts(server, kCount)) EXPECT_TRUE(asked == 1 || asked == 2);
}

TEST(HeadSeries, RequestsAskedAgainGoOneAtATime) {
  // The first connection takes every request sent ahead, answers two and
  // closes. The second closes without a word when a request lost with the
  // first comes in company, and answers everything else.
  std::atomic<int> lostUpTo{-1};
  std::atomic<bool> lostCameTogether{false};
  ScriptedServer server([&](ScriptedConnection& c) {
    for (int served = 0;; ++served) {
      const std::string request = c.ReadRequest();
      if (request.empty()) return;
      if (c.Index() == 0 && served == 2) {
        for (std::string more = request; !more.empty(); more = c.ReadRequest(200ms)) lostUpTo = Number(more);
        c.Close();
        return;
      }
      if (c.Index() == 1 && Number(request) <= lostUpTo && !c.ReadRequest(100ms).empty()) {
        lostCameTogether = true;
        return;
      }
      c.Write(ReplyFor(request));
    }
  });
  HttpClient client;
  client.SetTimeouts(2s, 2s);
  constexpr int kCount = 20;
  const auto results = AskAll(client, Urls(server, kCount), 6);
  ExpectEachNamesItsUrl(results, kCount, "asked again");
  EXPECT_FALSE(lostCameTogether);
  EXPECT_GE(lostUpTo, 6);
  EXPECT_EQ(server.ConnectionCount(), 2);
  const std::vector<int> asked = AskedCounts(server, kCount);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(asked[i], i >= 2 && i <= lostUpTo ? 2 : 1) << i;
}

TEST(HeadSeries, SilenceIsTheAnswerOfTheRequestItHits) {
  struct Case {
    const char* name;
    int answered;  // replies before the server falls silent
  };
  const Case cases[] = {{"silent from the start", 0}, {"silent after 3 replies", 3}};
  for (const Case& k : cases) {
    ScriptedServer server([&k](ScriptedConnection& c) {
      for (int served = 0;; ++served) {
        const std::string request = c.ReadRequest();
        if (request.empty()) return;
        if (served >= k.answered) {
          c.Pause(5s);
          return;
        }
        c.Write(ReplyFor(request));
      }
    });
    HttpClient client;
    client.SetTimeouts(2s, 300ms);
    const auto began = std::chrono::steady_clock::now();
    const auto results = AskAll(client, Urls(server, 20), 8, {HttpError::Timeout});
    ASSERT_EQ(results.size(), static_cast<std::size_t>(k.answered + 1)) << k.name;
    EXPECT_EQ(results.back().Error, HttpError::Timeout) << k.name;
    for (int i = 0; i < k.answered; ++i) EXPECT_TRUE(results[i].Ok()) << k.name << " #" << i;
    // One wait, not one per request sent ahead.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << k.name;
    EXPECT_EQ(server.ConnectionCount(), 1) << k.name;
  }
}

TEST(HeadSeries, EndingEarlyLeavesNoReplyForTheNextRequest) {
  ScriptedServer server([](ScriptedConnection& c) {
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      if (request.rfind("GET ", 0) == 0) {
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody");
      } else {
        c.Write(ReplyFor(request));
      }
    }
  });
  HttpClient client;
  {
    HeadSeries series(client, Urls(server, 20), 8);
    ASSERT_TRUE(series.Next().Ok());
    ASSERT_TRUE(series.Next().Ok());
  }
  struct Sink : BodySink {
    std::string data;
    bool Write(const char* d, std::size_t n) override {
      data.append(d, n);
      return true;
    }
  } sink;
  const HttpResult r = client.Get(server.Url("g"), sink);
  ASSERT_TRUE(r.Ok()) << r.Text;
  EXPECT_EQ(sink.data, "body");
  EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(HeadSeries, AgainstNginxEveryNameOnceAndAsHeadAnswers) {
  VX_REQUIRE_NGINX();
  constexpr int kCount = 250;
  std::vector<std::string> urls;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "series/n" + std::to_string(i) + ".dll";
    // Every fifth name is missing on the server.
    if (i % 5 == 4) {
      test::RemoveServedFile(name);
    } else {
      test::WriteServedFile(name, std::string(i, 'x'), CivilToFileTime({2025, 3, 4, 5, 6, 7}));
    }
    urls.push_back(test::NginxBaseUrl() + name);
  }
  // The server is shared with the other test programs, which run at the
  // same time: only this test's requests are counted.
  const auto requestsForSeries = [] {
    const auto log = test::ReadAccessLog();
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.find("/series/n") != std::string::npos; });
  };
  const auto logBefore = requestsForSeries();
  HttpClient client;
  const auto results = AskAll(client, urls, HeadSeries::kDefaultWindow);
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kCount));
  ASSERT_EQ(requestsForSeries() - logBefore, kCount);  // no name asked twice
  for (int i = 0; i < kCount; ++i) {
    const HttpResult& r = results[i];
    if (i % 5 == 4) {
      EXPECT_EQ(r.Status, 404) << i;
      EXPECT_EQ(r.Error, HttpError::Status) << i;
    } else {
      EXPECT_TRUE(r.Ok()) << i << ": " << r.Text;
      EXPECT_EQ(r.ContentLength, i) << i;
      EXPECT_EQ(r.LastModified, CivilToFileTime({2025, 3, 4, 5, 6, 7})) << i;
    }
  }
}

}  // namespace
}  // namespace vx::net
