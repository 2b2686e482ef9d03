#include "path_decoding.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "utf8_oracle.h"

namespace quarvel {
namespace {

struct DecodeCase {
  const char* header;
  std::optional<std::string> decoded;
};

TEST(PercentDecodePath, DecodesEscapesAndRefusesBadOnes) {
  const DecodeCase cases[] = {
      {"C%3A%5CProjekte%5CRegal.prcad", "C:\\Projekte\\Regal.prcad"},
      {"%2Fhome%2Fanna%2FK%C3%BCche.prcad", "/home/anna/Küche.prcad"},
      {"/home/anna/Regal+Schrank.prcad", "/home/anna/Regal+Schrank.prcad"},
      {"%2fa%2Fb", "/a/b"},
      {"/plain/C:\\unencoded", "/plain/C:\\unencoded"},
      {"/a/%F0%9F%93%90.prcad", "/a/\xF0\x9F\x93\x90.prcad"},
      {"/a/b%4", std::nullopt},        // one digit left
      {"/a/b%", std::nullopt},         // nothing left
      {"/a/%G1.prcad", std::nullopt},  // not hexadecimal
      {"/a/%1G.prcad", std::nullopt},
      {"/a/%FF.prcad", std::nullopt},        // not UTF-8
      {"/a/%C3.prcad", std::nullopt},        // UTF-8 cut short
      {"/a/%C0%AF.prcad", std::nullopt},     // overlong "/"
      {"/a/%ED%A0%80.prcad", std::nullopt},  // surrogate
      {"/a/x.prcad%00.txt", std::nullopt},   // NUL would cut the path at the system call
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode_path(c.header), c.decoded) << c.header;
  }
}

TEST(PercentDecodePath, StopsAtTheEndOfTheHeaderEvenWhenMoreBytesFollowInMemory) {
  // A header is a view into the request: the bytes after its end belong to something else.
  const std::string request = "/a/b%41/c";
  EXPECT_EQ(percent_decode_path(std::string_view(request).substr(0, 6)), std::nullopt);
  EXPECT_EQ(percent_decode_path(std::string_view(request).substr(0, 5)), std::nullopt);
  EXPECT_EQ(percent_decode_path(std::string_view(request).substr(0, 7)), "/a/bA");
}

TEST(PercentDecodePath, TakesExactlyTheValidUtf8Paths) {
  const DecodeCase named[] = {
      {"/%C2%80", "/\xC2\x80"},                // the first two-byte code point
      {"/%C0%80", std::nullopt},               // overlong NUL
      {"/%C1%BF", std::nullopt},               // overlong U+007F
      {"/%E0%A0%80", "/\xE0\xA0\x80"},         // the first three-byte code point
      {"/%E0%80%80", std::nullopt},            // overlong
      {"/%E0%9F%BF", std::nullopt},            // overlong U+07FF
      {"/%ED%9F%BF", "/\xED\x9F\xBF"},         // the last before the surrogates
      {"/%EE%80%80", "/\xEE\x80\x80"},         // the first after them
      {"/%F0%80%80%80", std::nullopt},         // overlong
      {"/%F0%90%80%80", "/\xF0\x90\x80\x80"},  // the first four-byte code point
      {"/%F4%8F%BF%BF", "/\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"/%F4%90%80%80", std::nullopt},         // above U+10FFFF
      {"/%F5%80%80%80", std::nullopt},         // leads F5 to F7 start nothing
      {"/%F7%BF%BF%BF", std::nullopt},
      {"/%C3%C0", std::nullopt},  // C0 to FF are no continuation bytes
      {"/%E2%82%FF", std::nullopt},
      {"/%80", std::nullopt},     // a continuation byte alone
      {"/%E2%82", std::nullopt},  // cut short
  };
  for (const auto& c : named) EXPECT_EQ(percent_decode_path(c.header), c.decoded) << c.header;

  const quarvel::testing::Utf8Oracle oracle;
  for (const auto& bytes : quarvel::testing::utf8_boundary_sequences()) {
    std::string header = "/a/";
    for (const char b : bytes) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(b));
      header += escape;
    }
    const bool takes = oracle.valid(bytes) && bytes.find('\0') == std::string::npos;
    const auto decoded = percent_decode_path(header);
    ASSERT_EQ(decoded.has_value(), takes) << header;
    if (takes) {
      ASSERT_EQ(*decoded, "/a/" + bytes) << header;
    }
  }
}

TEST(HeaderText, AllowsTabAndVisibleAsciiOnly) {
  EXPECT_TRUE(is_header_text("/a/b c\t~"));
  EXPECT_FALSE(is_header_text("/a/b\n"));
  EXPECT_FALSE(is_header_text("/a/K\xC3\xBC"));
  EXPECT_FALSE(is_header_text(std::string_view("/a/\x7F", 4)));
}

TEST(AbsolutePath, BeginsWithSlash) {
  EXPECT_TRUE(is_absolute_path("/Regal.prcad"));
  EXPECT_FALSE(is_absolute_path("Regal.prcad"));
  EXPECT_FALSE(is_absolute_path("./Regal.prcad"));
  EXPECT_FALSE(is_absolute_path(""));
}

}  // namespace
}  // namespace quarvel
