// SPDX-License-Identifier: GPL-3.0-or-later
// The INI syntax: what a read finds, what a write changes, and that nothing else moves.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>

#include "IniText.h"

namespace {
// No value at all, as opposed to the empty string that a key with nothing after its equals sign
// gives.
const std::optional<std::string> kMissing;

// Runs one write through a parse and back to text, so a case can compare the whole file before and
// after.
std::string Bytes(std::string_view text, std::string_view section, std::string_view key,
                  std::string_view value) {
  IniText ini = IniText::Parse(text);
  ini.WriteString(section, key, value);
  return ini.Bytes();
}
}  // namespace

TEST(IniRead, FindsValuesByTheSyntaxRules) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // Names match in any case and blanks around names and values don't count. One pair of matching
  // quotes is taken off, which keeps the blanks inside; a lone or mismatched quote stays. Of two
  // equal keys the first wins, even across repeated sections. A key before any section, a line
  // without an equals sign or a header that isn't closed gives nothing.
  const Case cases[] = {
      {"[config]\nquality=80\n", "config", "quality", "80"},
      {"[CONFIG]\r\nQuality = 80 \r\n", "config", "QUALITY", "80"},
      {"[ config ]\n \tquality\t=\t80\t\n", "config", "quality", "80"},
      {"[a] ; note\nk=1", "A", "k", "1"},
      {"\xEF\xBB\xBF[config]\nquality=5\n", "config", "quality", "5"},
      {"[a]\nk=x=y\n", "a", "k", "x=y"},
      {"[a]\nk=\n", "a", "k", ""},
      {"[a]\nk=\"a b\"\n", "a", "k", "a b"},
      {"[a]\nk= ' a ' \n", "a", "k", " a "},
      {"[a]\nk=\"'q'\"\n", "a", "k", "'q'"},
      {"[a]\nk=\"\"\n", "a", "k", ""},
      {"[a]\nk=\"a'\n", "a", "k", "\"a'"},
      {"[a]\nk=\"\n", "a", "k", "\""},
      {"[a]\nk=1\nk=2\n", "a", "k", "1"},
      {"[a]\nk=1\n[A]\nk=2\n", "a", "k", "1"},
      {"[a]\nj=1\n[b]\nk=2\n", "a", "k", kMissing},
      {"k=1\n[a]\n", "a", "k", kMissing},
      {"[a]\nk\n", "a", "k", kMissing},
      {"[a\nk=1\n", "a", "k", kMissing},
      {"", "a", "k", kMissing},
      {"[a]\nquality=5\r\r\n", "a", "quality", "5"},
      {"[ツール]\nキー = 値\n", "ツール", "キー", "値"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IniText::Parse(c.text).Value(c.section, c.key), c.value) << c.text;
  }
}

TEST(IniRead, CutsLongValuesWithoutBreakingACharacter) {
  const std::string ascii(3000, 'x');
  // ReadString returns at most 2047 bytes: of 3000 letters, 953 are dropped.
  EXPECT_EQ(IniText::Parse("[a]\nk=" + ascii + "\n").ReadString("a", "k", ""), std::string(2047, 'x'));
  // The cut would fall inside "あ" (3 bytes at 2046..2048): the whole character goes.
  const std::string wide = std::string(2046, 'x') + "あいう";
  // Cutting at 2047 would keep one byte of three and leave broken UTF-8, so the result ends a byte
  // earlier, at 2046.
  EXPECT_EQ(IniText::Parse("[a]\nk=" + wide + "\n").ReadString("a", "k", ""), std::string(2046, 'x'));
  // Quotes are stripped before the cut.
  EXPECT_EQ(IniText::Parse("[a]\nk=\"" + ascii + "\"\n").ReadString("a", "k", ""), std::string(2047, 'x'));
}

