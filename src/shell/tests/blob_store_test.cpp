#include "blob_store.h"

#include <gtest/gtest.h>

#include <QUrl>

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

}  // namespace
