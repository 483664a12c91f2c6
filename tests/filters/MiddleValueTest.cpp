// SPDX-License-Identifier: MIT
// The middle value of the fringe removal's window samples: each exchange
// network is checked on every input of zeros and ones (a network of
// compare-exchanges that puts the middle value in place for all of them does
// so for any input), and all counts, at every processor level, against
// std::nth_element on values with many ties, signed zeros and both signs.
#include <algorithm>
#include <bitset>
#include <cstdint>

#include <gtest/gtest.h>

#include <vector>

#include "filters/MiddleValue.h"
#include "tests/support/ProcessorLevels.h"
#include "tests/support/TestImages.h"

namespace {

using testsupport::TestRandom;

TEST(MiddleValue, EachNetworkPlacesTheMiddleOfEveryInputOfZerosAndOnes) {
  for (size_t count : {9u, 25u}) {
    SCOPED_TRACE(testing::Message() << count << " inputs");
    const MiddleValueNetwork network = MiddleValueNetworkOf(count);
    ASSERT_NE(network.exchanges, nullptr);
    ASSERT_EQ(network.inputs, count);
    ASSERT_EQ(network.middle, count / 2);
    // Lane j of word w of wire i is bit i of the input 64 w + j, so that
    // 64 inputs go through the network at once: the minimum of two wires is
    // their AND, the maximum their OR. Wires below 6 hold the same pattern
    // in every word, the others all of bit i of 64 w.
    const uint64_t kLowWires[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                   0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    const uint64_t inputs = uint64_t{1} << count;
    const uint64_t lanes = std::min<uint64_t>(inputs, 64);
    const uint64_t valid = lanes == 64 ? ~uint64_t{0} : (uint64_t{1} << lanes) - 1;
    // The middle of the sorted input is 1 when more than half of it is: the
    // expected word by the number of ones in 64 w.
    std::vector<uint64_t> expected(count + 1, 0);
    for (size_t high = 0; high <= count; ++high) {
      for (uint64_t j = 0; j < lanes; ++j) {
        if (high + std::bitset<64>(j).count() > count / 2) expected[high] |= uint64_t{1} << j;
      }
    }
    uint64_t mismatches = 0;
    std::vector<uint64_t> wires(count);
    for (uint64_t base = 0; base < inputs; base += 64) {
      for (size_t i = 0; i < count; ++i)
        wires[i] = i < 6 ? kLowWires[i] : (base >> i & 1u) != 0 ? ~uint64_t{0} : 0;
      for (size_t k = 0; k < network.exchangeCount; ++k) {
        const unsigned low = network.exchanges[k][0], high = network.exchanges[k][1];
        ASSERT_LT(low, high);
        ASSERT_LT(high, count);
        const uint64_t a = wires[low], b = wires[high];
        wires[low] = a & b;
        wires[high] = a | b;
      }
      const uint64_t wanted = expected[std::bitset<64>(base).count()];
      mismatches += std::bitset<64>((wires[network.middle] ^ wanted) & valid).count();
    }
    EXPECT_EQ(mismatches, 0u);
  }
  EXPECT_EQ(MiddleValueNetworkOf(7).exchanges, nullptr);
}

TEST(MiddleValue, AgreesWithSelectionOnAnyValues) {
  TestRandom random(19);
  // The window counts have networks; the others are selected.
  for (size_t count : {1u, 2u, 7u, 9u, 24u, 25u}) {
    testsupport::AtEveryProcessorLevel([&] {
      for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE(testing::Message() << count << " values, trial " << trial);
        // Few distinct values in some trials so that ties are common; zeros
        // of both signs in every other lane.
        const uint32_t distinct = trial % 3 == 0 ? 3 : 1000;
        std::vector<double> lanes(count * kMiddleValueLanes);
        for (size_t k = 0; k < count; ++k) {
          for (size_t l = 0; l < kMiddleValueLanes; ++l) {
            const double zero = random.Below(2) == 0 ? -0.0 : 0.0;
            lanes[k * kMiddleValueLanes + l] =
                l % 2 == 1 && random.Below(4) == 0
                    ? zero
                    : (static_cast<double>(random.Below(distinct)) - distinct / 2.0) *
                          (l % 2 == 0 ? 0.37 : -1.25);
          }
        }
        double expected[kMiddleValueLanes];
        for (size_t l = 0; l < kMiddleValueLanes; ++l) {
          std::vector<double> set(count);
          for (size_t k = 0; k < count; ++k) set[k] = lanes[k * kMiddleValueLanes + l];
          std::nth_element(set.begin(), set.begin() + count / 2, set.end());
          expected[l] = set[count / 2];
        }
        double middles[kMiddleValueLanes];
        std::fill(middles, middles + kMiddleValueLanes, 1e300);
        MiddleValues(lanes.data(), count, middles);
        for (size_t l = 0; l < kMiddleValueLanes; ++l) EXPECT_EQ(middles[l], expected[l]) << "lane " << l;
        if (::testing::Test::HasFailure()) return;
      }
    });
  }
}

}  // namespace