TEST(IniRead, Integers) {
  // Hexadecimal, after 0x or $, may fill all 32 bits and is taken as a bit pattern: $FFFFFFFF is
  // -1, while 0x100000000 needs a 33rd bit and is refused. Decimal has to fit an int as it stands,
  // so 2147483648 is one too many though -2147483648 is accepted. The sign comes before the
  // prefix: -$10 is -16. Anything left over after the digits spoils the whole number.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"0", 0},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {"0x32", 50},
      {"0X32", 50},
      {"$ff", 255},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"0x7fffffff", INT_MAX},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"0x100000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"0x1g", std::nullopt},
      {"yes", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseIniInteger(text), value) << text;

  const IniText ini = IniText::Parse("[c]\nq = \"5\" \nbad=abc\nyes=yes\ntwo=2\nminus=-1\nzero=0x0\n");
  // The quotes come off before the number is read.
  EXPECT_EQ(ini.ReadInteger("c", "q", -1), 5);
  // A value that is no number gives the default, just as a missing key does.
  EXPECT_EQ(ini.ReadInteger("c", "bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("c", "none", 90), 90);
  // Booleans are read as numbers, so "yes" is not true but unreadable. The two opposite defaults
  // show that it is the default that comes back.
  EXPECT_FALSE(ini.ReadBool("c", "yes", false));
  EXPECT_TRUE(ini.ReadBool("c", "yes", true));
  EXPECT_TRUE(ini.ReadBool("c", "two", false));
  // Anything but zero is true, negative numbers included.
  EXPECT_TRUE(ini.ReadBool("c", "minus", false));
  EXPECT_FALSE(ini.ReadBool("c", "zero", true));
}

TEST(IniWrite, ChangesOnlyTheLinesItMust) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  };
  // Writing an empty value also drops the blank after the equals sign, and a note behind the old
  // value goes with it. Of two equal keys the first is changed, the one a read finds. A last line
  // without an end gets one before anything is added. Each CR and each LF in a value becomes one
  // space, so CR LF leaves two.
  const Case cases[] = {
      // In place, the key's letters and blanks kept, CR LF and other lines untouched.
      {"; top\r\n[Config]\r\nQuality = 80 ; old\r\nx=1\r\n", "config", "quality", "75",
       "; top\r\n[Config]\r\nQuality = 75\r\nx=1\r\n"},
      {"[a]\nk = old\n", "a", "k", "", "[a]\nk =\n"},
      {"[a]\nk=1\nk=2\n", "a", "K", "3", "[a]\nk=3\nk=2\n"},
      // A missing key goes after the section's last line that is not blank.
      {"[config]\nsave=1\n\n[Extension]\nToolA_Name=a\n", "config", "quality", "5",
       "[config]\nsave=1\nquality=5\n\n[Extension]\nToolA_Name=a\n"},
      {"[a]\n\n\n[b]\n", "a", "k", "v", "[a]\nk=v\n\n\n[b]\n"},
      {"[a]\nk=1", "a", "j", "2", "[a]\nk=1\nj=2\n"},
      {"[a]", "a", "k", "v", "[a]\nk=v\n"},
      // A hand-written header in other letters is found and kept.
      {"[EXTENSION]\r\n", "Extension", "ToolA_Exe", "", "[EXTENSION]\r\nToolA_Exe=\r\n"},
      // A missing section goes at the end, with the file's own line ends.
      {"[a]\nk=1\n", "Extension", "ToolA_Exe", "", "[a]\nk=1\n[Extension]\nToolA_Exe=\n"},
      {"[a]\r\nk=1", "b", "k", "v", "[a]\r\nk=1\r\n[b]\r\nk=v\r\n"},
      {"", "Extension", "ToolA_Name", "ツール&A", "[Extension]\nToolA_Name=ツール&A\n"},
      {"; only a comment", "a", "k", "v", "; only a comment\n[a]\nk=v\n"},
      // Values that would not read back as written are quoted.
      {"", "a", "k", " padded ", "[a]\nk=\" padded \"\n"},
      {"", "a", "k", "'q'", "[a]\nk=\"'q'\"\n"},
      // A line break in a value cannot start a line of its own.
      {"[a]\n", "a", "k", "x\n[config]\r\nsave=1", "[a]\nk=x [config]  save=1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.before, c.section, c.key, c.value), c.after) << c.before;
}

TEST(IniWrite, WhatIsWrittenReadsBack) {
  // Values that the reader would alter if they stood bare: outer blanks would be trimmed and a
  // surrounding pair of quotes taken off.
  const std::string values[] = {"",         "plain", " lead",  "trail ", "\"both\"",
                                "'single'", "\"",    "a\"b\"", "日本語"};
  for (const std::string& value : values) {
    IniText ini = IniText::Parse("[x]\nother=1\n");
    ini.WriteString("x", "k", value);
    // The default differs from every value in the list, so an empty value that got lost would not
    // pass for one that was kept.
    EXPECT_EQ(IniText::Parse(ini.Bytes()).ReadString("x", "k", "absent"), value) << value;
  }
  IniText ini;
  // The smallest int has no positive counterpart in an int, which trips number formatting that
  // negates first.
  ini.WriteInteger("c", "n", INT_MIN);
  ini.WriteBool("c", "b", true);
  EXPECT_EQ(ini.Bytes(), "[c]\nn=-2147483648\nb=1\n");
  EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"c"});
  // The section is found by a name in the other case, and its keys come in the order in which they
  // were written.
  EXPECT_EQ(ini.KeyNames("C"), (std::vector<std::string>{"n", "b"}));
}

// Any bytes parse, read and write without harm, and parsing alone changes nothing.
TEST(IniText, SurvivesArbitraryBytes) {
  // A fixed seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937 random(12345);
  const char alphabet[] = "[]=\"' \t\r\n;a$0x\xEF\xBB\xBF\x80\xE3";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 200, '\0');
    for (char& c : bytes)
      c = round % 2 ? static_cast<char>(random()) : alphabet[random() % (sizeof alphabet - 1)];
    IniText ini = IniText::Parse(bytes);
    // Holds for text that is no valid INI too: lines that can't be understood are kept as they
    // are.
    ASSERT_EQ(ini.Bytes(), bytes);
    // The numbers read are ignored; it is enough that reading each key does no harm.
    for (const std::string& section : ini.SectionNames())
      for (const std::string& key : ini.KeyNames(section)) ini.ReadInteger(section, key, 0);
    ini.WriteString("a", "x", "v");
    // An empty section and key name with raw bytes as the value is the harshest write. It must not
    // disturb the key written just before, even when those bytes contain line breaks and headers
    // of their own.
    ini.WriteString("", "", bytes);
    ASSERT_EQ(IniText::Parse(ini.Bytes()).ReadString("a", "x", ""), "v") << bytes;
  }
}
