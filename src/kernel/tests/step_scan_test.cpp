// The look over STEP text before the reader: sound files pass, whatever would overflow the
// reader's stack or keep it busy for minutes is refused, and text inside strings and comments
// does not count.

#include "modelling/step_scan.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <filesystem>
#include <fstream>

#include "hostile_step.h"
#include "modelling/step_text.h"

namespace quarvel::kernel {
namespace {

using namespace testing;

// Joins the copies with commas between them and none at the end: "#1" three times gives
// "#1,#1,#1", and a count of 0 gives an empty string.
std::string repeated(const std::string& item, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + item;
  return out;
}

TEST(StepScan, SoundFilesPassAndHostileOnesAreRefusedWithTheirReason) {
  const std::string written = toStepText(
      {BRepPrimAPI_MakeBox(10, 20, 30).Shape(), BRepPrimAPI_MakeCylinder(5, 40).Shape()});
  // The only real references run from #2 to #3 to #1 and stop there. Were the #1 in the string
  // counted, the point would refer to itself and be refused as a cycle. A doubled quote stays
  // inside its string, so the parentheses after it open nothing.
  const std::string oddText = stepFile(
      "/* a comment ((((( #1 */\n#1=CARTESIAN_POINT('#1 ''(((( it''s',(0.,0.,0.));\n"
      "#2=PRODUCT('#2','(((','',(#3));\n#3=PRODUCT_CONTEXT('',#1,'');\n");
  // Each list holds 45,000 references, under the 50,000 that pass as a single list below, so list
  // length cannot be what refuses this text; the 180,000 together in one entity do.
  const std::string fourLongLists = stepFile(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n" +
      std::string("#2=FOUR_LISTS((" + repeated("#1", 45'000) + "),(" + repeated("#1", 45'000) +
                  "),(" + repeated("#1", 45'000) + "),(" + repeated("#1", 45'000) + "));\n"));
  struct Case {
    const char* what;
    std::string text;
    std::string refusal;  // empty: passes
  };
  // Limits are tested from both sides: 31 levels pass and 32 do not, 50,000 points pass and 50,001
  // do not. In the rows about the end of the data, XEND-ISO-10303-21 ends nothing, so #2 is still
  // read and closes a cycle, while the small-letter form ends the data and leaves #2 undefined.
  const Case cases[] = {
      {"written by the kernel", written, ""},
      {"quotes, hashes and parentheses in strings and comments", oddText, ""},
      {"a chain of 900 edges", edgeChain(900, false), ""},
      {"31 lists deep", nestedList(31), ""},
      {"a loop of 50,000 points", longPolyLoop(50'000), ""},
      {"an edge that names itself", selfReferringEdge(), "reference cycle through #5"},
      {"a cycle through three edges", edgeChain(3, true), "reference cycle through #5"},
      {"a chain of 5,000 edges", edgeChain(5000, false), "reference chain"},
      {"32 lists deep", nestedList(32), "nesting"},
      {"200,000 lists deep", nestedList(200'000), "nesting"},
      {"a loop of 50,001 points", longPolyLoop(50'001), "list length"},
      {"a loop of 2,000,000 points", longPolyLoop(2'000'000), "list length"},
      {"6,000 rows in one entity", stepFile("#1=ROWS(" + repeated("(1.,2.)", 6000) + ");\n"),
       "sublists"},
      {"four lists of 45,000 in one entity", fourLongLists, "quadratic work"},
      {"a reference to a number not defined",
       stepFile("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=POLY_LOOP('',(#1,#3));\n"),
       "#3 not defined"},
      {"a number defined twice",
       stepFile("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#1=CARTESIAN_POINT('',(1.,0.,0.));\n"),
       "#1 defined twice"},
      {"a string that ends only at a quote before a comma",
       stepFile("#1=PRODUCT('a'b''c',(#2));\n#2=PRODUCT_CONTEXT('',#1,'');\n"),
       "reference cycle through #1"},
      {"a stray quote between entities",
       stepFile("#1=DIRECTION 1 }'));\n#2=CARTESIAN_POINT('',(0.,0.,0.));\n"), "syntax"},
      {"a semicolon inside parameters", stepFile("#1=CARTESIAN_POINT('',(0.;0.));\n"), "syntax"},
      {"an entity without its semicolon", stepFile("#1=CARTESIAN_POINT('',(0.,0.,0.))\n"),
       "syntax"},
      {"the end of the data inside a name",
       stepFile("#1=THING(#2);\nXEND-ISO-10303-21;\n#2=THING(#1);\n"),
       "reference cycle through #1"},
      {"the end of the data, in small letters",
       stepFile("#1=THING(#2);\nend-iso-10303-21;\n#2=THING(#1);\n"), "#2 not defined"},
      {"25,000 parameters of one entity",
       stepFile("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=MANY(" + repeated("#1", 25'000) + ");\n"),
       "quadratic work"},
  };
  for (const Case& c : cases) {
    // The whole refusal is compared, so a text refused for another reason than its row names fails
    // too. EXPECT lets the remaining rows run.
    EXPECT_EQ(scanStepText(c.text).refusal, c.refusal) << c.what;
  }
}

TEST(StepScan, FilesFromOutsidePass) {
  const std::filesystem::path folder = "/usr/share/opencascade/data/step";
  // Open CASCADE's own samples come with occt-misc, which scripts/setup installs.
  ASSERT_TRUE(std::filesystem::exists(folder))
      << "Open CASCADE's sample STEP files are missing: " << folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    // These iterators keep whitespace, which `>>` would skip. The extra parentheses keep the line
    // from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const StepScan scan = scanStepText(text);
    EXPECT_EQ(scan.refusal, "") << entry.path();
    // An empty refusal alone would also suit a scan that stopped early; the count shows that it
    // went through the entities.
    EXPECT_GT(scan.entities, 1000u) << entry.path();
  }
}

}  // namespace
}  // namespace quarvel::kernel
