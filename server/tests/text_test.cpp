// The shared text helpers on what people and protocols hand them.
#include "text.h"

#include <gtest/gtest.h>

namespace ternova::service::text {
namespace {

TEST(Text, TrimAndLowerTouchOnlyAscii) {
  struct Case {
    std::string_view input, trimmed, lowered;
  } cases[] = {
      {"  Lan@Demo.TEST \t\r\n", "Lan@Demo.TEST", "  lan@demo.test \t\r\n"},
      {"\f\vMulti-Part/Form-Data\v", "Multi-Part/Form-Data", "\f\vmulti-part/form-data\v"},
      {"", "", ""},
      {" \t ", "", " \t "},
      // A no-break space is text, and letters outside ASCII keep their case.
      {"\xC2\xA0ĐỨC ", "\xC2\xA0ĐỨC", "\xC2\xA0ĐỨc "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.input), c.trimmed) << c.input;
    EXPECT_EQ(trimmed(c.input), c.trimmed) << c.input;
    EXPECT_EQ(lower(c.input), c.lowered) << c.input;
  }
}

TEST(Text, CountsCharactersNotBytes) {
  struct Case {
    std::string_view input;
    std::size_t length;
  } cases[] = {{"", 0}, {"Lan", 3}, {"Đỗ Thị Hà", 9}, {"Nguye\xCC\x82\xCC\x83n", 8}, {"🐶 Mực", 5}};
  for (const auto& c : cases) EXPECT_EQ(utf8_length(c.input), c.length) << c.input;
}

TEST(Text, FoldsVietnameseMarksAndDStroke) {
  struct Case {
    std::string_view input, folded;
  } cases[] = {
      {"Nguyễn Văn ĐỨC", "nguyen van duc"},
      {"Đỗ Thị", "do thi"},
      {"Hồ Thị Ánh Tuyết", "ho thi anh tuyet"},
      // Decomposed input (a base letter and combining marks) folds the same way.
      {"Nguye\xCC\x82\xCC\x83n", "nguyen"},
      {"Mèo 🐱 MƯỚP", "meo 🐱 muop"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_search_text(c.input), c.folded) << c.input;
}

}  // namespace
}  // namespace ternova::service::text
