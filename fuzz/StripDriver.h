// SPDX-License-Identifier: MIT
// The part every streaming-class harness shares: an image geometry and a
// sequence of Apply calls decoded from the input, each call checked against
// the promises of the strip protocol.
//
// Input layout after the class's own settings: a byte choosing whether to
// compare processor levels, width (16 bits, up to 5000),
// depth code, row alignment code, number of calls, then per call a stage
// byte (0..2 mostly, anything else sometimes), a row count and a flag byte
// (bit 0: null source, bit 1: no size query first, bit 2: another width,
// bits 3-6: by how much, bit 7 with bit 2: the other depth); the rest of the
// input is the pixel pool every source strip is filled from.
//
// Every call is checked so: the source is never changed; the destination is
// sized from the class's size query (Apply with a null destination) or, for
// a class without one, from the rule its header states, and followed by
// guard bytes; nothing is written past what the call answers, nor into row
// padding where the class promises to leave it; a refused call
// (c_ulApplyFailed) leaves the destination as it was. Every processor level
// gives the same answers and bytes.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/PixelHelpers.h"
#include "frame/StripProtocol.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/GuardedBuffer.h"
#include "platform/PlatformTestHooks.h"
#include "platform/Vectorize.h"

namespace fuzz {

struct StripGeometry {
  uint32_t width = 0;
  uint32_t bpp = 0;
  uint32_t alignment = 1;  // for classes whose rows the caller aligns
};

struct StripCall {
  FilterStage stage = fsFirst;
  uint32_t rows = 0;
  bool nullSource = false;
  bool skipQuery = false;
  // Out of contract within an image: this strip's width differs by this
  // many pixels, or its depth is the other of 8 and 24.
  int32_t widthChange = 0;
  bool otherDepth = false;
};

// What a harness tells the driver about its class.
struct StripClass {
  virtual ~StripClass() = default;
  virtual unsigned long Apply(const StripGeometry& g, const StripCall& call, const uint8_t* source,
                              uint8_t* destination) = 0;
  // Bytes of one source row; by default rows packed to the alignment.
  virtual uint32_t SourceRowBytes(const StripGeometry& g) const {
    uint32_t bytes = 0;
    return CheckedRowBytes(g.width, g.bpp, g.alignment, &bytes) ? bytes : 0;
  }
  // True when Apply with a null destination answers the bytes the call writes.
  virtual bool HasSizeQuery() const { return true; }
  // For a class without a size query: the bytes its header says the call
  // writes; -1 when the call must be refused.
  virtual int64_t StatedBytes(const StripGeometry&, const StripCall&) { return -1; }
  // The room a caller that does not ask first gives a call, from the lag the
  // header states; 0 when the class gives no such rule (the driver asks).
  virtual uint64_t UnaskedRoom(const StripGeometry&, const StripCall&) const { return 0; }
  // True when the answer of the size query is exactly what the call writes.
  virtual bool QueryIsExact(const StripGeometry&, const StripCall&) const { return true; }
  // Destination row bytes and the bytes of each row the class may write;
  // 0 rows bytes: padding is not checked.
  virtual void DestinationRows(const StripGeometry&, uint32_t* rowBytes, uint32_t* usedBytes) const {
    *rowBytes = 0;
    *usedBytes = 0;
  }
};

// Destinations beyond this are not allocated: the query alone is checked.
const uint64_t kLargestDestination = 8u << 20;
// Source strips are cut to this size so that one input stays quick.
const uint64_t kLargestStrip = 96u << 10;

inline StripGeometry DecodeGeometry(FuzzInput& in) {
  static const uint32_t kDepths[] = {1, 8, 24, 8, 24, 24, 8, 0, 2, 4, 16, 32, 48, 255};
  static const uint32_t kAlignments[] = {1, 4, 2, 8, 1, 4, 0, 3, 256, 512};
  StripGeometry g;
  // Mostly narrow strips, so that an input runs quickly; any width to 5000
  // when the top bit is set.
  const uint16_t width = in.U16();
  g.width = (width & 0x8000u) != 0 ? (width & 0x7FFFu) % 5001u : width & 0xFFu;
  g.bpp = in.Pick(kDepths);
  g.alignment = in.Pick(kAlignments);
  return g;
}

inline std::vector<StripCall> DecodeCalls(FuzzInput& in) {
  std::vector<StripCall> calls(1u + in.U8() % 12u);
  for (StripCall& call : calls) {
    static const int32_t kNoStages[] = {3, 4, -1, 255, 0x7FFFFFFF, INT32_MIN};
    const uint8_t stage = in.U8();
    call.stage = static_cast<FilterStage>(stage < 240 ? stage % 3 : kNoStages[stage % 6]);
    call.rows = in.U8() % 48u;
    const uint8_t flags = in.U8();
    call.nullSource = (flags & 1) != 0;
    call.skipQuery = (flags & 2) != 0;
    if ((flags & 4) != 0) call.widthChange = static_cast<int32_t>(flags >> 3 & 15) - 8;
    call.otherDepth = (flags & 0x84) == 0x84;
  }
  return calls;
}

// Makes one call and checks it; appends what it answered and wrote to `made`.
inline void CheckCall(StripClass& object, const StripGeometry& image, StripCall call, FuzzInput& in,
                      std::vector<uint8_t>* made) {
  StripGeometry g = image;
  if (call.widthChange < 0 && static_cast<uint32_t>(-call.widthChange) > g.width) {
    g.width = 0;
  } else {
    g.width += call.widthChange;
  }
  if (call.otherDepth) g.bpp = g.bpp == 24 ? 8 : 24;
  const uint32_t sourceRow = object.SourceRowBytes(g);
  if (sourceRow != 0 && static_cast<uint64_t>(sourceRow) * call.rows > kLargestStrip) {
    call.rows = static_cast<uint32_t>(kLargestStrip / sourceRow);
  }
  const size_t sourceBytes = static_cast<size_t>(sourceRow) * call.rows;
  std::vector<uint8_t> source(sourceBytes);
  in.Pixels(source.data(), sourceBytes, call.rows);
  const std::vector<uint8_t> original = source;
  // An empty strip still gets a valid address unless the call asks for null.
  uint8_t spare = 0;
  const uint8_t* src = call.nullSource ? nullptr : (sourceBytes == 0 ? &spare : source.data());

  uint64_t size = 0;
  bool refusalExpected = false;
  if (object.HasSizeQuery()) {
    if (call.skipQuery) call.skipQuery = object.UnaskedRoom(g, call) != 0;
    const unsigned long announced = call.skipQuery ? c_ulApplyFailed : object.Apply(g, call, src, nullptr);
    FUZZ_EXPECT(source == original);
    if (call.skipQuery) {
      size = object.UnaskedRoom(g, call);
    } else if (announced == c_ulApplyFailed) {
      refusalExpected = true;
      size = static_cast<uint64_t>(sourceRow) * (call.rows + 8u) + 64u;
    } else {
      size = announced;
    }
  } else {
    const int64_t stated = object.StatedBytes(g, call);
    refusalExpected = stated < 0;
    size = stated < 0 ? static_cast<uint64_t>(sourceRow) * (call.rows + 8u) + 64u
                      : static_cast<uint64_t>(stated);
  }
  if (size > kLargestDestination) return;

  GuardedBuffer destination(static_cast<size_t>(size), static_cast<uint8_t>(call.rows));
  const unsigned long written = object.Apply(g, call, src, destination.Data());
  // FUZZ_TRACE=1 shows each call, to read a finding's sequence.
  static const bool trace = getenv("FUZZ_TRACE") != nullptr;
  if (trace) {
    fprintf(stderr, "width %u bpp %u alignment %u: stage %d rows %u%s%s: room %llu, wrote %lu\n", g.width,
            g.bpp, g.alignment, static_cast<int>(call.stage), call.rows,
            call.nullSource ? " null source" : "", call.skipQuery ? " unasked" : "",
            static_cast<unsigned long long>(size), written);
  }
  FUZZ_EXPECT(source == original);
  made->insert(made->end(), reinterpret_cast<const uint8_t*>(&written),
               reinterpret_cast<const uint8_t*>(&written) + sizeof written);
  if (written == c_ulApplyFailed) {
    FUZZ_EXPECT(destination.Untouched());
    return;
  }
  if (written <= size) made->insert(made->end(), destination.Data(), destination.Data() + written);
  FUZZ_EXPECT(!refusalExpected);
  FUZZ_EXPECT(written <= size);
  if (!call.skipQuery && object.QueryIsExact(g, call)) FUZZ_EXPECT(written == size);
  FUZZ_EXPECT(destination.UntouchedFrom(written));
  uint32_t rowBytes = 0;
  uint32_t used = 0;
  object.DestinationRows(g, &rowBytes, &used);
  if (rowBytes != 0 && used < rowBytes)
    FUZZ_EXPECT(destination.PaddingUntouched(written / rowBytes, rowBytes, used));
}

// Decodes the geometry and the calls and makes them all on an object that
// `make(in, geometry)` builds and configures from the input. When the input's
// first bit says so, the whole sequence runs again on a new object with the
// kernels capped to their plain builds, and must give the same bytes.
template <typename Make>
void RunStrips(FuzzInput& in, Make make) {
  const bool compareLevels = (in.U8() & 3) == 1 && PlatformProcessorLevel() != ProcessorLevel::kPlain;
  const FuzzInput start = in;
  std::vector<uint8_t> made[2];
  for (int pass = 0; pass < (compareLevels ? 2 : 1); ++pass) {
    in = start;
    const ProcessorLevel previous =
        PlatformCapProcessorLevel(pass == 0 ? ProcessorLevel::kAvx512 : ProcessorLevel::kPlain);
    const StripGeometry g = DecodeGeometry(in);
    const auto object = make(in, g);
    for (const StripCall& call : DecodeCalls(in)) CheckCall(*object, g, call, in, &made[pass]);
    PlatformCapProcessorLevel(previous);
  }
  if (compareLevels) FUZZ_EXPECT(made[0] == made[1]);
}

}  // namespace fuzz
