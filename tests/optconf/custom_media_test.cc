#include "optconf/custom_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/optconf/label_list.h"

namespace {

using Listed = std::vector<std::pair<std::string, std::string>>;

// The entries of list, name and identifier.
Listed ListedOf(const CustomMediaList& list) {
  Listed texts;
  for (const CustomMediaEntry& entry : list.entries()) {
    texts.emplace_back(entry.mediaName, entry.mediaId);
  }
  return texts;
}

// What a list holds after the pairs, added in turn: a name longer than 99
// bytes or an identifier longer than 32 is refused, a text ends at its
// first NUL, and a pair whose name or identifier an entry before it has is
// dropped. The batch must give the same, at the cost of one pass.
template <typename Pairs>
Listed AddedInTurn(const Pairs& pairs) {
  Listed kept;
  for (const auto& pair : pairs) {
    const std::string_view name(pair.name);
    const std::string_view id(pair.id);
    if (name.size() > kLabelNameMax || id.size() > kMaxCustomMediaId) continue;
    const std::string shortName(name.substr(0, name.find('\0')));
    const std::string shortId(id.substr(0, id.find('\0')));
    const bool taken = std::any_of(kept.begin(), kept.end(), [&](const auto& entry) {
      return entry.first == shortName || entry.second == shortId;
    });
    if (!taken) kept.emplace_back(shortName, shortId);
  }
  return kept;
}

TEST(CustomMediaBatchTest, RefusesLongTextsAndDuplicates) {
  CustomMediaList list;
  // A name as long as mediactl takes one; an identifier of at most 32.
  const std::string name99(99, 'n');
  const std::string id32(32, 'i');
  const std::string name100 = name99 + "n";
  const std::string id33 = id32 + "i";
  EXPECT_EQ(3, AddLabels(&list, {{name99, "KxL63000000000A"},
                                 {name100, "KxL64000000000B"},
                                 {"Second", id32},
                                 {"Third", id33},
                                 // The same name with another identifier, the
                                 // same identifier under another name.
                                 {"Second", "KxL06000000000C"},
                                 {"Other", "KxL63000000000A"},
                                 {"", "KxL00000000000D"},
                                 {"", "KxL00000000000E"}}));

  ASSERT_EQ(3, list.entryCount());
  EXPECT_EQ(name99, list.entries()[0].mediaName);
  EXPECT_STREQ("KxL63000000000A", list.entries()[0].mediaId);
  EXPECT_STREQ("Second", list.entries()[1].mediaName);
  EXPECT_EQ(id32, list.entries()[1].mediaId);
  EXPECT_EQ(1, list.FindByName("Second"));
  EXPECT_EQ(2, list.FindById("KxL00000000000D"));
  EXPECT_EQ(-1, list.FindById("KxL06000000000C"));
  EXPECT_EQ(-1, list.FindById("KxL64000000000B"));
  EXPECT_EQ(-1, list.FindByName("Third"));
  EXPECT_EQ(-1, list.FindByName("Other"));
  EXPECT_EQ(-1, list.selectedEntry);
}

TEST(CustomMediaBatchTest, ManyEntriesKeepTheirOrder) {
  CustomMediaList list;
  constexpr int kCount = 20000;
  {
    CustomMediaBatch batch(&list);
    for (int i = 0; i < kCount; ++i) {
      const std::string text = std::to_string(i);
      batch.Add("L" + text, "KxL" + text);
    }
    ASSERT_TRUE(batch.End());
  }
  // Each pair kept, at its place.
  ASSERT_EQ(kCount, list.entryCount());
  for (int i = 0; i < kCount; ++i) {
    const std::string text = std::to_string(i);
    ASSERT_EQ("L" + text, list.entries()[static_cast<size_t>(i)].mediaName);
    ASSERT_EQ("KxL" + text, list.entries()[static_cast<size_t>(i)].mediaId);
  }
  EXPECT_EQ(kCount, AddLabels(&list, {{"L5", "KxLnew"}}));
  EXPECT_STREQ("L12345", list.entries()[12345].mediaName);
  EXPECT_EQ(19999, list.FindById("KxL19999"));
}

TEST(CustomMediaBatchTest, AddsAsInTurn) {
  // Duplicates within one batch and across batches, texts too long, and a
  // pair refused for a duplicate that a later pair would have matched.
  struct Pair {
    std::string name;
    std::string id;
  };
  const std::string name100(100, 'n');
  const std::string id33(33, 'i');
  const Pair pairs[] = {
      {"A", "KxL1"}, {"B", "KxL2"}, {"A", "KxL3"}, {"C", "KxL2"}, {name100, "KxL4"},
      {"D", "KxL3"}, {"E", "KxL5"}, {"F", id33},   {"", "KxL6"},  {"G", ""},
      {"", "KxL7"},  {"H", ""},     {"KxL1", "A"}, {"I", "KxL8"}, {"J", "KxL9"},
      {"K", "KxLa"}, {"I", "KxLb"}, {"L", "KxL8"}, {"M", "KxLc"}, {"E", "KxLd"},
  };
  constexpr size_t kCount = std::size(pairs);
  const Listed inTurn = AddedInTurn(pairs);
  EXPECT_EQ(11u, inTurn.size());
  // Batches of several sizes, and a batch of one pair before them.
  for (size_t step : {size_t{1}, size_t{3}, kCount}) {
    for (bool singleFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << step << (singleFirst ? " after a single addition" : ""));
      CustomMediaList together;
      size_t at = 0;
      if (singleFirst) {
        AddLabels(&together, {{pairs[0].name, pairs[0].id}});
        at = 1;
      }
      while (at < kCount) {
        CustomMediaBatch batch(&together);
        for (size_t end = std::min(at + step, kCount); at < end; ++at) {
          batch.Add(pairs[at].name, pairs[at].id);
        }
      }
      ASSERT_EQ(inTurn, ListedOf(together));
      for (size_t i = 0; i < together.entries().size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(i), together.FindByName(together.entries()[i].mediaName));
        EXPECT_EQ(static_cast<int32_t>(i), together.FindById(together.entries()[i].mediaId));
      }
      // A batch of one pair after the others still refuses duplicates.
      EXPECT_EQ(11, AddLabels(&together, {{"A", "KxLnew"}}));
      EXPECT_EQ(11, AddLabels(&together, {{"New", "KxL9"}}));
      EXPECT_EQ(12, AddLabels(&together, {{"New", "KxLnew"}}));
    }
  }
}

