#include "path_decoding.h"

#include <gtest/gtest.h>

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
