// The payment QR command's input rules and the segmentation's bit counts. Whether the matrices scan is
// checked against independent decoders in the cross-check stage.
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "features/receive/qr_segments.h"
#include "state.h"

namespace pelto {
namespace {

Outcome qr(const std::string& text) {
  static AppState state;  // the command takes no state
  return call_command(state, "payment_qr", {{"text", text}});
}

TEST(PaymentQr, DrawsOnlyPaymentLinksOfAtMost600Bytes) {
  const std::string refusal = "only a bitcoin: payment link is drawn as a QR code";
  for (const std::string& text :
       {std::string(), std::string("bitcoin"), std::string("bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"),
        std::string("bitcoi:n"), std::string(" \n "), "bitcoin:" + std::string(593, 'a')}) {
    SCOPED_TRACE(text.size());
    auto r = qr(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), refusal);
  }
  auto longest = qr("  bitcoin:" + std::string(592, 'a') + "\n");
  ASSERT_TRUE(longest.ok()) << longest.error();
  EXPECT_EQ((*longest)["size"], 4 * 19 + 17);  // 4,820 bits: version 19 holds 4,912 at level M

  auto bare = qr("bitcoin:");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ((*bare)["size"], 21);
  EXPECT_EQ((*bare)["modules"].get<std::string>().size(), 441u);
  EXPECT_EQ((*bare)["modules"].get<std::string>().find_first_not_of("01"), std::string::npos);

  // White space around the link and the case of the prefix change nothing but what is encoded.
  const std::string link = "bitcoin:bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu?amount=1.5&label=Rent%20May";
  EXPECT_EQ(*qr(link), *qr("\u00a0 " + link + "\t\r\n"));
  EXPECT_EQ(*qr(link), *qr(link));
  EXPECT_TRUE(qr("BITCOIN:BC1QCR8TE4KR609GCAWUTMRZA0J4XV80JY8Z306FYU").ok());
  EXPECT_TRUE(qr("BitCoin:x").ok());

  // A pasted secret is found in the link and in each parameter once its percent escapes are decoded.
  for (const std::string& secret :
       {std::string("bitcoin:x?label=abandon%20abandon%20abandon%20abandon%20abandon%20abandon%20abandon%20abandon"
                    "%20abandon%20abandon%20abandon%20about"),
        std::string("bitcoin:x?amount=1&message=abandon abandon abandon abandon abandon abandon abandon abandon "
                    "abandon abandon abandon about&label=x")}) {
    auto seed = qr(secret);
    ASSERT_FALSE(seed.ok());
    EXPECT_NE(seed.error().find("seed phrase"), std::string::npos) << seed.error();
  }
  EXPECT_FALSE(qr("bitcoin:" + std::string(100000, ' ') + "x").ok());
}

// Bit totals of the chosen split against hand counts: mode switches pay for themselves only on long
// enough runs, and the count fields grow with the version group.
TEST(PaymentQr, SegmentsTakeTheFewestBits) {
  struct Case {
    std::string text;
    int version;
    int bits;
  };
  const std::vector<Case> cases = {
      {"bitcoin:", 1, 4 + 8 + 8 * 8},
      {"BITCOIN:", 1, 4 + 9 + 4 * 11},
      // Four digits inside byte text are cheaper as bytes than as a numeric segment between two byte ones;
      // six are not.
      {"a1234b", 1, 4 + 8 + 6 * 8},
      {"a123456b", 1, 2 * (4 + 8 + 8) + 4 + 10 + 20},
      // Twelve digits are not: 2 * (4 + 8 + 8) + (4 + 10 + 40) = 94 < 4 + 8 + 14 * 8 = 124.
      {"a123456789012b", 1, 2 * (4 + 8 + 8) + 4 + 10 + 40},
      {"12345", 1, 4 + 10 + 10 + 7},
      {"12345", 10, 4 + 12 + 10 + 7},
      {"12345", 27, 4 + 14 + 10 + 7},
      {"\xc3\xa4", 10, 4 + 16 + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto segments = receive::optimal_segments(c.text, c.version);
    EXPECT_EQ(qrcodegen::QrSegment::getTotalBits(segments, c.version), c.bits);
  }
}

}  // namespace
}  // namespace pelto