TEST(CustomMediaBatchTest, TextsWithTheSameHashAreToldApart) {
  // Pairs of different texts that share the 32-bit value of a multiply and
  // rotate hash without a key: both are kept, and a true duplicate of
  // either is still refused.
  CustomMediaList list;
  {
    CustomMediaBatch batch(&list);
    for (int i = 0; i < 1000; ++i) {
      batch.Add("N" + std::to_string(i), "KxLN" + std::to_string(i));
    }
    batch.Add("L12497", "KxL000000004723");
    batch.Add("L154071", "KxL0000000122CF");
    batch.Add("L12497", "KxL0000000045D6");  // a name kept before
    batch.Add("L19951", "KxL0000000122CF");  // an identifier kept before
    batch.Add("L166085", "KxL00000001EE39");
    batch.Add("N5", "KxLother");  // a name from the start of the batch
  }
  ASSERT_EQ(1003, list.entryCount());
  EXPECT_STREQ("L12497", list.entries()[1000].mediaName);
  EXPECT_STREQ("L154071", list.entries()[1001].mediaName);
  EXPECT_STREQ("KxL0000000122CF", list.entries()[1001].mediaId);
  EXPECT_STREQ("L166085", list.entries()[1002].mediaName);
  EXPECT_EQ(1001, list.FindByName("L154071"));
  EXPECT_EQ(-1, list.FindByName("L19951"));
  EXPECT_EQ(1000, list.FindById("KxL000000004723"));
  EXPECT_EQ(1001, list.FindById("KxL0000000122CF"));
  EXPECT_EQ(-1, list.FindById("KxL0000000045D6"));
}

