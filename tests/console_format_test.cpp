// The plain number format and the field templates, character for character.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console_support.h"

namespace {

using console::FormatNumber;
using console::FormatTemplate;
using console::Value;
using console_test::ErrorOf;

TEST(PlainNumberFormat, SignPositionDigitsAndATrailingBlank) {
  const std::pair<float, const char*> cases[] = {
      {12.0f, " 12 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {-3.0f, "-3 "},
      {0.25f, " .25 "},
      {-0.5f, "-.5 "},
      {1234567.0f, " 1234567 "},
      {9999999.0f, " 9999999 "},
      {12345678.0f, " 1.234568E+07 "},
      {12345675.0f, " 1.234568E+07 "},  // a half, rounded up
      {10000000.0f, " 1E+07 "},
      {-12345678.0f, "-1.234568E+07 "},
      {3.14159265f, " 3.141593 "},
      {100.5f, " 100.5 "},
      {0.1f, " .1 "},
      {0.0000001f, " .0000001 "},
      {0.00000001f, " 1E-08 "},
      {1.5e-10f, " 1.5E-10 "},
      {3.0e38f, " 3E+38 "},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(FormatNumber(value), expected) << value;
}

struct TemplateCase {
  const char* fieldTemplate;
  std::vector<Value> values;
  const char* expected;
};

TEST(FieldTemplates, RenderEveryFieldExactly) {
  // clang-format off
  const TemplateCase cases[] = {
      {"EFF:###%", {85.0f}, "EFF: 85%"},
      {"EFF:###%", {100.0f}, "EFF:100%"},
      {"EFF:###%", {1000.0f}, "EFF:%1000%"},
      {"DAMAGE: ##.#", {5.25f}, "DAMAGE:  5.3"},
      {"DAMAGE: ##.#", {0.0f}, "DAMAGE:  0.0"},
      {"DAMAGE: ##.#", {99.96f}, "DAMAGE: %100.0"},
      {"   [ ## ## ## ]", {1.0f, 2.0f, 3.0f}, "   [  1  2  3 ]"},
      {"##.##", {12.345f}, "12.35"},   // stored as 12.3450003
      {"##.##", {2.675f}, " 2.67"},    // stored as 2.67499995
      {"##.##", {0.125f}, " 0.13"},    // an exact half goes away from zero
      {"##.##", {0.004f}, " 0.00"},
      {"##.##", {0.5f}, " 0.50"},
      {"##.##", {0.0f}, " 0.00"},
      {"##.##", {99.996f}, "%100.00"},
      {"##.##", {1234567.0f}, "% 1.23E+06"},
      {"#.##", {-0.5f}, "-.50"},
      {"##", {0.5f}, " 1"},
      {"##", {2.5f}, " 3"},
      {"##", {-2.5f}, "-3"},
      {"##", {-5.0f}, "-5"},
      {"##", {-10.0f}, "%-10"},
      {"##", {123.0f}, "%123"},
      {"##", {123456.0f}, "%123456"},  // four over: still the value in full
      {"##", {0.0f}, " 0"},
      {"#", {0.0f}, "0"},
      {"[##.###]", {1.8f}, "[ 1.800]"},
      {"KILLS: ##", {7.0f}, "KILLS:  7"},
      {"SCORE: #### ", {1234.0f}, "SCORE: 1234 "},
      {"| ! ", {std::string("AB")}, "| A "},
      {"| ! ", {std::string()}, "|   "},
      {"[  !\xFE!\xFE!  ]", {std::string("8"), std::string("F"), std::string("0")}, "[  8\xFE" "F\xFE" "0  ]"},
      // After the last value the literals up to the next field still print.
      {"A## B## C##", {1.0f}, "A 1 B"},
      // More values than fields: the template starts again.
      {"<##>", {1.0f, 22.0f}, "< 1><22>"},
      {"x ##", {1.0f, 2.0f}, "x  1x  2"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(FormatTemplate(c.fieldTemplate, c.values), c.expected) << c.fieldTemplate;
}

// The search for a field or a line end, against a plain one: every length up to
// three blocks, from every start, with the first match at every place or none.
// Each range is its own allocation, so a read past its end would be caught.
TEST(FieldSearch, FindsTheFirstOfTwoCharactersAnywhere) {
  for (int length = 0; length <= 48; ++length) {
    for (int match = -1; match < length; ++match) {
      const auto text = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
      std::fill_n(text.get(), length, 'x');
      if (match >= 0) text[static_cast<size_t>(match)] = match % 2 == 0 ? '#' : '!';
      if (match >= 0 && match + 3 < length) text[static_cast<size_t>(match + 3)] = '!';
      const char* end = text.get() + length;
      for (int from = 0; from <= length; ++from) {
        const char* p = text.get() + from;
        const char* plain = std::find_if(p, end, [](char c) { return c == '#' || c == '!'; });
        EXPECT_EQ(console::detail::FindEither(p, end, '#', '!'), plain) << length << " " << match << " " << from;
      }
    }
  }
}

TEST(FieldTemplates, MismatchesAndTemplatesWithoutFieldsAreErrors) {
  EXPECT_EQ(ErrorOf([] { FormatTemplate("no fields here.", {1.0f}); }), 5);
  EXPECT_EQ(ErrorOf([] { FormatTemplate("", {1.0f}); }), 5);
  EXPECT_EQ(ErrorOf([] { FormatTemplate("##", {std::string("1")}); }), 13);
  EXPECT_EQ(ErrorOf([] { FormatTemplate("!", {1.0f}); }), 13);
  EXPECT_EQ(ErrorOf([] { FormatTemplate("## !", {1.0f, 2.0f}); }), 13);
}

class FormattedPrint : public console_test::ConsoleTest {};

TEST_F(FormattedPrint, WritesCharacterByCharacterWithoutMeasuring) {
  console::MoveCursor(3, 75);
  console::PrintFormatted("EFF:###%", {85.0f}, false);  // 8 characters, 6 columns left
  EXPECT_EQ(console_test::RowText(3).substr(74), "EFF: 8");
  EXPECT_EQ(console_test::RowText(4).substr(0, 3), "5% ");
  EXPECT_EQ(console::CursorColumn(), 3);
  console::PrintFormatted("##", {1.0f}, true);
  EXPECT_EQ(console::CursorRow(), 5);
  EXPECT_EQ(console::CursorColumn(), 1);
}

// Rows printed again and again, as the board does, each time with one thing
// changed: the template (the same length), one value (the last, or one of
// several strings), a float's sign, or a value of the other type, which prints
// nothing; and after many others and one that raised, all of them again.
// Each print shows what formatting it afresh shows.
TEST_F(FormattedPrint, ARowPrintedAgainShowsItsOwnTemplateAndValues) {
  const std::string a = "A ## ##.# !!";
  const std::string b = "B ## ##.# !!";
  const auto xy = [](float first, float second) {
    return std::vector<Value>{first, second, std::string("x"), std::string("y")};
  };
  std::vector<std::pair<std::string, std::vector<Value>>> all = {
      {a, xy(1.0f, 2.5f)},
      {b, xy(1.0f, 2.5f)},
      {a, {1.0f, 2.5f, std::string("x"), std::string("z")}},
      {a, xy(1.0f, 2.5f)},
      {a, xy(1.0f, -2.5f)},
      {a, xy(-0.0f, 2.5f)},
      {a, xy(0.0f, 2.5f)},
      {a, {1.0f, 2.5f, std::string("x"), 3.0f}},
      {a, xy(1.0f, 2.5f)},
  };
  // Many other rows, then one that raises, then all of them again.
  for (int i = 0; i < 20; ++i) all.push_back({"C ##", {static_cast<float>(i)}});
  all.push_back({a, {1.0f, 2.5f, 4.0f}});
  for (size_t i = 0, n = all.size() - 1; i < n; ++i) all.push_back(all[i]);
  for (const auto& p : all) {
    const std::string& fieldTemplate = p.first;
    const std::vector<Value>& values = p.second;
    std::string expected;
    const int error = ErrorOf([&] { expected = FormatTemplate(fieldTemplate, values); });
    console::MoveCursor(5, 1);
    console::PrintText({std::string(20, '.')}, false);
    console::MoveCursor(5, 1);
    EXPECT_EQ(ErrorOf([&] { console::PrintFormatted(fieldTemplate, values, false); }), error);
    if (error != 0) expected.clear();
    EXPECT_EQ(console_test::RowText(5).substr(0, 20), expected + std::string(20 - expected.size(), '.'));
  }
}

}  // namespace
