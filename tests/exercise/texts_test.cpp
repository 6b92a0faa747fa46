/*
 * Checks the text helpers behind the results: the SHA-256 digest, numbers written and read back,
 * semicolon-separated lines, and names made fit for a file name. Each helper is called directly
 * with fixed input and its exact output compared, mostly from tables of cases. An empty optional
 * in a table or a check means that the text must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "exercise/fields.h"
#include "exercise/sha256.h"

namespace vasorel {
namespace {

// The standard's own vectors, and a message fed in pieces that straddle its blocks.
TEST(Sha256Test, GivesTheStandardsDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room in their 64-byte block for the padding and the length, which
  // spill into a second one.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes fill exactly 15625 blocks of 64, so the padding takes a block of its own.
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  const std::string text = "titulo = \"Salto de consigna\"\nduracion_s = 40\n" + std::string(200, 'x');
  TSha256 pieces;
  // The 245 bytes go in as six pieces of 37 and a last one of 23, which substr cuts short; the
  // second piece, bytes 37 to 73, already crosses the first block's end at 64.
  for (std::size_t at = 0; at < text.size(); at += 37) pieces.Add(std::string_view(text).substr(at, 37));
  TSha256 whole;
  whole.Add(text);
  EXPECT_EQ(pieces.Finish(), whole.Finish());
}

TEST(FieldsTest, ExactTextReadsBackAsTheSameDouble) {
  for (const double value : {0.0, 0.1, 1.0 / 3, 40.0, 9.408, 1e-7, 123456789.125, -2.5, 5e300}) {
    const std::string text = ExactText(value);
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    // Compared for exact equality: 1.0 / 3 comes back only if enough digits were written.
    EXPECT_EQ(ParseAnyReal(text), value) << text;
  }
}

struct TRealCase {
  const char* Text;
  std::optional<double> Value;
};

class ParseAnyRealTest : public ::testing::TestWithParam<TRealCase> {};

TEST_P(ParseAnyRealTest, ReadsEitherMarkAndNothingElse) {
  EXPECT_EQ(ParseAnyReal(GetParam().Text), GetParam().Value) << GetParam().Text;
}

// Either mark is read but not both together, so \"1,000.5\" is refused and no thousands separator
// is guessed. A number too large for a double, 1e999, is refused as well and does not become
// infinity.
INSTANTIATE_TEST_SUITE_P(Table, ParseAnyRealTest,
                         ::testing::Values(TRealCase{"0,843", 0.843}, TRealCase{"0.843", 0.843}, TRealCase{"+2", 2.0},
                                           TRealCase{"-1,5e2", -150.0}, TRealCase{"12", 12.0}, TRealCase{"", {}},
                                           TRealCase{" 1", {}}, TRealCase{"1 000", {}}, TRealCase{"1,000.5", {}},
                                           TRealCase{"1e999", {}}, TRealCase{"nan", {}}, TRealCase{"0x10", {}},
                                           TRealCase{"--1", {}}, TRealCase{"1.", 1.0}));

TEST(FieldsTest, AFieldWithASemicolonOrQuotesIsQuotedAndReadBackWhole) {
  const std::vector<std::string> fields{"plain", "a;b", "say \"hi\"", "", "line\nbreak", "¿Cuánto?"};
  const std::string line = CsvLine(fields);
  // A quote inside a field is doubled, an empty field leaves two semicolons together, and a line
  // break becomes a space. That last change is not undone on reading, so the field comes back as
  // \"line break\".
  EXPECT_EQ(line, "plain;\"a;b\";\"say \"\"hi\"\"\";;line break;¿Cuánto?");
  const std::optional<std::vector<std::string>> back = SplitCsvLine(line);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (std::vector<std::string>{"plain", "a;b", "say \"hi\"", "", "line break", "¿Cuánto?"}));
  EXPECT_FALSE(SplitCsvLine("a;\"open").has_value());
}

struct TNameCase {
  const char* Typed;
  const char* Safe;
};

class SafeNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(SafeNameTest, KeepsAsciiLettersAndDigitsOnly) { EXPECT_EQ(SafeFileNamePart(GetParam().Typed), GetParam().Safe); }

// A run of other characters between kept ones becomes a single hyphen, and none stays at either
// end: \"../../etc/passwd\" gives \"etc-passwd\". Some accented letters fold to their base, but Ŝ
// is dropped, and a name with nothing to keep gives an empty text.
INSTANTIATE_TEST_SUITE_P(Table, SafeNameTest,
                         ::testing::Values(TNameCase{"Ana García López", "Ana-Garcia-Lopez"},
                                           TNameCase{"  Íñigo Muñoz-Ñúñez ", "Inigo-Munoz-Nunez"},
                                           TNameCase{"12345678Z", "12345678Z"},
                                           TNameCase{"../../etc/passwd", "etc-passwd"},
                                           TNameCase{"a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j"},
                                           TNameCase{"Ŝtefan 王", "tefan"}, TNameCase{"...", ""},
                                           TNameCase{"Jürgen Ørsted", "Jurgen-Orsted"}));

TEST(SafeNameTest, IsCutToItsLength) {
  EXPECT_EQ(SafeFileNamePart(std::string(100, 'a')).size(), 40u);
  // The first four characters would give \"abc-\"; the hyphen left at the end goes too, so the
  // result can be shorter than the limit.
  EXPECT_EQ(SafeFileNamePart("abc def", 4), "abc");
}

}  // namespace
}  // namespace vasorel