// At least wanted pairs of texts, prefix and a number, each pair sharing
// the hash by which a batch of this process tells texts apart: found by
// sorting the hashes of texts 400,000 at a time (about 18 such pairs are
// expected among the first 400,000).
std::vector<std::pair<std::string, std::string>> SameHashTexts(const std::string& prefix,
                                                               size_t wanted) {
  const HashKey key = ProcessHashKey();
  constexpr uint32_t kStep = 400000;
  std::vector<uint64_t> sorted;
  std::vector<std::pair<std::string, std::string>> pairs;
  char text[32];
  for (uint32_t texts = kStep; pairs.size() < wanted; texts += kStep) {
    for (auto i = static_cast<uint32_t>(sorted.size()); i < texts; ++i) {
      const int size = snprintf(text, sizeof text, "%s%u", prefix.c_str(), i);
      const std::string_view view(text, static_cast<size_t>(size));
      sorted.push_back(uint64_t{CustomMediaTextHash(key, view)} << 32 | i);
    }
    std::sort(sorted.begin(), sorted.end());
    pairs.clear();
    for (size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i] >> 32 != sorted[i - 1] >> 32) continue;
      pairs.emplace_back(prefix + std::to_string(sorted[i - 1] & 0xFFFFFFFF),
                         prefix + std::to_string(sorted[i] & 0xFFFFFFFF));
    }
  }
  return pairs;
}

TEST(CustomMediaBatchTest, TextsWithTheSameKeyedHashAreToldApart) {
  const auto names = SameHashTexts("N", 3);
  const auto ids = SameHashTexts("KxL", 2);
  const auto& [a0, b0] = names[0];
  const auto& [a1, b1] = names[1];
  const auto& [a2, b2] = names[2];
  const auto& [x0, y0] = ids[0];
  const auto& [x1, y1] = ids[1];
  struct Pair {
    std::string name;
    std::string id;
    bool kept;
  };
  const std::vector<Pair> pairs = {
      {a0, "KxL1", true},   // first of a name pair
      {b0, "KxL2", true},   // another name of the same hash
      {b0, "KxL3", false},  // the name kept just before
      {"P", x0, true},      // first of an identifier pair
      {"Q", y0, true},      // another identifier of the same hash
      {"R", y0, false},     // the identifier kept just before
      {a1, "KxL1", false},  // the identifier of the first pair
      {b1, "KxL4", true},   // beside a name refused, never kept
      {a1, "KxL5", true},   // that name, now kept
      {"S", x1, true},      // first of another identifier pair
      {"T", x1, false},     // the identifier kept just before
      {"U", y1, true},      // the other identifier of that hash
      {a0, "KxL6", false},  // the name of the first pair
  };
  std::vector<std::string> expected;
  for (const Pair& pair : pairs) {
    if (pair.kept) expected.push_back(pair.name + "=" + pair.id);
  }
  auto listed = [](const CustomMediaList& list) {
    std::vector<std::string> texts;
    for (const CustomMediaEntry& entry : list.entries()) {
      texts.push_back(std::string(entry.mediaName) + "=" + entry.mediaId);
    }
    return texts;
  };
  CustomMediaList together;
  {
    CustomMediaBatch batch(&together);
    for (const Pair& pair : pairs) batch.Add(pair.name, pair.id);
    ASSERT_TRUE(batch.End());
  }
  EXPECT_EQ(expected, listed(together));
  EXPECT_EQ(1, together.FindByName(b0));
  EXPECT_EQ(3, together.FindById(y0));

  // Against entries from before the batch.
  CustomMediaList before;
  ASSERT_EQ(1, AddLabels(&before, {{a2, "KxL7"}}));
  {
    CustomMediaBatch batch(&before);
    batch.Add(b2, "KxL8");
    batch.Add(a2, "KxL9");
    batch.Add("V", "KxL7");
  }
  EXPECT_EQ((std::vector<std::string>{a2 + "=KxL7", b2 + "=KxL8"}), listed(before));
}

