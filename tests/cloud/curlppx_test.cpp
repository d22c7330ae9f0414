#include "host/requests/curlppx.h"

#include <gtest/gtest.h>

#include "cloudserver.h"
#include "loopbackserver.h"

namespace {

using curlppx::CurlConn;
using curlppx::CurlUrl;

TEST(CurlUrlTest, QueryKeepsItsOrderAndEscapesValues) {
  EXPECT_EQ(CurlUrl::BuildQuery({{"b", "x y"}, {"a", "albumId='1'&recycled=false"}, {"c", ""}}),
            "b=x%20y&a=albumId%3D%271%27%26recycled%3Dfalse&c=");
  EXPECT_EQ(CurlUrl::BuildQuery({}), "");
}

TEST(CurlUrlTest, OnlyThisComputerIsReachedInTheClear) {
  for (const char* url : {"https://cloud.example", "http://localhost:80/x", "http://127.0.0.1",
                          "http://127.9.9.9:1", "http://[::1]:8080/"}) {
    EXPECT_TRUE(CurlUrl::IsAllowed(url)) << url;
  }
  for (const char* url : {"http://cloud.example", "http://128.0.0.1", "http://localhost.example",
                          "http://127.0.0.1.example", "http://127.0.0.1@example.org", "http://[::2]/",
                          "ftp://127.0.0.1", "file:///etc/passwd", "", "127.0.0.1"}) {
    EXPECT_FALSE(CurlUrl::IsAllowed(url)) << url;
  }
}

TEST(CurlUrlTest, PlaceLeavesSecretsOut) {
  EXPECT_EQ(CurlUrl::Place("https://name:word@cloud.example:8443/path?signature=1"),
            "https://cloud.example:8443");
  EXPECT_EQ(CurlUrl::Place("no url at all"), "");
}

TEST(CurlConnTest, RefusesAForeignServerInTheClearAndSaysSo) {
  const LogText log;
  CurlConn connection;
  EXPECT_FALSE(connection.SetUrl("http://cloud.example/path?token=secret"));
  EXPECT_TRUE(
      log.Has("refused: only https, or http to this computer itself, is allowed: http://cloud.example"));
  EXPECT_FALSE(log.Has("secret"));
}

TEST(CurlConnTest, DoesNotFollowToAnotherPlace) {
  LoopbackServer target({LoopbackServer::Answer(200, "reached")});
  LoopbackServer first(
      {"HTTP/1.1 302 Found\r\nLocation: " + target.Url() + "/\r\nContent-Length: 0\r\n\r\n"});
  CurlConn connection;
  ASSERT_TRUE(connection.SetUrl(first.Url()));
  EXPECT_EQ(connection.Perform().httpCode, 302);
  EXPECT_TRUE(target.Requests().empty());
}

TEST(CurlConnTest, WriterEndsATransfer) {
  LoopbackServer server({LoopbackServer::Answer(200, "body")});
  CurlConn connection;
  ASSERT_TRUE(connection.SetUrl(server.Url()));
  connection.SetWriter([](std::string_view) { return false; });
  EXPECT_NE(connection.Perform().curlCode, curlppx::kCurlOk);
}

}  // namespace
