/*
 * Runs the file operations against real files and compares their outcomes, their error texts and
 * what is left on disk. Each test starts from a fresh temporary folder holding one small file, and
 * its calls go through the fixture's run, which passes the fixture's BlobStore along. read_file
 * leaves the bytes in that store and answers with a URL, so the test fetches them from there;
 * write_file takes its data as Base64.
 */
#include "fs_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "blob_store.h"
#include "file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// GoogleTest builds a new fixture for each test, so the blob store starts empty; the folder on
// disk would persist, hence the clearing in SetUp and TearDown.
class FsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    root = fs::temp_directory_path() / ("quarvel-fs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // The length 6 is given because the bytes contain a NUL, at which a plain C string would end
    // after four.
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
  // The Base64 text decodes to the five bytes of Hallo, which the text and size checks below rely
  // on.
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

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted, because directory_iterator yields entries in no fixed order; a stray temporary file
// would show up as an extra name.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Real failures of the system: the old file keeps every byte and the answer says why in German.
TEST_F(FsServiceTest, AFailedWriteLeavesTheOldFileAndSaysWhyInGerman) {
  const std::string old = fileBytes(root / "Regal.prcad");
  fs::create_directory(root / "Ordner");
  const std::string prefix = "Die Datei \u201E";
  const std::string failed = "\u201C konnte nicht geschrieben werden: ";
  const std::string unchanged = " Die bisherige Datei ist unverändert.";
  struct Case {
    const char* what;
    fs::path target;
    rlim_t file_size_limit;  // the disk runs full after this many bytes of one file
    std::string reason;
  };
  const Case cases[] = {
      {"disk full part-way", root / "Regal.prcad", 100,
       "Die Datei ist zu groß für diesen Datenträger." + unchanged},
      {"a folder as target", root / "Ordner", RLIM_INFINITY, "Das ist ein Ordner, keine Datei."},
      {"folder missing", root / "fehlt" / "Regal.prcad", RLIM_INFINITY,
       "Den Ordner gibt es nicht." + unchanged},
  };
  // 300 bytes against a limit of 100 make the first case fail on size, while the other two fail on
  // their target.
  const std::string data = std::string(300, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quarvel::CommandOutcome outcome;
    {
      // The inner block ends the limit object's life before the checks below run.
      quarvel::testing::FileSizeLimit limit(c.file_size_limit);
      outcome =
          run("write_file", {{"path", c.target.string()},
                             {"data", QByteArray::fromStdString(data).toBase64().toStdString()}});
    }
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, prefix + c.target.string() + failed + c.reason);
    EXPECT_EQ(fileBytes(root / "Regal.prcad"), old);
    // Neither a leftover partial file nor a newly made folder fehlt may remain.
    EXPECT_EQ(namesIn(root), (std::vector<std::string>{"Ordner", "Regal.prcad"}));
  }
}

TEST_F(FsServiceTest, BadArgumentsAreRefusedWithoutTouchingFiles) {
  const auto file = (root / "b.txt").string();
  // The data lacks its padding character: 7 characters instead of 8.
  EXPECT_EQ(run("write_file", {{"path", file}, {"data", "SGFsbG8"}}).error, "Ungültige Daten");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(run("exists", json::object()).ok);
  EXPECT_FALSE(run("stat", {{"path", file}}).ok);
}

TEST_F(FsServiceTest, OptionalMembersOfTheWrongTypeAreAnsweredInGerman) {
  const auto folder = (root / "a" / "b").string();
  // A number is refused too, so 1 does not stand in for true.
  for (const json& recursive : {json(1), json("ja"), json::array(), json::object()}) {
    const auto outcome = run("mkdir", {{"path", folder}, {"recursive", recursive}});
    EXPECT_FALSE(outcome.ok) << recursive;
    EXPECT_EQ(outcome.error, "Ungültiges Argument „recursive“ für fs.mkdir");
  }
  // The refusal comes before even the parent folder a is created.
  EXPECT_FALSE(fs::exists(root / "a"));
  // Absent or null take the default; true still creates the whole chain.
  EXPECT_FALSE(run("mkdir", {{"path", folder}, {"recursive", nullptr}}).ok);
  EXPECT_TRUE(run("mkdir", {{"path", folder}, {"recursive", true}}).ok);
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
