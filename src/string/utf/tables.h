// Private: the constant tables of the vector loops, shared by every
// instruction-set level.
#ifndef QORVA_SRC_STRING_UTF_TABLES_H
#define QORVA_SRC_STRING_UTF_TABLES_H

namespace qorva {
namespace utf {

struct alignas(16) Row16 {
    unsigned char b[16];
};

// The rules of UTF-8 as three lookups by nibble: of the byte before (high
// and low half) and of this byte's high half. Each bit is one way to break
// the rules, set where that nibble takes part in it; a lane is wrong where a
// bit survives all three lookups, or where the third-or-fourth-byte rule
// disagrees with bit 7.
extern const Row16 kBeforeHigh;
extern const Row16 kBeforeLow;
extern const Row16 kThisHigh;

// For each mask of 8 lanes of 16 bits: the byte shuffle that moves the
// marked lanes, in order, to the front; and how many there are.
struct ShuffleTable {
    Row16 shuffle[256];
    unsigned char count[256];
};
extern const ShuffleTable kCompactUnits;

// For each 4 lanes of 32 bits holding 1 to 3 bytes each (2 bits a lane, the
// length less 1): the byte shuffle that packs the used bytes to the front;
// and how many there are.
extern const ShuffleTable kPackBytes;

// For each mask of 8 lanes of 16 bits holding 1 or 2 bytes (a bit a lane, set
// for 2): the byte shuffle that packs the used bytes to the front.
extern const ShuffleTable kPackOneOrTwo;

// The fixed step of text in three-byte characters, 4 of them (12 bytes) in
// each 128-bit lane: the bits each byte must have under a mask (a lead
// 1110xxxx, continuations 10xxxxxx; the last 4 bytes are not looked at);
// the shuffles that put each character's lead (high byte) and last byte
// (low byte), and its middle byte, in its 16-bit lane.
extern const Row16 kThreeMask;
extern const Row16 kThreeForm;
extern const Row16 kThreeOuter;
extern const Row16 kThreeMiddle;

// 64 bytes of 0, then 64 of FF: a vector loaded `d` bytes before the middle
// clears its first `d` lanes and keeps the rest.
struct alignas(64) LaneMasks {
    unsigned char b[128];
};
extern const LaneMasks kLaterLanes;

// Indexes of permutes from two 64-byte vectors (0-63 the first, 64-127 the
// second, in bytes or, for units, 0-31 and 32-63) across whole vectors, for
// the levels that have them: `low` for the first half of the result, `high`
// for the second.
struct alignas(64) Row64 {
    unsigned char b[64];
};
struct Across {
    Row64 low;
    Row64 high;
};
// The bytes of a and b zipped into 16-bit units in order: unit i of the
// result is a's byte i (low) and b's byte i (high), units 0-31 in `low`.
extern const Across kZipBytes;
// The units of a and b zipped into 32-bit lanes in order: lane i of the
// result is a's unit i (low) and b's unit i (high), lanes 0-15 in `low`.
extern const Across kZipUnits;
// The low bytes of the 64 units of a then b: byte i is byte 2 i of the two.
extern const Row64 kEvenBytes;

} // namespace utf
} // namespace qorva

#endif
