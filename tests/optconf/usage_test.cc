#include "optconf/usage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "optconf/option_table.h"
#include "tests/optconf/label_list.h"
#include "tests/optconf/usage_listing.h"
#include "tests/support/test_support.h"

namespace {

TEST(KxCaptionTest, HeadingOnly) {
  const RcInfo info = BuiltInRcInfo();
  CustomMediaList list;
  CapturedStream out;
  EXPECT_EQ(0, KxCaption("optconf_rx4410e", out.file(), nullptr, 1, &info, &list));
  EXPECT_EQ(
      "Usage:\n"
      "optconf_rx4410e -P [printer name] <[option command] [setting]>...\n"
      "\n",
      out.Text());
}

TEST(KxSynopsisTest, TheTwoFormsOfARun) {
  CapturedStream out;
  EXPECT_EQ(0, KxSynopsis("optconf_rx4410e", out.file()));
  EXPECT_EQ(
      " optconf_rx4410e -P <queue>\n"
      "   lists the settings with their switches and choices or ranges, and the label formats.\n"
      " optconf_rx4410e -P <queue> <switch> <value> ...\n"
      "   changes settings, for example -copy 2 -cutend ON; optconf(8) has every switch.\n",
      out.Text());
}

// Label names come from the function file, which anyone who may write the
// tree can fill: the listing must not send their escape sequences to the
// terminal of whoever lists them, nor C1 controls or bytes that are not
// UTF-8. Valid UTF-8 stays.
TEST(KxCaptionTest, ControlBytesOfLabelNamesAreShownAsQuestionMarks) {
  const RcInfo info = BuiltInRcInfo();
  CustomMediaList list;
  ASSERT_EQ(4, AddLabels(&list, {{"\x1B[2J\x1B]0;pwned\x07", "KxL073E064A1B2C"},
                                 {"Bell\aTab\tCR\rDel\x7F", "KxL073E064A1B2D"},
                                 {"\xC3\xA9tiquette", "KxL073E064A1B2E"},
                                 {"CSI\xC2\x9B"
                                  "2J lone\xC2 over\xC0\xAF",
                                  "KxL073E064A1B2F"}}));
  CapturedStream out;
  EXPECT_EQ(0, KxCaption("optconf_rx4410e", out.file(), "q", 0, &info, &list));
  const std::string text = out.Text();
  EXPECT_NE(std::string::npos, text.find("   58X1      : 58mm\n"
                                         "   ?[2J?]0;pwned? : ?[2J?]0;pwned?\n"
                                         "   Bell?Tab?CR?Del? : Bell?Tab?CR?Del?\n"
                                         "   \xC3\xA9tiquette : \xC3\xA9tiquette\n"
                                         "   CSI?2J lone? over?? : CSI?2J lone? over??\n"
                                         " -rcfile \n"))
      << text;
  for (char control : {'\x1B', '\a', '\t', '\r', '\x7F', '\x9B', '\xC0'}) {
    EXPECT_EQ(std::string::npos, text.find(control)) << static_cast<int>(control);
  }
}

TEST(KxCaptionTest, FullListing) {
  RcInfo info = BuiltInRcInfo();
  info.params[6].min = -5;  // Brightness
  info.params[6].max = 5;
  info.params[7].min = 0;   // Contrast as the file left it
  info.params[0].max = 99;  // Copies is never listed
  CustomMediaList list;
  ASSERT_EQ(3, AddLabels(&list, {{"MyLabel", "KxL073E064A1B2C"},
                                 {"A Long Label", "KxL0C28032B0001"},
                                 {"30x30", "KxL0528032B0002"}}));
  CapturedStream out;
  EXPECT_EQ(0, KxCaption("optconf_rx4410e", out.file(), "RX-4410E", 0, &info, &list));
  EXPECT_EQ(std::string("Usage on RX-4410E:\n"
                        "optconf_rx4410e -P RX-4410E <[option command] [setting]>...\n"
                        "\n") +
                kListingCutendToCompress +
                " -brit  : Brightness\n"
                "   (-5 ~ 5) :   numerical value\n"
                " -cont  : Contrast\n"
                "   (0 ~ 0) :   numerical value\n" +
                kListingHalftoneToStandardMedia +
                "   MyLabel   : MyLabel\n"
                "   A Long Label : A Long Label\n"
                "   30x30     : 30x30\n"
                " -rcfile \n"
                "   The rc file full path\n",
            out.Text());
}

// Thousands of labels, of every name length from 1 to 99, fill the listing
// far beyond any buffer; each line must still be what "   %-9s : %s\n"
// makes of the name.
TEST(KxCaptionTest, ManyLabelsAreListedLineForLine) {
  const RcInfo info = BuiltInRcInfo();
  CustomMediaList list;
  std::string expected;
  constexpr int kCount = 6000;
  std::set<std::string> kept;
  {
    CustomMediaBatch batch(&list);
    for (int i = 0; i < kCount; ++i) {
      const std::string number = std::to_string(i);
      const size_t length = 1 + static_cast<size_t>(i) % 99;
      // Unique where the number fits the length; the few shorter names
      // repeat and are refused, the identifiers being all different.
      const std::string name = length >= number.size()
                                   ? std::string(length - number.size(), 'n') + number
                                   : number.substr(0, length);
      batch.Add(name, "KxL" + number);
      if (!kept.insert(name).second) continue;
      char line[256];
      snprintf(line, sizeof line, "   %-9s : %s\n", name.c_str(), name.c_str());
      expected += line;
    }
    ASSERT_TRUE(batch.End());
  }
  ASSERT_EQ(kept.size(), list.entries().size());
  ASSERT_GT(list.entryCount(), kCount / 2);
  CapturedStream out;
  EXPECT_EQ(0, KxCaption("optconf_rx4410e", out.file(), "q", 0, &info, &list));
  const std::string text = out.Text();
  const std::string before =
      "   60x60     : 60mm x 60mm\n   57X1      : 57mm\n   58X1      : 58mm\n";
  const size_t start = text.find(before);
  ASSERT_NE(std::string::npos, start);
  const size_t end = text.find(" -rcfile \n");
  ASSERT_NE(std::string::npos, end);
  const size_t first = start + before.size();
  EXPECT_TRUE(text.compare(first, end - first, expected) == 0) << "the label lines differ";
}

}  // namespace
