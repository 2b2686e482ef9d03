#include "fs_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QUrl>
#include <filesystem>
#include <fstream>

#include "blob_store.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class FsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quarvel-fs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "Regal.prcad", std::ios::binary) << std::string("PK\x03\x04\x00\xff", 6);
  }
  void TearDown() override { fs::remove_all(root); }
  quarvel::CommandOutcome run(const char* op, json args) {
    return quarvel::runFsOperation(op, args, blobs);
  }

  fs::path root;
  quarvel::BlobStore blobs;
};

TEST_F(FsServiceTest, ReadFileHandsTheBytesOverThroughAOneTimeUrl) {
  const auto outcome = run("read_file", {{"path", (root / "Regal.prcad").string()}});
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const QUrl url(QString::fromStdString(outcome.result["url"].get<std::string>()));
  EXPECT_EQ(blobs.take(url.path()).value_or(""), QByteArray("PK\x03\x04\x00\xff", 6));
  const auto missing = run("read_file", {{"path", (root / "fehlt.prcad").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("konnte nicht gelesen werden"), std::string::npos);
}

TEST_F(FsServiceTest, ExistsStatWriteAndListWorkOnRealFiles) {
  const auto file = (root / "neu" / "a.txt").string();
  EXPECT_EQ(run("exists", {{"path", file}}).result, false);
  EXPECT_TRUE(run("mkdir", {{"path", (root / "neu").string()}}).ok);
  EXPECT_TRUE(run("write_file", {{"path", file}, {"data", "SGFsbG8="}}).ok);
  EXPECT_EQ(run("exists", {{"path", file}}).result, true);
  EXPECT_EQ(run("read_text_file", {{"path", file}}).result, "Hallo");
  const auto stat = run("stat", {{"path", file}});
  ASSERT_TRUE(stat.ok);
  EXPECT_EQ(stat.result["isFile"], true);
  EXPECT_EQ(stat.result["size"], 5);
  EXPECT_TRUE(stat.result["mtime"].is_number());
  const auto listing = run("read_dir", {{"path", (root / "neu").string()}});
  ASSERT_EQ(listing.result.size(), 1u);
  EXPECT_EQ(listing.result[0]["name"], "a.txt");
}

TEST_F(FsServiceTest, BadArgumentsAreRefusedWithoutTouchingFiles) {
  const auto file = (root / "b.txt").string();
  EXPECT_EQ(run("write_file", {{"path", file}, {"data", "SGFsbG8"}}).error, "Ungültige Daten");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(run("exists", json::object()).ok);
  EXPECT_FALSE(run("stat", {{"path", file}}).ok);
}

TEST_F(FsServiceTest, OptionalMembersOfTheWrongTypeAreAnsweredInGerman) {
  const auto folder = (root / "a" / "b").string();
  for (const json& recursive : {json(1), json("ja"), json::array(), json::object()}) {
    const auto outcome = run("mkdir", {{"path", folder}, {"recursive", recursive}});
    EXPECT_FALSE(outcome.ok) << recursive;
    EXPECT_EQ(outcome.error, "Ungültiges Argument „recursive“ für fs.mkdir");
  }
  EXPECT_FALSE(fs::exists(root / "a"));
  // Absent or null take the default; true still creates the whole chain.
  EXPECT_FALSE(run("mkdir", {{"path", folder}, {"recursive", nullptr}}).ok);
  EXPECT_TRUE(run("mkdir", {{"path", folder}, {"recursive", true}}).ok);
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
