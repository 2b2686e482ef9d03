#include "blob_store.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <chrono>

namespace {

TEST(BlobStore, ABlobIsServedOnceUnderItsOwnUrl) {
  quarvel::BlobStore store;
  const QString first = store.put(QByteArray("eins"));
  const QString second = store.put(QByteArray("zwei"));
  EXPECT_NE(first, second);
  const QUrl url(first);
  EXPECT_EQ(url.scheme(), "quarvel");
  EXPECT_EQ(url.host(), "app");
  EXPECT_EQ(store.take(url.path()).value_or("?"), QByteArray("eins"));
  EXPECT_FALSE(store.take(url.path()));  // one time only
  EXPECT_EQ(store.take(QUrl(second).path()).value_or("?"), QByteArray("zwei"));
  EXPECT_FALSE(store.take("/_blob/0123"));
  EXPECT_FALSE(store.take("/index.html"));
}

// A blob the page never reads is let go after its lifetime, also when nothing else is put or
// taken (the bridge's timer calls expire); a younger one stays readable.
TEST(BlobStore, AnUnreadBlobIsDroppedAfterItsLifetime) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  quarvel::BlobStore store([&now] { return now; });
  const QString old = store.put(QByteArray(3000, 'a'));
  now += quarvel::BlobStore::kLifetime - std::chrono::seconds(1);
  const QString young = store.put(QByteArray(20, 'b'));
  store.expire();
  EXPECT_EQ(store.heldBytes(), 3020u);
  now += std::chrono::seconds(2);
  store.expire();
  EXPECT_EQ(store.heldBytes(), 20u);
  EXPECT_FALSE(store.take(QUrl(old).path()));
  EXPECT_EQ(store.take(QUrl(young).path()).value_or("?"), QByteArray(20, 'b'));
  EXPECT_EQ(store.heldBytes(), 0u);
}

}  // namespace
