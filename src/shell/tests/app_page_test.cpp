#include "app_page.h"

#include <gtest/gtest.h>

namespace {

TEST(AppPage, OnlyTheProgramsOwnOriginCounts) {
  struct Case {
    const char* url;
    bool own;
  };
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
}

}  // namespace
