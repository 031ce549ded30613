// Reading packet and letter files back: every fault of the file or of its JSON refuses the whole file with
// its own message, and everything the export writes reads back unchanged.
#include <cmath>

#include "features/inheritance/inheritance_fixture.h"
#include "features/inheritance/packet_reader.h"

namespace pelto::testing {
namespace {

// Prefix of every JSON fault message. When a case expects exactly this prefix, the loop below also
// requires " at line " in the message, so such faults must report a position.
constexpr const char* kUnreadable = "couldn't read the packet data: ";
// The whole message for a file that holds neither a JSON packet nor a letter with a marked block.
// The cases expect it for an empty file, for white space only and for a leading byte-order mark.
constexpr const char* kNothing =
    "this file has nothing Pelto can import. Use the simple letter or the JSON packet (the advanced Markdown packet "
    "is for reading).";
// A wallet object that holds only the required keys and is left open, so that packet_with can add
// keys before the closing brace.
const std::string kWallet =
    R"({"id":"i","name":"n","kind":"xpub","source_type":"xpub","network":"bitcoin","archived":false)";

// Builds a version 2 packet with one wallet. wallet_extra goes inside the wallet and packet_extra
// goes after the wallets array, so each must start with a comma. For example,
// packet_with(R"(,"note":"x")") ends in "archived":false,"note":"x"}]}.
std::string packet_with(const std::string& wallet_extra, const std::string& packet_extra = "") {
  return R"({"format_version":2,"wallets":[)" + kWallet + wallet_extra + "}]" + packet_extra + "}";
}

// Each case shows one fault that refuses the whole file, or one form that must still read.
TEST(PacketReader, FaultsOfTheFileAndOfItsJson) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: reads; a text ending in ": " is a prefix
  };
  // Holds 100000 opening and 100000 closing brackets. Placed under an unknown key, it checks that
  // the 64-level limit applies even to values the reader otherwise ignores.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The version cases show that the packet must parse first. {"format_version":3} reports its
  // missing "wallets" key rather than its version, and only a well-formed packet reports
  // "unsupported packet version 3".
  const std::vector<Case> cases = {
      {"white space before the JSON", "\n \t\xE3\x80\x80" + packet_with(""), ""},
      {"a byte-order mark is not white space", "\xEF\xBB\xBF" + packet_with(""), kNothing},
      {"empty file", "", kNothing},
      {"white space only", " \n\xC2\xA0", kNothing},
      {"not UTF-8", packet_with(R"(,"note":"caf)" "\xE9" R"(")"), "that file is not a text letter or packet"},
      {"text after the packet", packet_with("") + " x", kUnreadable},
      {"JSON white space after the packet", packet_with("") + " \r\n\t", ""},
      {"letter with CRLF lines", "# Letter\r\n```pelto-inherit-json\r\n" + packet_with("") + "\r\n```\r\n", ""},
      {"the first marker counts", "```pelto-inherit-json\n" + packet_with("") + "\n```\n```pelto-inherit-json\nx\n```\n",
       ""},
      {"marker without a closing fence", "letter\n```pelto-inherit-json\n" + packet_with("") + "```", 
       "the machine-readable section of this letter is cut off"},
      {"empty block", "```pelto-inherit-json\n \n```\n", kUnreadable},
      {"block holding a list", "```pelto-inherit-json\n[]\n```\n", kUnreadable},
      {"version 1", R"({"format_version":1,"wallets":[]})", ""},
      {"version 3", R"({"format_version":3,"wallets":[]})", "unsupported packet version 3"},
      {"version 2.0", R"({"format_version":2.0,"wallets":[]})", kUnreadable},
      {"version -1", R"({"format_version":-1,"wallets":[]})", kUnreadable},
      {"version above 32 bits", R"({"format_version":4294967296,"wallets":[]})", kUnreadable},
      {"a bad packet reports its fault, not its version", R"({"format_version":3})",
       std::string(kUnreadable) + "\"packet\" is missing the key \"wallets\" at line 1, column 20"},
      {"unknown keys anywhere, repeated too",
       packet_with(R"(,"risk_level":"high","risk_level":{"a":[1,{"b":null}]},"snapshot":{"balance_sats":1,"x":2,"utxo_count":0,"as_of":"d"})",
                   R"(,"extra":1,"extra":2)"),
       ""},
      {"a known key twice", "{\"format_version\":2,\n\"wallets\":[],\n  \"nodes\":[],\"nodes\":[]}",
       std::string(kUnreadable) + "the key \"nodes\" is given twice at line 3, column 14"},
      {"a known wallet key twice", packet_with(R"(,"name":"again")"), kUnreadable},
      {"an empty snapshot", packet_with(R"(,"snapshot":{})"),
       std::string(kUnreadable) + "\"snapshot\" is missing the key \"balance_sats\""},
      {"custody type null", packet_with(R"(,"custody_type":null)"), kUnreadable},
      {"archived as text", R"({"format_version":2,"wallets":[{"id":"i","name":"n","kind":"xpub","source_type":"xpub","network":"bitcoin","archived":"no"}]})",
       std::string(kUnreadable) + "\"archived\" must be true or false"},
      {"a fractional port", R"({"format_version":2,"wallets":[],"nodes":[{"label":"l","kind":"electrum","host":"h","port":1.5,"use_tls":true,"use_tor":false,"is_default":true}]})",
       kUnreadable},
      {"a malformed checklist line", R"({"format_version":2,"wallets":[],"checklist":["a",1]})", kUnreadable},
      {"a balance past 64 bits", packet_with(R"(,"snapshot":{"balance_sats":9223372036854775808,"utxo_count":0,"as_of":"d"})"),
       std::string(kUnreadable) + "\"balance_sats\" is out of range"},
      {"a lot with a null cost", packet_with(R"(,"cost_basis":[{"txid":"t","vout":0,"amount_sats":1,"acquired_at":"d","cost_fiat":null}])"), ""},
      {"a lot without its cost", packet_with(R"(,"cost_basis":[{"txid":"t","vout":0,"amount_sats":1,"acquired_at":"d"}])"),
       kUnreadable},
      {"deep nesting inside an unknown key", packet_with(",\"junk\":" + deep),
       std::string(kUnreadable) + "nesting deeper than 64 levels"},
      {"a raw control character in a string", packet_with(",\"note\":\"a\x01\""), kUnreadable},
      {"a lone surrogate", packet_with(R"(,"note":"\ud800")"), kUnreadable},
  };
  // Each case is run through read_packet_text alone; the outcome depends on the text only.
  for (const auto& c : cases) {
    auto packet = read_packet_text(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(packet.ok()) << c.name << ": " << packet.error();
    } else {
      ASSERT_FALSE(packet.ok()) << c.name;
      // rfind with start 0 only matches at the first character, so this checks that the error
      // begins with the expected text. Full messages are therefore checked as prefixes too.
      EXPECT_EQ(packet.error().rfind(c.error, 0), 0u) << c.name << ": " << packet.error();
      if (c.error == kUnreadable) {
        EXPECT_NE(packet.error().find(" at line "), std::string::npos) << c.name;
      }
    }
  }
}

