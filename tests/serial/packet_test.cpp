// The CRC, the track coder and decoder, and the reading of the far end's reply lines.
#include "serial/packet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "serial/crc.h"
#include "serial/reply.h"

namespace sectorium::serial {
namespace {

// Copies the text's bytes with no terminator, so an empty string gives an empty vector.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Builds a whole track image in which every byte holds the same value.
TrackImage Filled(uint8_t value) {
  TrackImage t;
  t.fill(value);
  return t;
}

// Feeds bytes until the decoder finishes; returns how many it took.
size_t FeedAll(PacketDecoder& decoder, const std::vector<uint8_t>& wire) {
  size_t used = 0;
  while (used < wire.size() && !decoder.Finished()) decoder.Feed(wire[used++]);
  return used;
}

TEST(Crc, MatchesTheCheckValues) {
  // 35942 is 0x8C66, the same value that the byte-by-byte update below must reach.
  EXPECT_EQ(Crc(Bytes("abc")), 35942);
  EXPECT_EQ(Crc(Bytes("123456789")), 20100);
  EXPECT_EQ(Crc(Bytes("")), 0);
  // Starting from zero and calling UpdateCrc once per byte must give the same result as the
  // one-shot Crc over the whole buffer.
  uint16_t crc = 0;
  for (uint8_t b : Bytes("abc")) UpdateCrc(crc, b);
  EXPECT_EQ(crc, 0x8C66);
}

TEST(EncodePacket, ZeroTrackIsTheKnown46BytePacket) {
  // A zero track packs into ten runs of 255 and one run of 10, which covers 2,560 bytes. Each run
  // is ESC, 0, count, value, so the body is 11 × 4 = 44 bytes. The two-byte length header comes
  // first, low byte first, giving 0x2C, 0x00.
  std::vector<uint8_t> want = {0x2C, 0x00};
  for (int i = 0; i < 10; ++i) want.insert(want.end(), {0x1B, 0x00, 0xFF, 0x00});
  want.insert(want.end(), {0x1B, 0x00, 0x0A, 0x00});
  const std::vector<uint8_t> packet = EncodePacket(Filled(0));
  EXPECT_EQ(packet, want);
  EXPECT_EQ(Crc(packet), 27721);
}

TEST(CompressTrack, RunsAndEscapes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> start;  // the rest of the track is a 0,1,2,... ramp with no runs
    std::vector<uint8_t> body_start;
  };
  // Runs shorter than four stay literal, and each literal ESC is written as ESC 1. A run of four
  // or more becomes ESC 0 count value, even when the value is ESC.
  const Case cases[] = {
      {"three ESC bytes stay literal", {27, 27, 27, 5}, {27, 1, 27, 1, 27, 1, 5}},
      {"three equal bytes stay literal", {9, 9, 9, 5}, {9, 9, 9, 5}},
      {"four equal bytes become a run", {9, 9, 9, 9, 5}, {27, 0, 4, 9, 5}},
      {"four ESC bytes become a run", {27, 27, 27, 27, 5}, {27, 0, 4, 27, 5}},
  };
  for (const Case& c : cases) {
    TrackImage track;
    // The filler 100 + i % 100 never repeats a neighbour and never equals 27, so only the bytes
    // copied in at the start can form runs or escapes.
    for (size_t i = 0; i < track.size(); ++i) track[i] = static_cast<uint8_t>(100 + i % 100);
    std::copy(c.start.begin(), c.start.end(), track.begin());
    const std::vector<uint8_t> body = CompressTrack(track);
    ASSERT_GE(body.size(), c.body_start.size()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + c.body_start.size()), c.body_start)
        << c.name;
  }
}

