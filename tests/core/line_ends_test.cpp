// Line end conversion against a byte-by-byte reference, on data shaped to hit block edges.
#include <gtest/gtest.h>

#include <random>

#include "core/line_ends.h"

namespace vantrel {
namespace {

std::string Reference(const std::string& text, char before) {
  std::string out;
  char previous = before;
  for (const char c : text) {
    if (c == '\n' && previous != '\r') {
      out += '\r';
    }
    out += c;
    previous = c;
  }
  return out;
}

std::size_t ReferenceBare(const std::string& text, char before) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i > 0 ? text[i - 1] : before) != '\r') {
      return i;
    }
  }
  return std::string::npos;
}

void Check(const std::string& text, char before) {
  std::string out(2 * text.size() + CrLfSlack, '\0');
  const std::size_t written = CopyWithCrLf(text, before, out.data());
  ASSERT_EQ(out.substr(0, written), Reference(text, before));
  ASSERT_EQ(FindBareLineFeed(text, before), ReferenceBare(text, before));
}

TEST(LineEnds, FixedCases) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {"\n", "\r\n"},
      {"A\r\nB\nC\r\r\n", "A\r\nB\r\nC\r\r\n"},
      {"\n\n\r\n\r", "\r\n\r\n\r\n\r"},
      {std::string(63, 'x') + "\r\n" + std::string(70, 'y') + "\n",
       std::string(63, 'x') + "\r\n" + std::string(70, 'y') + "\r\n"},
      {std::string(64, 'z') + "\n", std::string(64, 'z') + "\r\n"},
  };
  for (const auto& [text, converted] : cases) {
    std::string out(2 * text.size() + CrLfSlack, '\0');
    EXPECT_EQ(out.substr(0, CopyWithCrLf(text, '\0', out.data())), converted);
  }
  // The byte before the text decides for a line feed at its very start.
  Check("\nabc", '\r');
  Check("\nabc", 'x');
}

TEST(LineEnds, RandomTextsMatchTheReference) {
  std::mt19937 random(12345);
  const std::string alphabet = "\r\n\r\nab";
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 300, '\0');
    for (char& c : text) {
      // Mostly line ends and carriage returns, so that every block edge meets them.
      c = random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    }
    const char before = "\r\nx"[random() % 3];
    Check(text, before);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

}  // namespace
}  // namespace vantrel