// A null snapshot and the keys that are left out must read as defaults, not as faults.
TEST(PacketReader, DefaultsAndAbsentValues) {
  auto packet = read_packet_text(packet_with(R"(,"snapshot":null,"note":"\u00e9\ud83d\ude42\n")"));
  ASSERT_TRUE(packet.ok()) << packet.error();
  const auto& w = packet->wallets.at(0);
  EXPECT_EQ(w.custody_type, "other");
  EXPECT_EQ(w.snapshot, std::nullopt);
  EXPECT_EQ(w.note, "\xC3\xA9\xF0\x9F\x99\x82\n");
  EXPECT_TRUE(w.addresses.empty());
  // Keys absent from the packet read as an empty string, an empty list and no letter, because the
  // text is bare JSON.
  EXPECT_EQ(packet->generated_at, "");
  EXPECT_TRUE(packet->checklist.empty());
  EXPECT_EQ(packet->letter, std::nullopt);
}

// Every file the export writes reads back to the same packet.
TEST(PacketReader, EveryExportedFileReadsBack) {
  const std::string json = read_all(kInheritanceTests / "golden/packet.json");
  auto packet = read_packet_text(json);
  ASSERT_TRUE(packet.ok()) << packet.error();
  // Writing the read packet again must give the golden bytes exactly, so reader and writer agree
  // on every field and on layout.
  EXPECT_EQ(packet_to_json(*packet), json);

  for (const char* name : {"letter-family.md", "letter-single_sig_cold.md", "letter-multisig.md"}) {
    const std::string letter_file = read_all(kInheritanceTests / "golden" / name);
    auto from_letter = read_packet_text(letter_file);
    ASSERT_TRUE(from_letter.ok()) << name << ": " << from_letter.error();
    ASSERT_TRUE(from_letter->letter.has_value());
    // The letter read back is the leading part of the file, so the file starts with it. The wallet
    // count must match the JSON packet.
    EXPECT_EQ(letter_file.rfind(*from_letter->letter, 0), 0u) << name;
    EXPECT_EQ(from_letter->wallets.size(), packet->wallets.size());
  }

  // A cost that is not a finite number is written as null and reads back as such.
  packet->wallets[0].cost_basis[0].cost_fiat = std::nan("");
  auto again = read_packet_text(packet_to_json(*packet));
  ASSERT_TRUE(again.ok()) << again.error();
  // isnan is used because NaN never compares equal, even to itself.
  EXPECT_TRUE(std::isnan(again->wallets[0].cost_basis[0].cost_fiat));
}

// Size alone decides the limit. The padding is JSON white space, which reads, so the file of
// exactly kMaxPacketFileBytes bytes reads, and one more byte is refused with its own message.
TEST(PacketReader, FilesUpToEightMebibytes) {
  TempDir dir;
  const std::string packet = packet_with("");
  std::string exact = packet + std::string(kMaxPacketFileBytes - packet.size(), ' ');
  write_all(dir / "exact.json", exact);
  auto read = read_packet_file(ChosenFile{ChosenFile::Kind::Path, dir.file("exact.json")});
  EXPECT_TRUE(read.ok()) << read.error();
  write_all(dir / "over.json", exact + " ");
  read = read_packet_file(ChosenFile{ChosenFile::Kind::Path, dir.file("over.json")});
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "that file is too large to be a packet");
  read = read_packet_file(ChosenFile{ChosenFile::Kind::Path, dir.file("missing.json")});
  ASSERT_FALSE(read.ok());
  // A missing file reports "could not open", its path, ": " and then a reason whose text is not
  // compared.
  EXPECT_EQ(read.error().rfind("could not open " + dir.file("missing.json") + ": ", 0), 0u) << read.error();
}

}  // namespace
}  // namespace pelto::testing
