/*
 * Turns two sequences of lines into hunks by way of one changed flag per line. diffLines sets the
 * common ends aside and numbers the lines, discards picks those to leave out of the search, Search
 * flags what its edit script removes or adds, and shiftBoundaries then slides the flagged runs.
 * The last walk pairs the unflagged lines of both sides and reads off a hunk where flags stand
 * between them. The flag vectors hold an extra zero at each end, so line i is at index i + 1.
 */
#include "juxtal/LineDiff.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>

namespace juxtal {

namespace {

// The search for the middle snake, on the lines kept for it (as equivalence
// numbers), marking what changed through the maps back to the real lines.
class Search {
 public:
  Search(const std::vector<int>& x, const std::vector<int>& y, std::vector<char>& changedX, std::vector<char>& changedY,
         const std::vector<int>& realX, const std::vector<int>& realY)
      : x_(x), y_(y), changedX_(changedX), changedY_(changedY), realX_(realX), realY_(realY) {
    // Diagonal d is x - y, and the search touches one past each end, from -(y.size() + 1) to
    // x.size() + 1. The offset keeps these indexes from going negative.
    const long diags = static_cast<long>(x.size() + y.size() + 3);
    fd_.assign(static_cast<std::size_t>(2 * diags), 0);
    bd_.assign(static_cast<std::size_t>(2 * diags), 0);
    offset_ = diags;
    tooExpensive_ = 1;
    // Doubles once for every two bits of diags, roughly its square root. The floor of 4096 rules
    // until diags reaches 4^12 = 16777216, where 13 doublings give 8192.
    for (long d = diags; d != 0; d >>= 2) tooExpensive_ <<= 1;
    tooExpensive_ = std::max(4096L, tooExpensive_);
  }

  // Splits the box at a point of the edit script and works on both halves, marking lines only once
  // one side is used up. findMinimal says that this box must get a shortest script whatever it
  // costs.
  void compare(long xoff, long xlim, long yoff, long ylim, bool findMinimal) {
    while (xoff < xlim && yoff < ylim && x_[xoff] == y_[yoff]) ++xoff, ++yoff;
    while (xoff < xlim && yoff < ylim && x_[xlim - 1] == y_[ylim - 1]) --xlim, --ylim;
    if (xoff == xlim) {
      while (yoff < ylim) changedY_[static_cast<std::size_t>(realY_[yoff++])] = 1;
    } else if (yoff == ylim) {
      while (xoff < xlim) changedX_[static_cast<std::size_t>(realX_[xoff++])] = 1;
    } else {
      Partition part;
      diag(xoff, xlim, yoff, ylim, findMinimal, part);
      compare(xoff, part.xmid, yoff, part.ymid, part.loMinimal);
      compare(part.xmid, xlim, part.ymid, ylim, part.hiMinimal);
    }
  }

 private:
  struct Partition {
    long xmid = 0, ymid = 0;
    bool loMinimal = true, hiMinimal = true;
  };
  // fd holds the largest x reached forwards on a diagonal, bd the smallest reached backwards; y
  // follows as x - d.
  long& fd(long d) { return fd_[static_cast<std::size_t>(d + offset_)]; }
  long& bd(long d) { return bd_[static_cast<std::size_t>(d + offset_)]; }

  void diag(long xoff, long xlim, long yoff, long ylim, bool findMinimal, Partition& part) {
    const long dmin = xoff - ylim, dmax = xlim - yoff;
    const long fmid = xoff - yoff, bmid = xlim - ylim;
    long fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    // With an odd difference the two searches first meet after a forward step, with an even one
    // after a backward step, so each loop tests only its own case.
    const bool odd = ((fmid - bmid) & 1) != 0;
    fd(fmid) = xoff;
    bd(bmid) = xlim;
    for (long c = 1;; ++c) {
      // One more edit step forwards on every diagonal.
      if (fmin > dmin)
        fd(--fmin - 1) = -1;
      else
        ++fmin;
      // At the edge of the box the range shrinks by one instead of growing, so that the loop by
      // twos reads neighbours from the step before. The -1 lies below every real x and never wins.
      if (fmax < dmax)
        fd(++fmax + 1) = -1;
      else
        --fmax;
      for (long d = fmax; d >= fmin; d -= 2) {
        const long tlo = fd(d - 1), thi = fd(d + 1);
        // From the diagonal below, x moves one on; from the one above, y does and x stays.
        // Neighbours 4 and 4 give 5, neighbours 3 and 6 give 6.
        const long x0 = tlo < thi ? thi : tlo + 1;
        long x = x0, y = x0 - d;
        while (x < xlim && y < ylim && x_[x] == y_[y]) ++x, ++y;
        fd(d) = x;
        if (odd && bmin <= d && d <= bmax && bd(d) <= x) {
          part = {x, y, true, true};
          return;
        }
      }
      // And backwards.
      if (bmin > dmin)
        bd(--bmin - 1) = LONG_MAX;
      else
        ++bmin;
      if (bmax < dmax)
        bd(++bmax + 1) = LONG_MAX;
      else
        --bmax;
      for (long d = bmax; d >= bmin; d -= 2) {
        const long tlo = bd(d - 1), thi = bd(d + 1);
        const long x0 = tlo < thi ? tlo : thi - 1;
        long x = x0, y = x0 - d;
        while (xoff < x && yoff < y && x_[x - 1] == y_[y - 1]) --x, --y;
        bd(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= fd(d)) {
          part = {x, y, true, true};
          return;
        }
      }
      if (findMinimal) continue;
      if (c >= tooExpensive_) {
        // Give up on the shortest script: take the diagonal that got furthest.
        long fxybest = -1, fxbest = 0;
        for (long d = fmax; d >= fmin; d -= 2) {
          long x = std::min(fd(d), xlim), y = x - d;
          if (ylim < y) x = ylim + d, y = ylim;
          if (fxybest < x + y) fxybest = x + y, fxbest = x;
        }
        long bxybest = LONG_MAX, bxbest = 0;
        for (long d = bmax; d >= bmin; d -= 2) {
          long x = std::max(xoff, bd(d)), y = x - d;
          if (y < yoff) x = yoff + d, y = yoff;
          if (x + y < bxybest) bxybest = x + y, bxbest = x;
        }
        // The search that covered more wins. In a box from 0,0 to 100,100 a forward best of 90
        // beats a backward best of 120, which covered 80. The half already covered must then be
        // solved minimally; the other may give up again.
        if ((xlim + ylim) - bxybest < fxybest - (xoff + yoff))
          part = {fxbest, fxybest - fxbest, true, false};
        else
          part = {bxbest, bxybest - bxbest, false, true};
        return;
      }
    }
  }