TEST(CompressTrack, BodySizesAtTheExtremes) {
  EXPECT_EQ(CompressTrack(Filled(0xE5)).size(), 44u);  // ten runs of 255 and one of 10
  TrackImage ramp;
  // Values 30..229 never hit 27 and have no runs, so each of the 2,560 bytes is copied once.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(30 + i % 200);
  EXPECT_EQ(CompressTrack(ramp).size(), 2560u);
  // Runs of three ESC bytes cost six bytes each and cannot be packed.
  TrackImage escapes;
  // Each group is ESC ESC ESC 'A', which costs 3 × 2 + 1 = 7 bytes. With 640 groups the body is
  // 4,480 bytes, more than the track itself.
  for (size_t i = 0; i < escapes.size(); ++i) escapes[i] = (i % 4 == 3) ? 65 : 27;
  const std::vector<uint8_t> packet = EncodePacket(escapes);
  EXPECT_EQ(packet.size() - 2, 4480u);
  // The length header is little-endian: 4480 = 17 × 256 + 128.
  EXPECT_EQ(packet[0], 4480 % 256);
  EXPECT_EQ(packet[1], 4480 / 256);
}

TEST(PacketDecoder, TakesBodiesUpToEveryByteEscaped) {
  TrackImage escapes;
  for (size_t i = 0; i < escapes.size(); ++i) escapes[i] = (i % 4 == 3) ? 65 : 27;
  std::vector<uint8_t> wire = EncodePacket(escapes);
  PacketDecoder decoder;
  EXPECT_EQ(FeedAll(decoder, wire), wire.size());
  ASSERT_TRUE(decoder.Succeeded()) << decoder.failure();
  EXPECT_EQ(decoder.track(), escapes);

  // The longest body: all 2,560 bytes written ESC 1, high length byte 20.
  wire = {0, 20};
  // 2,560 × 2 = 5,120 = 20 × 256, so the header is {0, 20}. This is the largest length the decoder
  // accepts.
  for (int i = 0; i < kTrackImageSize; ++i) wire.insert(wire.end(), {27, 1});
  PacketDecoder longest;
  EXPECT_EQ(FeedAll(longest, wire), wire.size());
  ASSERT_TRUE(longest.Succeeded()) << longest.failure();
  EXPECT_EQ(longest.declared_length(), 5120);
  EXPECT_EQ(longest.track(), Filled(27));
}

TEST(PacketDecoder, RoundTripsTracksAndKeepsTheWireCrc) {
  std::mt19937 random(7);
  // ESC and 255 fill tracks whose run bytes collide with the escape and count encodings.
  std::vector<TrackImage> tracks = {Filled(0), Filled(27), Filled(255)};
  // Runs of every length from a few values, ESC among them.
  const uint8_t values[] = {0, 27, 0xE5, 'A', 0xFF};
  std::uniform_int_distribution<int> value(0, 4), length(1, 300);
  for (int n = 0; n < 20; ++n) {
    TrackImage t;
    for (size_t i = 0; i < t.size();) {
      const uint8_t v = values[value(random)];
      // Run lengths up to 300 cross the 255 limit, so one run must split into several.
      for (int k = length(random); k > 0 && i < t.size(); --k) t[i++] = v;
    }
    tracks.push_back(t);
  }
  TrackImage noise;  // no runs at all
  for (auto& b : noise)
    b = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
  tracks.push_back(noise);
  for (const TrackImage& track : tracks) {
    std::vector<uint8_t> wire = EncodePacket(track);
    const size_t packet_size = wire.size();
    // Trailing reply bytes check that the decoder stops exactly at the end of the packet.
    wire.insert(wire.end(), {'1', '2', '\r'});  // the CRC reply that follows the packet
    PacketDecoder decoder;
    EXPECT_EQ(FeedAll(decoder, wire), packet_size) << "must not read past the packet";
    ASSERT_TRUE(decoder.Succeeded()) << decoder.failure();
    EXPECT_EQ(decoder.track(), track);
    // The decoder's CRC covers the whole packet as received, including the two length bytes.
    EXPECT_EQ(decoder.crc(), Crc(std::span(wire.data(), packet_size)));
  }
}

