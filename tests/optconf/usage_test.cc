#include "optconf/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "optconf/option_table.h"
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

TEST(KxCaptionTest, FullListing) {
  RcInfo info = BuiltInRcInfo();
  info.params[6].min = -5;  // Brightness
  info.params[6].max = 5;
  info.params[7].min = 0;   // Contrast as the file left it
  info.params[0].max = 99;  // Copies is never listed
  CustomMediaList list;
  ASSERT_EQ(1, AddCustomMedia(&list, "MyLabel", "KxL073E064A1B2C"));
  ASSERT_EQ(2, AddCustomMedia(&list, "A Long Label", "KxL0C28032B0001"));
  ASSERT_EQ(3, AddCustomMedia(&list, "30x30", "KxL0528032B0002"));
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

}  // namespace