TEST(CustomMediaBatchTest, AnyBoundsGiveTheSameList) {
  // Bounds that hold every pair, bounds that the pairs outgrow (entries
  // and texts then go on in memory from malloc), no bounds; batches of one
  // pair after the batch, across the end of the room it had.
  struct Pair {
    std::string name;
    std::string id;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < 900; ++i) {
    char name[16];
    char id[16];
    snprintf(name, sizeof name, "L%d", i % 7 == 6 ? i - 3 : i);    // some names taken
    snprintf(id, sizeof id, "KxL%04X", i % 11 == 10 ? i - 5 : i);  // some identifiers taken
    pairs.push_back({name, id});
  }
  // Bounds of 300 pairs make room for 512 entries (4 KiB pages hold 256): the
  // batch of 400 fits, the additions after it do not.
  static const struct {
    size_t pairs;
    size_t textBytes;
    size_t inBatch;  // the pairs from pairs[0] on that go in through the batch
  } kCases[] = {
      {0, 0, 900},       {1, 1, 900},    {3, 40, 900}, {900, 900 * 20, 900},
      {300, 20000, 400}, {300, 20, 400}, {1, 1, 0},
  };
  const Listed inTurn = AddedInTurn(pairs);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pairs << " pairs, " << c.textBytes << " bytes, "
                                    << c.inBatch << " in the batch");
    CustomMediaList list;
    {
      CustomMediaBatch batch(&list, CustomMediaBounds{c.pairs, c.textBytes});
      for (size_t i = 0; i < c.inBatch; ++i) batch.Add(pairs[i].name, pairs[i].id);
      ASSERT_TRUE(batch.End());
    }
    for (size_t i = c.inBatch; i < pairs.size(); ++i) {
      AddLabels(&list, {{pairs[i].name, pairs[i].id}});
    }
    ASSERT_EQ(inTurn, ListedOf(list));
    // The texts stay where they are as the list grows.
    const char* first = list.entries()[0].mediaName;
    const int count = list.entryCount();
    EXPECT_EQ(count, AddLabels(&list, {{"L0", "KxLnew"}}));
    EXPECT_EQ(count + 1, AddLabels(&list, {{"New", "KxLnew"}}));
    EXPECT_EQ(count, list.FindById("KxLnew"));
    EXPECT_EQ(first, list.entries()[0].mediaName);
  }
}

TEST(CustomMediaBatchTest, TextsEndAtTheirFirstNul) {
  // A text is kept up to its first NUL, as its C text ends there; a lookup
  // of a text with a NUL finds nothing.
  using std::string_view_literals::operator""sv;
  CustomMediaList together;
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"Ab\0c"sv, "KxL1"sv}, {"Ab"sv, "KxL2"sv},   {"Cd"sv, "KxL1\0x"sv},
      {"Ef"sv, "KxL3\0"sv},  {"\0Gh"sv, "KxL4"sv}, {""sv, "KxL5"sv},
  };
  {
    CustomMediaBatch batch(&together);
    for (const auto& [name, id] : pairs) batch.Add(name, id);
  }
  ASSERT_EQ(3, together.entryCount());
  EXPECT_STREQ("Ab", together.entries()[0].mediaName);
  EXPECT_STREQ("KxL1", together.entries()[0].mediaId);
  EXPECT_STREQ("Ef", together.entries()[1].mediaName);
  EXPECT_STREQ("KxL3", together.entries()[1].mediaId);
  EXPECT_STREQ("", together.entries()[2].mediaName);
  EXPECT_STREQ("KxL4", together.entries()[2].mediaId);
  EXPECT_EQ(0, together.FindByName("Ab"));
  EXPECT_EQ(-1, together.FindByName("Ab\0c"sv));
  EXPECT_EQ(-1, together.FindById("KxL3\0"sv));
  EXPECT_EQ(2, together.FindByName(""));
  EXPECT_EQ(-1, together.FindById(""));
}

TEST(CustomMediaBatchTest, TextsStayWhereTheyAreAsTheListGrows) {
  CustomMediaList list;
  ASSERT_EQ(1, AddLabels(&list, {{"One", "KxL1"}}));
  const char* name = list.entries()[0].mediaName;
  {
    CustomMediaBatch batch(&list);
    for (int i = 0; i < 5000; ++i) {
      const std::string text = std::to_string(i);
      batch.Add("L" + text, "KxL0" + text);
    }
  }
  ASSERT_EQ(5001, list.entryCount());
  for (int i = 0; i < 5000; ++i) {
    const std::string text = std::to_string(i);
    ASSERT_EQ("L" + text, list.entries()[static_cast<size_t>(i) + 1].mediaName);
    ASSERT_EQ("KxL0" + text, list.entries()[static_cast<size_t>(i) + 1].mediaId);
  }
  EXPECT_EQ(name, list.entries()[0].mediaName);
  EXPECT_STREQ("One", list.entries()[0].mediaName);
  EXPECT_EQ(0, list.FindById("KxL1"));
  EXPECT_EQ(4000, list.FindByName("L3999"));
}

}  // namespace
