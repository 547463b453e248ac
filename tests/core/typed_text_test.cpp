// Names and addresses as a BBC user types them, and bytes from a disc made safe for a terminal.
#include "core/typed_text.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "test_support.h"

namespace sectorium {
namespace {

using namespace sectorium::testing;

TEST(ParseAddress, ReadsHexWithOrWithoutItsPrefixAndRefusesWhatWouldBeCut) {
  struct Case {
    std::string text;
    AddressProblem problem;
    uint32_t value;
  };
  // The value keeps 18 bits: a leading FF maps to the top two, so FF1900 gives 0x31900 and
  // FFFF8023 gives 0x38023, while FE1900 is refused.
  const Case cases[] = {
      // Hexadecimal always, as *INFO shows addresses: 1900 is &1900, never decimal 1900.
      {"1900", AddressProblem::kNone, 0x1900},
      {"&1900", AddressProblem::kNone, 0x1900},
      {"0x1900", AddressProblem::kNone, 0x1900},
      {"0X1900", AddressProblem::kNone, 0x1900},
      {"&ffff", AddressProblem::kNone, 0xFFFF},
      {" &1900 ", AddressProblem::kNone, 0x1900},
      {"0", AddressProblem::kNone, 0},
      {"3FFFF", AddressProblem::kNone, 0x3FFFF},
      {"000000001900", AddressProblem::kNone, 0x1900},
      // The I/O processor's addresses: the high bits set, shown as "FF".
      {"FF1900", AddressProblem::kNone, 0x31900},
      {"&FFFF8023", AddressProblem::kNone, 0x38023},
      // Over 18 bits: refused, never cut to 000000.
      {"40000", AddressProblem::kTooLarge, 0},
      {"&40000", AddressProblem::kTooLarge, 0},
      {"0x1234567", AddressProblem::kTooLarge, 0},
      {"FE1900", AddressProblem::kTooLarge, 0},
      {"FFFE1900", AddressProblem::kTooLarge, 0},
      {"123456789", AddressProblem::kWrongLength, 0},
      {"", AddressProblem::kWrongLength, 0},
      {"&", AddressProblem::kWrongLength, 0},
      {"0x", AddressProblem::kWrongLength, 0},
      {"19G0", AddressProblem::kIllegalCharacters, 0},
      {"&&1900", AddressProblem::kIllegalCharacters, 0},
      {"-1", AddressProblem::kIllegalCharacters, 0},
      {"19 00", AddressProblem::kIllegalCharacters, 0},
  };
  for (const Case& c : cases) {
    // Seeded with a value no case expects, so a success that left the output unwritten fails the
    // check.
    uint32_t value = 0xDEAD;
    EXPECT_EQ(ParseAddress(c.text, &value), c.problem) << '"' << c.text << '"';
    if (c.problem == AddressProblem::kNone) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ParseTypedName, TakesTheDirectoryAndDriveAsTheDfsDoes) {
  struct Case {
    std::string text;
    int side;
    std::string name;  // empty: refused
  };
  // side is -1 when no drive is typed; :0 is side 0 and :2 is side 1, the other side of the same
  // disc, and a name with no directory gets $.
  const Case cases[] = {
      {"LOAD", -1, "$.LOAD"},     {"$.LOAD", -1, "$.LOAD"},
      {"B.SIDE1", -1, "B.SIDE1"}, {":0.$.NAME", 0, "$.NAME"},
      {":0.NAME", 0, "$.NAME"},   {":2.NAME", 1, "$.NAME"},
      {":2.B.X", 1, "B.X"},       {":1.NAME", -1, ""},  // the second physical drive: in no image
      {":3.NAME", -1, ""},        {":X.NAME", -1, ""},
      {":2NAME", -1, ""},         {":", -1, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<TypedName> typed = ParseTypedName(c.text, &error);
    // A refused name returns no value and must leave an error text.
    if (c.name.empty()) {
      EXPECT_FALSE(typed) << c.text;
      EXPECT_NE(error, "") << c.text;
      continue;
    }
    ASSERT_TRUE(typed) << c.text << ": " << error;
    EXPECT_EQ(typed->side, c.side) << c.text;
    EXPECT_EQ(typed->name, c.name) << c.text;
  }
}

TEST(CheckAddressTexts, TheDialogsRulesAreTheParsers) {
  struct Case {
    std::string load, exec;
    std::string message;  // empty when accepted
    std::string load_out, exec_out;
  };
  // Accepted texts are rewritten in place as six upper-case hex digits, &1900 becoming 001900 and
  // &FFFF8023 becoming FF8023.
  const Case cases[] = {
      {"&1900", "0x8023", "", "001900", "008023"},
      {" 1900", "&FFFF8023", "", "001900", "FF8023"},
      {"40000", "0", "Load Address 40000 Is Over 18 Bits", "", ""},
      {"0", "&40000", "Exec Address &40000 Is Over 18 Bits", "", ""},
      // Problems of one kind are told before the next kind, load before exec.
      {"40000", "19G0", "Exec Address Contains Illegal Characters", "", ""},
      {"XYZ", "123456789", "Exec Address Is Wrong Length", "", ""},
  };
  // Kinds go wrong length, then illegal characters, then too large: 40000 with 19G0 reports the
  // exec's characters, and XYZ with 123456789 reports the exec's length.
  for (const Case& c : cases) {
    std::string load = c.load;
    std::string exec = c.exec;
    const std::optional<std::string> problem = CheckAddressTexts(load, exec);
    if (c.message.empty()) {
      EXPECT_EQ(problem, std::nullopt) << c.load;
      EXPECT_EQ(load, c.load_out);
      EXPECT_EQ(exec, c.exec_out);
    } else {
      EXPECT_EQ(problem, c.message);
    }
  }
}

TEST(RenameFile, ADrivePrefixMayNameOnlyTheFilesOwnDrive) {
  auto disc = FormattedDisc();
  AddBytes(*disc, 1, "$.OLD", Pattern(10, 1));
  RecordingNotifier notes;
  std::string new_name = ":0.NEW";
  // Side 1 is named only as :2, so :0 names the other side and the rename is refused with a
  // message under the Sectorium caption.
  EXPECT_EQ(RenameFile(*disc, 1, new_name, "$.OLD", true, notes), kRefused);
  EXPECT_EQ(notes.messages,
            (std::vector<Message>{{"File :0.NEW Names Another Drive", "Sectorium"}}));
  new_name = ":2.NEW";
  EXPECT_EQ(RenameFile(*disc, 1, new_name, "$.OLD", true, notes), kDone);
  // On success the prefix is stripped from new_name in place, leaving the name the catalogue
  // stores.
  EXPECT_EQ(new_name, "$.NEW");
  EXPECT_EQ(EntryName(*disc, 1, 0), "$.NEW");
}

TEST(VisibleBytes, ShowsEveryControlByteInTheBbcNotation) {
  // A control byte becomes | followed by the byte plus 0x40, so ESC shows as |[ and BEL as |G; NUL
  // is |@, DEL is |?, a bar is doubled, and a top-bit byte gains |! before its low seven bits, so
  // 0x8D shows as |!|M and 0xC1 as |!A.
  EXPECT_EQ(VisibleBytes("\x1b]0;pwned\x07"), "|[]0;pwned|G");
  EXPECT_EQ(VisibleBytes(std::string("A\0B\x7f|\x8d\xc1", 7)), "A|@B|?||!|M|!A");
  EXPECT_EQ(VisibleBytes("$.ELITE"), "$.ELITE");
  // Messages keep the host's UTF-8 names and the code page's top-bit characters.
  EXPECT_EQ(VisibleControls("Caf\xc3\xa9\x1b[2J\x7f"), "Caf\xc3\xa9|[[2J|?");
}

}  // namespace
}  // namespace sectorium
