// SPDX-License-Identifier: MIT
// Writes inputs in the layout the harnesses decode (FuzzInput.h,
// StripDriver.h), for the seed corpus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/StripProtocol.h"

namespace fuzz {

class CorpusWriter {
 public:
  CorpusWriter& U8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  CorpusWriter& U16(uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
  CorpusWriter& U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  CorpusWriter& Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  CorpusWriter& Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }

  // Geometry in the order StripDriver decodes it, after the byte that asks
  // for a comparison of processor levels: the width (below 256) and the
  // index of the depth and of the alignment in its tables.
  CorpusWriter& Geometry(uint8_t width, uint8_t depthIndex, uint8_t alignmentIndex) {
    return U8(1).U16(width).U8(depthIndex).U8(alignmentIndex);
  }
  // A protocol-abiding sequence: fsFirst, fsMiddle strips, fsLast.
  CorpusWriter& Calls(const std::vector<uint8_t>& rows, uint8_t lastRows) {
    U8(static_cast<uint8_t>(rows.size()));  // the driver makes one call more than this
    for (size_t i = 0; i < rows.size(); ++i) U8(i == 0 ? fsFirst : fsMiddle).U8(rows[i]).U8(0);
    return U8(fsLast).U8(lastRows).U8(lastRows == 0 ? 1 : 0);
  }

  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace fuzz
