// Integer text, address text and the Port field's written form.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "core/address_text.h"
#include "core/errors.h"
#include "core/integer_text.h"
#include "core/port_field.h"

namespace vantrel {
namespace {

// Tables of input and expected result pin down three text forms: integers, IPv4 addresses and the
// port field. Integer text becomes a 32-bit value or nothing, address text is padded for display
// or parsed to a number, and port text is aligned to a fixed width. The loops print the input
// between quotes, so that a failing row made of blanks can still be told apart.
TEST(IntegerText, AcceptsExactlyTheIntegerForms) {
  struct TCase {
    std::string Text;
    // No value means the text is refused. Leading blanks pass but trailing ones and tabs do not,
    // and hexadecimal text does not wrap: $80000000 is refused rather than read as -2147483648.
    std::optional<std::int32_t> Value;
  };
  // The table reads as one.
  // clang-format off
  const std::vector<TCase> cases{
      {"0", 0},          {"9100", 9100},      {"  42", 42},          {"+7", 7},
      {"-1", -1},        {"$A", 10},          {"xff", 255},          {"Xff", 255},
      {"0x10", 16},      {"0X1f", 31},        {"-$10", -16},         {"007", 7},
      {"2147483647", 2147483647},             {"-2147483648", -2147483647 - 1},
      {"", std::nullopt},   {"   ", std::nullopt},  {"42 ", std::nullopt},  {"4 2", std::nullopt},
      {"\t42", std::nullopt}, {"+", std::nullopt},  {"$", std::nullopt},    {"0x", std::nullopt},
      {"12a", std::nullopt},  {"$G", std::nullopt}, {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt}, {"$80000000", std::nullopt}, {"1.5", std::nullopt},
  };
  // clang-format on
  for (const TCase& c : cases) {
    EXPECT_EQ(TryStrToInt(c.Text), c.Value) << "'" << c.Text << "'";
  }
}

TEST(IntegerText, ErrorNamesTheText) {
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'abc' ist kein gültiger Integerwert");
  }
  // Unlike the integer parser, Trim also removes tabs and line ends, on both sides.
  EXPECT_EQ(Trim(" \t 9100\r\n "), "9100");
  EXPECT_EQ(Trim("   "), "");
}

TEST(AddressText, NormalisesToFifteenCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"127.0.0.1", "127.  0.  0.  1"}, {"192.168.0.10", "192.168.  0. 10"},    {"10.1", " 10.  1.  0.  0"},
      {"", "  0.  0.  0.  0"},          {"1.2.3.4.5", "  1.  2.  3.  4"},       {"1.2.3.", "  1.  2.  3.  0"},
      {"1..3", "  1.  0.  3.  0"},      {"300.1.2.3", "  0.  1.  2.  3"},       {"-1.2.3.4", "  0.  2.  3.  4"},
      {"a.b.c.d", "  0.  0.  0.  0"},   {"$A.0.0.1", " 10.  0.  0.  1"},        {" 1.2.3.4", "  1.  2.  3.  4"},
      {"1.2.3.4 ", "  1.  2.  3.  0"},  {"127.  0.  0.  1", "127.  0.  0.  1"},
  };
  for (const auto& [text, normal] : cases) {
    EXPECT_EQ(NormalizeAddress(text), normal) << "'" << text << "'";
  }
  EXPECT_EQ(OctetText("7"), "  7");
  EXPECT_EQ(OctetText("256"), "  0");
}

TEST(AddressText, ConvertsBetweenTextAndAddress) {
  // AddressToText takes network byte order, while ParseAddressText gives the host's order, so the
  // parsed values below are compared without htonl.
  const std::uint32_t network_order = htonl(0xC0A8000AU);
  EXPECT_EQ(AddressToText(network_order), "192.168.0.10");
  EXPECT_EQ(ParseAddressText("192.168.  0. 10"), 0xC0A8000AU);
  EXPECT_EQ(ParseAddressText("127.0.0.1"), 0x7F000001U);
  // Empty text is the address 0, but a text with too few parts is refused.
  EXPECT_EQ(ParseAddressText(""), 0U);
  EXPECT_EQ(ParseAddressText("1.2.3"), std::nullopt);
  EXPECT_EQ(ParseAddressText("1.2.3.256"), std::nullopt);
  EXPECT_EQ(ParseAddressText("1.2.3.4.5"), std::nullopt);
}

TEST(PortField, WrittenTextIsRightAlignedInSevenPositions) {
  EXPECT_EQ(MaskedPortText("9100"), "   9100");
  EXPECT_EQ(MaskedPortText(""), "       ");
  // Text that is too long loses its front: the last seven characters stay.
  EXPECT_EQ(MaskedPortText("123456789"), "3456789");
  EXPECT_EQ(MaskedPortText("abc"), "    abc");
}

}  // namespace
}  // namespace vantrel