TEST(PacketDecoder, Failures) {
  struct Case {
    const char* name;
    std::vector<uint8_t> wire;
    std::string failure;
    size_t bytes_read;
  };
  // Length checks fail right after the two header bytes: 21 × 256 = 5,376 and 1 + 20 × 256 = 5,121
  // are both over 5,120. An empty body fails with track length 0. A body that decodes to fewer
  // than 2,560 bytes fails only after its last byte is read.
  const Case cases[] = {
      {"empty body", {0, 0, 7, 7}, "Track Decompression Failed - Track Length =  0", 2},
      {"high length byte 21", {0, 21, 1, 2, 3}, "Incorrect packet length received", 2},
      {"one byte past 5,120", {1, 20, 1, 2, 3}, "Incorrect packet length received", 2},
      {"unknown escape", {2, 0, 27, 3, 9}, "Unknown ESCAPE sequence", 4},
      {"the cancel sequence is no data", {2, 0, 27, 2}, "Unknown ESCAPE sequence", 4},
      {"run of 0 adds nothing",
       {4, 0, 27, 0, 0, 5},
       "Track Decompression Failed - Track Length =  0",
       6},
      {"run of 255", {4, 0, 27, 0, 255, 5}, "Track Decompression Failed - Track Length =  255", 6},
      // The declared length ends inside the escape sequence, which is still read whole.
      {"escape read past the length",
       {2, 0, 27, 0, 200, 1, 9},
       "Track Decompression Failed - Track Length =  200",
       6},
  };
  for (const Case& c : cases) {
    PacketDecoder decoder;
    EXPECT_EQ(FeedAll(decoder, c.wire), c.bytes_read) << c.name;
    EXPECT_TRUE(decoder.Finished() && !decoder.Succeeded()) << c.name;
    EXPECT_EQ(decoder.failure(), c.failure) << c.name;
  }
}

TEST(PacketDecoder, TooLongATrackIsCountedNotStored) {
  // Eleven runs of 255: 2,805 bytes, more than a track holds.
  std::vector<uint8_t> wire = {44, 0};
  // The 44-byte body decodes to 11 × 255 = 2,805 bytes. The failure message must report that full
  // count, not a count clipped to the track size.
  for (int i = 0; i < 11; ++i) wire.insert(wire.end(), {27, 0, 255, 1});
  PacketDecoder decoder;
  FeedAll(decoder, wire);
  EXPECT_EQ(decoder.failure(), "Track Decompression Failed - Track Length =  2805");
}

TEST(Replies, AcknowledgementAndErrorLines) {
  const std::string ack = "-----BBC-----PC-----";
  const std::string err = "-----BBCerror1-----PC-----";
  // Only a lone "\r" or "\n\r" may end the line. A missing terminator, "\r\n", a doubled "\r" or a
  // leading space each make the line fail.
  EXPECT_TRUE(IsAcknowledgement(ack + "\r"));
  EXPECT_TRUE(IsAcknowledgement(ack + "\n\r"));
  for (const std::string& wrong :
       {ack + "\r\n", ack, std::string(), " " + ack + "\r", ack + "\r\r", err + "\r"}) {
    EXPECT_FALSE(IsAcknowledgement(wrong)) << wrong;
  }
  EXPECT_TRUE(IsErrorLine(err + "\r"));
  EXPECT_TRUE(IsErrorLine(err + "\n\r"));
  EXPECT_FALSE(IsErrorLine(err + "\r\n"));
  EXPECT_FALSE(IsErrorLine(ack + "\r"));
}

TEST(Replies, NumbersAreReadFromTheStart) {
  // Spaces, tabs and newlines before the digits are skipped, but a leading "\r" or "-" stops the
  // parse at 0. The parse ends at the first byte that is not a digit, so "12ab" gives 12 and " 1
  // 2" gives 1.
  const std::pair<std::string, int64_t> cases[] = {
      {"    204800\r", 204800},
      {"\n\t 27721\r", 27721},
      {"12ab", 12},
      {"x12", 0},
      {"", 0},
      {"\r123", 0},
      {"-5", 0},
      {" 1 2", 1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseReplyNumber(text), value) << text;
  // Sixty digits from the wire neither wrap nor overflow.
  EXPECT_EQ(ParseReplyNumber(std::string(60, '9')), int64_t{1} << 40);
}

}  // namespace
}  // namespace sectorium::serial
