#include "save_file.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace quarvel {
namespace {

using testing::read_file;
using testing::TestFolder;

// What the page's encodeURIComponent makes of a path.
std::string encode_uri_component(const std::string& text) {
  static const std::string kept = "-_.!~*'()";
  std::string encoded;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) && c < 128) {
      encoded.push_back(ch);
    } else if (kept.find(ch) != std::string::npos) {
      encoded.push_back(ch);
    } else {
      static const char* digits = "0123456789ABCDEF";
      encoded += '%';
      encoded += digits[c >> 4];
      encoded += digits[c & 15];
    }
  }
  return encoded;
}

std::map<std::string, std::string> path_header(const std::string& value) {
  return {{"path", value}};
}

CommandOutcome save_file(std::string_view body, const std::map<std::string, std::string>& headers) {
  return quarvel::save_file(body, headers, [](const std::string&) { return true; });
}

TEST(SaveFile, SavesToTheDecodedPath) {
  TestFolder folder;
  struct Case {
    std::string name;   // file name as it must arrive on disk
    bool encode_fully;  // as encodeURIComponent does it, or with the path left readable
  };
  const Case cases[] = {
      {"Regal:Fach\\links.prcad", true},  // %3A and %5C
      {"Küche.prcad", true},              // %C3%A4-style UTF-8 escapes
      {"Regal+Schrank.prcad", false},     // a plus sign stays a plus sign
      {"Tür:Rahmen\\oben.prcad", false},  // colons and backslashes left unencoded
  };
  for (const auto& c : cases) {
    const std::string target = folder.file(c.name);
    std::string header = target;
    if (c.encode_fully) {
      header = encode_uri_component(target);
    } else {
      // Only the non-ASCII bytes are escaped; ":" "\" "+" stay as they are.
      header = folder.path().string() + "/";
      for (const char ch : c.name) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 128) {
          header.push_back(ch);
        } else {
          header += encode_uri_component(std::string(1, ch));
        }
      }
    }
    const CommandOutcome outcome = save_file("Inhalt " + c.name, path_header(header));
    EXPECT_TRUE(outcome.ok) << c.name << ": " << outcome.error;
    EXPECT_TRUE(outcome.result.is_null());
    EXPECT_EQ(read_file(target), "Inhalt " + c.name);
  }
  EXPECT_EQ(folder.entries().size(), std::size(cases));
}

TEST(SaveFile, AnUmlautArrivesAsItsTwoUtf8Bytes) {
  TestFolder folder;
  const std::string header = encode_uri_component(folder.path().string()) + "%2FK%C3%A4se.prcad";
  ASSERT_TRUE(save_file("x", path_header(header)).ok);
  EXPECT_EQ(read_file(folder.file("Käse.prcad")), "x");
}

TEST(SaveFile, RefusesBadPathsAndWritesNothing) {
  TestFolder folder;
  const std::string base = encode_uri_component(folder.path().string() + "/");
  const std::map<std::string, std::string> requests[] = {
      {},                                         // header missing
      {{"other", base + "a.prcad"}},              // only other headers
      path_header("Regal.prcad"),                 // relative: a bare file name
      path_header("..%2FRegal.prcad"),            // relative with a folder step
      path_header(base + "Regal.prcad%4"),        // "%" with one character left
      path_header(base + "Regal%G1.prcad"),       // "%" followed by G
      path_header(base + "Regal%FF.prcad"),       // decoded bytes not UTF-8
      path_header(base + "Regal.prcad%00.txt"),   // NUL inside the name
      path_header(folder.file("Re\ngal.prcad")),  // control character in the header
      path_header(folder.file("Käse.prcad")),     // raw non-ASCII bytes in the header
  };
  for (const auto& headers : requests) {
    const CommandOutcome outcome = save_file("Inhalt", headers);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Ungültiger Pfad") << (headers.empty() ? "" : headers.begin()->second);
  }
  EXPECT_TRUE(folder.entries().empty());
}

TEST(SaveFile, JsonArgumentsAreRefusedAfterThePathCheck) {
  TestFolder folder;
  EXPECT_EQ(save_file_without_body(path_header(encode_uri_component(folder.file("a.prcad")))).error,
            "Ungültige Daten");
  EXPECT_EQ(save_file_without_body(path_header("a.prcad")).error, "Ungültiger Pfad");
  EXPECT_TRUE(folder.entries().empty());
}

TEST(SaveFile, RefusesFoldersAndPathsWithoutFileName) {
  TestFolder folder;
  std::filesystem::create_directory(folder.path() / "Ordner");
  EXPECT_EQ(save_file("x", path_header(encode_uri_component(folder.file("Ordner")))).error,
            "Das ist ein Ordner, keine Datei.");
  EXPECT_EQ(save_file("x", path_header("/")).error, "Das ist ein Ordner, keine Datei.");
  EXPECT_EQ(save_file("x", path_header(folder.file("fehlt") + "/..")).error,
            "Ungültiger Dateiname");
  EXPECT_EQ(save_file("x", path_header(folder.file("neu") + "/")).error, "Ungültiger Dateiname");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"Ordner"});
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "Ordner"));
}

TEST(SaveFile, APathOutsideThePermittedScopeIsRefusedAndNothingIsWritten) {
  TestFolder folder;
  const std::string target = folder.file("Schlüssel.pem");
  testing::write_file(target, "geheim");
  std::string asked;
  const PathPermission nowhere = [&](const std::string& path) {
    asked = path;
    return false;
  };
  for (const PathPermission& permitted : {nowhere, PathPermission()}) {
    const CommandOutcome outcome =
        quarvel::save_file("fremd", path_header(encode_uri_component(target)), permitted);
    EXPECT_EQ(outcome.error,
              "Zugriff verweigert: \u201E" + target + "\u201C liegt nicht im erlaubten Bereich.");
  }
  EXPECT_EQ(asked, target);  // the decoded path is what the scope judges
  EXPECT_EQ(read_file(target), "geheim");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"Schlüssel.pem"});
}

}  // namespace
}  // namespace quarvel
