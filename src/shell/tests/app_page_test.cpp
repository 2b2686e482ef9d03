/*
 * Checks isAppUrl against lookalike addresses, first with loopback pages refused and then with
 * them allowed. The switch, allowLoopbackPagesForTests, is state that outlives a single test, so
 * the second test turns it off again before it ends.
 */
#include "app_page.h"

#include <gtest/gtest.h>

namespace {

TEST(AppPage, OnlyTheProgramsOwnOriginCounts) {
  struct Case {
    const char* url;
    bool own;
  };
  // app.evil and app:8080 would slip through a plain prefix comparison, and the blob: row carries
  // the program's origin only inside its path.
  const Case cases[] = {
      {"quarvel://app/index.html", true},
      {"quarvel://app/", true},
      {"quarvel://app/__blob/7", true},
      {"quarvel://APP/index.html", true},  // hosts are case-insensitive
      {"quarvel://app.evil/index.html", false},
      {"quarvel://other/index.html", false},
      {"quarvel://app:8080/index.html", false},
      {"quarvel://user@app/index.html", false},
      {"file:///tmp/boese.html", false},
      {"http://app/index.html", false},
      {"https://example.org/", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"blob:quarvel://app/123", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quarvel::isAppUrl(QUrl(c.url)), c.own) << c.url;
  EXPECT_FALSE(quarvel::isAppUrl(QUrl("http://127.0.0.1:5173/web/index.html")));
}

TEST(AppPage, TestRunsMayServeThePageFromTheLoopbackDevelopmentServerOnly) {
  quarvel::allowLoopbackPagesForTests(true);
  EXPECT_TRUE(quarvel::isAppUrl(QUrl("http://127.0.0.1:5173/web/index.html")));
  // Even with the switch on, a neighbouring loopback address, a host that merely starts with
  // localhost and a local file are refused.
  EXPECT_FALSE(quarvel::isAppUrl(QUrl("http://127.0.0.2:5173/")));
  EXPECT_FALSE(quarvel::isAppUrl(QUrl("http://localhost.evil:5173/")));
  EXPECT_FALSE(quarvel::isAppUrl(QUrl("file:///tmp/boese.html")));
  EXPECT_FALSE(quarvel::isAppUrl(QUrl("https://example.org/")));
  quarvel::allowLoopbackPagesForTests(false);
  EXPECT_FALSE(quarvel::isAppUrl(QUrl("http://127.0.0.1:5173/web/index.html")));
}

}  // namespace
