/*
 * Checks lookup and decompression against a fixture folder on disk and against the embedded page
 * build. QUARVEL_FIXTURE_DIST must name the folder the fixture table was made from, since the
 * first test compares the two file by file.
 */
#include "embedded_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarvel {
const EmbeddedTable& fixtureFiles();
}

namespace {

namespace fs = std::filesystem;
using quarvel::decompressEmbeddedFile;
using quarvel::lookupEmbeddedFile;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(EmbeddedFiles, EveryFileOfTheFolderIsFoundUnderItsPathAndDecompressesToItsBytes) {
  const fs::path root = QUARVEL_FIXTURE_DIST;
  std::size_t count = 0;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    ++count;
    // generic_string gives forward slashes on any platform: assets/a.js below the root becomes
    // /assets/a.js.
    const std::string key = "/" + fs::relative(item.path(), root).generic_string();
    const auto entry = lookupEmbeddedFile(quarvel::fixtureFiles(), key);
    // ASSERT rather than EXPECT, because the lines below dereference the entry.
    ASSERT_TRUE(entry) << key;
    EXPECT_EQ(entry->key, key);
    const auto bytes = decompressEmbeddedFile(*entry);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, readFile(item.path())) << key;
  }
  // The loop shows that no file is missing from the table; equal counts rule out extra entries.
  EXPECT_EQ(count, quarvel::fixtureFiles().entries.size());
}

TEST(EmbeddedFiles, OnlyExactKeysAreFound) {
  const auto& table = quarvel::fixtureFiles();
  for (const char* key :
       {"/INDEX.HTML", "/Index.html", "index.html", "/index.html/", "//index.html", "/assets",
        "/assets/", "/assets/../index.html", "/missing.js", "", "/"}) {
    EXPECT_FALSE(lookupEmbeddedFile(table, key)) << key;
  }
  EXPECT_TRUE(lookupEmbeddedFile(table, "/assets/umlaut-\xc3\xa4.txt"));
  EXPECT_FALSE(lookupEmbeddedFile(table, "/assets/umlaut-a\xcc\x88.txt"));  // decomposed form
}

TEST(EmbeddedFiles, DamagedDataIsRefusedNotServed) {
  auto entry = *lookupEmbeddedFile(quarvel::fixtureFiles(), "/index.html");
  // The decoder still succeeds here, but yields one byte less than size, so the length comparison
  // refuses it.
  entry.size += 1;  // the stream ends early
  EXPECT_FALSE(decompressEmbeddedFile(entry));
  entry = *lookupEmbeddedFile(quarvel::fixtureFiles(), "/index.html");
  // Half a stream never reaches its end, so here the decoder's own result refuses it.
  entry.compressed = entry.compressed.first(entry.compressed.size() / 2);
  EXPECT_FALSE(decompressEmbeddedFile(entry));
}

TEST(EmbeddedFiles, ThePageBuildIsEmbeddedWithItsIndex) {
  const auto index = lookupEmbeddedFile("/index.html");
  ASSERT_TRUE(index);
  const auto html = decompressEmbeddedFile(*index);
  ASSERT_TRUE(html);
  EXPECT_NE(html->find("<div id=\"app\"></div>"), std::string::npos);
  EXPECT_FALSE(lookupEmbeddedFile("/INDEX.HTML"));
}

}  // namespace
