// SPDX-License-Identifier: MIT
// The four band finders share one procedure. Per line they take three
// profiles (object pixels beyond the border strip, the first of them, and the
// distance of the last one before the far strip from the line's other end),
// group each profile by value, split the groups in two classes, and read the
// band's end from where the profiles drop or cross the class boundary.
#include "geometry/autocrop/BorderBands.h"

#include "geometry/autocrop/CropRegion.h"
#include "geometry/autocrop/ObjectMap.h"

namespace autocrop {

namespace {

constexpr int32_t kLines = 100;

enum class Profile { kNear, kFar };

struct Finder {
  bool rows;              // lines are rows (top, bottom) or columns (left, right)
  bool fromFarEnd;        // line k counts from the bottom row or the right column
  Profile clearBy;        // profile that must equal L for a clear line
  Profile firstCross;     // profile of the first crossing
  Profile secondCross;    // profile of the second crossing
  bool scanFromZero;      // crossings scanned from line 0 instead of the clear depth
  bool secondNeedsBelow;  // second crossing needs a line below T first
};

struct Profiles {
  uint32_t count[kLines];
  uint32_t nearest[kLines];
  uint32_t farthest[kLines];
  const uint32_t* Of(Profile p) const { return p == Profile::kNear ? nearest : farthest; }
};

struct Groups {
  uint32_t value[kLines];
  uint32_t frequency[kLines];
  uint32_t size;
};

void FillProfiles(const uint8_t* map, uint32_t W, uint32_t H, uint32_t D, const Finder& f, Profiles* p) {
  const uint32_t L = f.rows ? W : H;
  const uint32_t lineCount = f.rows ? H : W;
  for (int32_t k = 0; k < kLines; ++k) {
    p->count[k] = 0;
    p->nearest[k] = L;
    p->farthest[k] = L;
    if (static_cast<uint32_t>(k) >= lineCount) continue;
    const uint32_t line = f.fromFarEnd ? lineCount - 1 - k : k;
    auto object = [&](uint32_t position) {
      size_t index =
          f.rows ? static_cast<size_t>(line) * W + position : static_cast<size_t>(position) * W + line;
      return map[index] == 0;
    };
    for (uint32_t q = D; q < L; ++q) {
      if (!object(q)) continue;
      if (p->count[k] == 0) p->nearest[k] = q;
      ++p->count[k];
    }
    if (L > D) {
      for (uint32_t q = L - D; q-- > 0;) {
        if (object(q)) {
          p->farthest[k] = L - 1 - q;
          break;
        }
      }
    }
  }
}

// Groups lines c .. 99 of a profile by value, largest first; 0 is never grouped.
void Group(const uint32_t* profile, int32_t c, Groups* g) {
  bool used[kLines] = {};
  g->size = 0;
  for (;;) {
    uint32_t largest = 0;
    for (int32_t k = c; k < kLines; ++k) {
      if (!used[k] && profile[k] > largest) largest = profile[k];
    }
    if (largest == 0) return;
    uint32_t frequency = 0;
    for (int32_t k = c; k < kLines; ++k) {
      if (!used[k] && profile[k] == largest) {
        used[k] = true;
        ++frequency;
      }
    }
    g->value[g->size] = largest;
    g->frequency[g->size] = frequency;
    ++g->size;
  }
}

// The crossing level of a grouped profile, or false when its two classes lie
// less than D apart.
bool CrossingLevel(const Groups& g, int32_t c, uint32_t D, uint32_t* level) {
  uint32_t m1, m2;
  SplitTwoClasses(g.value, g.frequency, g.size, &m1, &m2);
  uint32_t distance = m1 > m2 ? m1 - m2 : m2 - m1;
  if (distance < D) return false;
  double sum = 0.0;
  for (uint32_t i = 0; i < g.size; ++i) sum += static_cast<double>(g.value[i]) * g.frequency[i];
  int64_t mean = TruncateTowardZero(sum / (kLines - c));
  int64_t M = m1 > m2 ? m1 : m2;
  int64_t T = M - (M - mean) / 2;
  *level = T < 0 ? 0 : static_cast<uint32_t>(T);
  return true;
}

// First line of from .. D - 1 above T after a line below T (or the first one
// above T when no line below is needed); -1 when there is none.
int32_t Crossing(const uint32_t* profile, int32_t from, uint32_t D, uint32_t T, bool needsBelow) {
  bool below = !needsBelow;
  for (int32_t k = from; k < static_cast<int32_t>(D) && k < kLines; ++k) {
    if (below && profile[k] > T) return k;
    if (profile[k] < T) below = true;
  }
  return -1;
}

int32_t FindBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t D, const Finder& f,
                 int32_t* clearDepth) {
  const uint32_t L = f.rows ? W : H;
  Profiles p;
  FillProfiles(map, W, H, D, f, &p);

  const uint32_t* clear = p.Of(f.clearBy);
  int32_t c = 0;
  while (c < kLines && clear[c] == L) ++c;
  *clearDepth = c;

  int32_t r = -1;
  for (int32_t k = c; k + 5 <= kLines; ++k) {
    bool clean = true;
    for (int32_t i = 0; i < 5 && clean; ++i) clean = p.nearest[k + i] == L;
    if (clean) {
      r = k;
      break;
    }
  }

  Groups g;
  Group(p.count, c, &g);
  uint32_t m1, m2;
  SplitTwoClasses(g.value, g.frequency, g.size, &m1, &m2);
  uint32_t low = m1 < m2 ? m1 : m2;
  uint32_t dropLevel = low + (m1 > m2 ? m1 - m2 : m2 - m1) / 4;
  int32_t d = -1;
  for (int32_t k = c; k < static_cast<int32_t>(D) && k < kLines; ++k) {
    if (p.count[k] < dropLevel) {
      d = k;
      break;
    }
  }

  const int32_t from = f.scanFromZero ? 0 : c;
  int32_t e = -1;
  uint32_t T;
  const uint32_t* first = p.Of(f.firstCross);
  Group(first, c, &g);
  if (CrossingLevel(g, c, D, &T)) e = Crossing(first, from, D, T, true);
  if (e == -1) e = r;

  const uint32_t* second = p.Of(f.secondCross);
  Group(second, c, &g);
  if (CrossingLevel(g, c, D, &T)) {
    int32_t crossing = Crossing(second, from, D, T, f.secondNeedsBelow);
    if (crossing != -1 && crossing > e) e = crossing;
  }

  if (e > static_cast<int32_t>(D)) {
    e = 0;
  } else if (e == -1) {
    return -1;
  }
  return d == -1 ? e : (e > d ? e : d);
}

}  // namespace

int32_t FindTopBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth) {
  const Finder f = {true, false, Profile::kFar, Profile::kFar, Profile::kNear, false, true};
  return FindBand(map, W, H, depth, f, clearDepth);
}

int32_t FindBottomBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth) {
  const Finder f = {true, true, Profile::kFar, Profile::kFar, Profile::kNear, true, true};
  return FindBand(map, W, H, depth, f, clearDepth);
}

int32_t FindLeftBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth) {
  const Finder f = {false, false, Profile::kNear, Profile::kNear, Profile::kFar, false, true};
  return FindBand(map, W, H, depth, f, clearDepth);
}

int32_t FindRightBand(const uint8_t* map, uint32_t W, uint32_t H, uint32_t depth, int32_t* clearDepth) {
  const Finder f = {false, true, Profile::kNear, Profile::kNear, Profile::kFar, false, false};
  return FindBand(map, W, H, depth, f, clearDepth);
}

}  // namespace autocrop
