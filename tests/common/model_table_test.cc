/*
 * Checks how a program's own name selects a printer model, and what is printed when it selects
 * none. Both tests run tables of names through the lookup or the report and compare whole strings.
 * The second then feeds the names the report advertises back into the lookup, so the message and
 * the table cannot drift apart.
 */
#include "common/model_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(ResolveModelTest, FirstKeyInTableOrderWins) {
  // The whole path is searched, not just its last part: the 310 in /srv/u310/ beats rx4410e.
  // Position in the name does not count either: x330_340 and x340_330 both give mk330 in
  // mediactl's order and mk340rx in optconf's. Case matters, and rx4430ewd must not be taken for
  // the rx4430e it contains.
  static const struct {
    const char* programName;
    const char* paperSizeTool;    // expected with mediactl's order
    const char* printConfigTool;  // expected with optconf's order
  } kCases[] = {
      {"mediactl_rx4410e", "rx4410e", "rx4410e"},
      {"mediactl_rx4430ewd", "rx4430ewd", "rx4430ewd"},
      {"mediactl_rx4430e", "rx4430e", "rx4430e"},
      {"/srv/u310/mediactl_rx4410e", "mk310", "mk310"},
      {"mediactl_mk340rx", "mk340rx", "mk340rx"},
      {"x330_340", "mk330", "mk340rx"},
      {"x340_330", "mk330", "mk340rx"},
      {"optconf_mk360wl", "mk360wl", "mk360wl"},
      {"optconf_rx4420c", "rx4420c", "rx4420c"},
      {"mediactl_RX4410E", nullptr, nullptr},
      {"mediactl", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    const char* paper = ResolveModel(c.programName, TrialOrder::kMediactl);
    const char* config = ResolveModel(c.programName, TrialOrder::kOptconf);
    // EXPECT_STREQ takes null pointers and tells them from "", so a name without a model must
    // yield nullptr.
    EXPECT_STREQ(c.paperSizeTool, paper) << c.programName;
    EXPECT_STREQ(c.printConfigTool, config) << c.programName;
  }
}

// Every name listed selects the model it names, in the table's order.
TEST(ReportNameWithoutModelTest, NamesEveryInstalledName) {
  static const struct {
    const char* programName;
    const char* tool;
    // The line starts with the last path component but quotes the full path, with control bytes
    // shown as '?'. The suggested names are built from tool, not from the program name.
    const char* line;
  } kCases[] = {
      {"mediactl", "mediactl",
       "mediactl: no model in the program name 'mediactl'; the names are mediactl_mk310, "
       "mediactl_mk320, mediactl_mk330, mediactl_mk340rx, mediactl_mk360wl, mediactl_rx4410e, "
       "mediactl_rx4420c, mediactl_rx4430ewd, mediactl_rx4430e\n"},
      {"/usr/sbin/optconf_RX4410E", "optconf",
       "optconf_RX4410E: no model in the program name '/usr/sbin/optconf_RX4410E'; the names are "
       "optconf_mk310, optconf_mk320, optconf_mk330, optconf_mk340rx, optconf_mk360wl, "
       "optconf_rx4410e, optconf_rx4420c, optconf_rx4430ewd, optconf_rx4430e\n"},
      {"/tmp/\x1B]0;x\x07/mediactl", "mediactl",
       "mediactl: no model in the program name '/tmp/?]0;x?/mediactl'; the names are "
       "mediactl_mk310, mediactl_mk320, mediactl_mk330, mediactl_mk340rx, mediactl_mk360wl, "
       "mediactl_rx4410e, mediactl_rx4420c, mediactl_rx4430ewd, mediactl_rx4430e\n"},
  };
  for (const auto& c : kCases) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    ReportNameWithoutModel(stream, c.programName, c.tool);
    // The stream sets text and size on a flush or close, so it is closed before they are read; the
    // buffer is then the caller's to free.
    fclose(stream);
    const std::string line(text, size);
    free(text);
    EXPECT_EQ(c.line, line) << c.programName;
  }
  for (const char* name : {"mediactl_mk310", "mediactl_mk320", "mediactl_mk330", "mediactl_mk340rx",
                           "mediactl_mk360wl", "mediactl_rx4410e", "mediactl_rx4420c",
                           "mediactl_rx4430ewd", "mediactl_rx4430e"}) {
    // Skips the 9 characters of "mediactl_", leaving the model.
    EXPECT_STREQ(name + 9, ResolveModel(name)) << name;
  }
}