  const std::vector<int>& x_;
  const std::vector<int>& y_;
  std::vector<char>& changedX_;
  std::vector<char>& changedY_;
  const std::vector<int>& realX_;
  const std::vector<int>& realY_;
  std::vector<long> fd_, bd_;
  long offset_ = 0;
  long tooExpensive_ = 4096;
};

// Which lines stay out of the search: 1 a line the other side never has, 2
// (for now) one the other side has too often; then provisional ones stay out
// only inside runs of certain ones.
std::vector<char> discards(const std::vector<int>& equivs, const std::vector<int>& otherCounts) {
  const long end = static_cast<long>(equivs.size());
  std::vector<char> out(equivs.size(), 0);
  std::size_t many = 5;
  // The bound grows slowly: 5 below 256 lines, 10 from there (256 / 64 = 4, and 4 >> 2 = 1), 20
  // from 1024.
  for (long tem = end / 64; (tem = tem >> 2) > 0;) many *= 2;
  for (long i = 0; i < end; ++i) {
    const int n = otherCounts[static_cast<std::size_t>(equivs[static_cast<std::size_t>(i)])];
    if (n == 0)
      out[static_cast<std::size_t>(i)] = 1;
    else if (static_cast<std::size_t>(n) > many)
      out[static_cast<std::size_t>(i)] = 2;
  }
  auto at = [&](long i) -> char& { return out[static_cast<std::size_t>(i)]; };
  for (long i = 0; i < end; ++i) {
    if (at(i) == 2) {
      at(i) = 0;
    } else if (at(i) != 0) {
      long j, provisional = 0;
      for (j = i; j < end; ++j) {
        if (at(j) == 0) break;
        if (at(j) == 2) ++provisional;
      }
      while (j > i && at(j - 1) == 2) at(--j) = 0, --provisional;
      const long length = j - i;
      // With more than a quarter provisional, all of them go back into the search: in a run of 8,
      // two pass this test and three do not.
      if (provisional * 4 > length) {
        while (j > i)
          if (at(--j) == 2) at(j) = 0;
      } else {
        long minimum = 1;
        for (long tem = length >> 2; 0 < (tem >>= 2);) minimum <<= 1;
        ++minimum;
        long consec = 0;
        // Cancels unbroken provisional stretches of at least minimum lines. On reaching minimum, j
        // jumps back to before the stretch, and the second pass, with consec now above minimum,
        // clears it.
        for (j = 0; j < length; ++j) {
          if (at(i + j) != 2)
            consec = 0;
          else if (minimum == ++consec)
            j -= consec;
          else if (minimum < consec)
            at(i + j) = 0;
        }
        // Provisional lines near the start go back too, until three certain lines in a row or,
        // from index 8, the first certain one.
        consec = 0;
        for (j = 0; j < length; ++j) {
          if (j >= 8 && at(i + j) == 1) break;
          if (at(i + j) == 2)
            consec = 0, at(i + j) = 0;
          else if (at(i + j) == 0)
            consec = 0;
          else
            ++consec;
          if (consec == 3) break;
        }
        // Moves i to the last line of the run for the same scan from the other end; the outer loop
        // then goes on after the run.
        i += length - 1;
        consec = 0;
        for (j = 0; j < length; ++j) {
          if (j >= 8 && at(i - j) == 1) break;
          if (at(i - j) == 2)
            consec = 0, at(i - j) = 0;
          else if (at(i - j) == 0)
            consec = 0;
          else
            ++consec;
          if (consec == 3) break;
        }
      }
    }
  }
  return out;
}

// Slides each run of changes as far as equal lines let it, so that runs
// merge and a run that can stand beside a change of the other side does.
// changed has a zero sentinel before and after the lines (index 1 is line 0).
void shiftBoundaries(std::vector<char>& changedF, const std::vector<char>& otherF, const std::vector<int>& equivs) {
  char* changed = changedF.data() + 1;
  const char* other = otherF.data() + 1;
  const long iEnd = static_cast<long>(equivs.size());
  auto eq = [&](long i) { return equivs[static_cast<std::size_t>(i)]; };
  // i and j pass unflagged lines together, so j stays the other side's place for i.
  long i = 0, j = 0;
  for (;;) {
    while (i < iEnd && !changed[i]) {
      while (other[j++]) continue;
      ++i;
    }
    if (i == iEnd) break;
    long start = i;
    while (changed[++i]) continue;
    while (other[j]) ++j;
    long runlength, corresponding;
    // Sliding can join the run to a neighbour, and the longer run may slide further, so this
    // repeats until the length holds. In a b a b with the last two flagged, the run slides back to
    // the first two and forward again.
    do {
      runlength = i - start;
      while (start && eq(start - 1) == eq(i - 1)) {
        changed[--start] = 1;
        changed[--i] = 0;
        while (changed[start - 1]) --start;
        while (other[--j]) continue;
      }
      // corresponding remembers the last place where the run ended beside a change of the other
      // side; iEnd means none, and the run then stays as far forward as it got.
      corresponding = other[j - 1] ? i : iEnd;
      while (i != iEnd && eq(start) == eq(i)) {
        changed[start++] = 0;
        changed[i++] = 1;
        while (changed[i]) ++i;
        while (other[++j]) corresponding = i;
      }
    } while (runlength != i - start);
    while (corresponding < i) {
      changed[--start] = 1;
      changed[--i] = 0;
      while (other[--j]) continue;
    }
  }
}

}  // namespace

std::vector<std::string_view> splitIntoLines(std::string_view text) {
  // The lines are views into text, which must outlive them. A newline at the very end opens no
  // further line, and empty text has no lines.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::vector<LineHunk> diffLines(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // Common first and last lines are set aside.
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  const std::size_t n0 = a.size() - prefix - suffix, n1 = b.size() - prefix - suffix;

  // Equal lines share a number.
  std::unordered_map<std::string_view, int> classes;
  auto number = [&](std::string_view line) {
    auto [it, added] = classes.emplace(line, static_cast<int>(classes.size()) + 1);
    return it->second;
  };
  std::vector<int> e0(n0), e1(n1);
  for (std::size_t i = 0; i < n0; ++i) e0[i] = number(a[prefix + i]);
  for (std::size_t i = 0; i < n1; ++i) e1[i] = number(b[prefix + i]);
  std::vector<int> count0(classes.size() + 1, 0), count1(classes.size() + 1, 0);
  for (int e : e0) ++count0[static_cast<std::size_t>(e)];
  for (int e : e1) ++count1[static_cast<std::size_t>(e)];

  std::vector<char> changed0(n0 + 2, 0), changed1(n1 + 2, 0);
  const std::vector<char> d0 = discards(e0, count1), d1 = discards(e1, count0);
  std::vector<int> x, y, realX, realY;
  for (std::size_t i = 0; i < n0; ++i) {
    if (d0[i] == 0) {
      x.push_back(e0[i]);
      realX.push_back(static_cast<int>(i + 1));
    } else {
      changed0[i + 1] = 1;
    }
  }
  for (std::size_t i = 0; i < n1; ++i) {
    if (d1[i] == 0) {
      y.push_back(e1[i]);
      realY.push_back(static_cast<int>(i + 1));
    } else {
      changed1[i + 1] = 1;
    }
  }
  Search search(x, y, changed0, changed1, realX, realY);
  search.compare(0, static_cast<long>(x.size()), 0, static_cast<long>(y.size()), false);
  shiftBoundaries(changed0, changed1, e0);
  shiftBoundaries(changed1, changed0, e1);

  // One side can run past its end while the other still has lines; the bound makes that read as
  // unchanged.
  auto isChanged = [](const std::vector<char>& c, std::size_t i) { return i + 1 < c.size() && c[i + 1]; };
  std::vector<LineHunk> hunks;
  std::size_t i0 = 0, i1 = 0;
  while (i0 < n0 || i1 < n1) {
    if (isChanged(changed0, i0) || isChanged(changed1, i1)) {
      const std::size_t s0 = i0, s1 = i1;
      while (isChanged(changed0, i0)) ++i0;
      while (isChanged(changed1, i1)) ++i1;
      // With p q r against p s r, only q and s are left between the common ends, neither occurs on
      // the other side, and the hunk is 1,1,1,1.
      hunks.push_back({static_cast<int>(prefix + s0), static_cast<int>(i0 - s0), static_cast<int>(prefix + s1),
                       static_cast<int>(i1 - s1)});
    }
    ++i0;
    ++i1;
  }
  return hunks;
}

}  // namespace juxtal
