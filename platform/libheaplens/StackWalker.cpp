/*
 * Captures call stacks on x86-64 from DWARF call-frame information. For each program counter walk
 * asks ruleFor for a packed rule, which comes from a shared table or from computeRule, which finds
 * the frame description and runs its instructions into a Row. The rule gives the frame base, and
 * from there the return address and rbp are loaded within the bounds of the thread's stack. When a
 * frame does not fit this scheme walk returns -1: captureStack then turns to backtrace, while
 * captureStackCachedOnly passes the -1 on.
 */
#include "StackWalker.h"

#include <execinfo.h>
#include <pthread.h>

#include <atomic>
#include <cstring>

extern "C" {
// Must match libgcc's layout, since the look-up below fills it in; encoded adds these bases to
// relative pointers.
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
// libgcc's look-up of the frame description entry that covers a pc.
const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);
}

namespace heaplens {

namespace {

// A frame's rule in 15 bits: bit 0 the frame base register (0 rsp, 1 rbp),
// bits 1-8 the base offset / 8, bit 9 the caller's rbp saved, bits 10-13 its
// place below the frame base / 8, bit 14 the outermost frame (no return
// address). The return address is always 8 below the frame base.
constexpr std::uint64_t RuleBits = 15;
constexpr std::uint64_t Outermost = 1u << 14;
constexpr unsigned TableBits = 17;
// An entry is the pc shifted left by RuleBits with the rule below it. Both share one atomic word,
// so a reader never pairs a pc with another's rule, and relaxed order is enough. The 49 bits left
// hold a user-space address.
std::atomic<std::uint64_t> g_rules[1u << TableBits];

// The top 17 bits of the product choose the slot. Two pcs may share one; the later store then
// replaces the earlier.
inline std::size_t slotFor(std::uint64_t pc) { return std::size_t((pc * 0x9E3779B97F4A7C15ull) >> (64 - TableBits)); }

// --- Reading call-frame information ---------------------------------------------------

struct Reader {
  const std::uint8_t* p;
  // Seven bits a byte, lowest first, the top bit meaning more follow: 0x90 0x01 is 16 + 128 = 144.
  std::uint64_t uleb() {
    std::uint64_t v = 0;
    unsigned shift = 0;
    std::uint8_t b;
    do {
      b = *p++;
      if (shift < 64) v |= std::uint64_t(b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    return v;
  }
  // As uleb, but bit 6 of the last byte is the sign: 0x78 is 120 - 128 = -8.
  std::int64_t sleb() {
    std::int64_t v = 0;
    unsigned shift = 0;
    std::uint8_t b;
    do {
      b = *p++;
      if (shift < 64) v |= std::int64_t(b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    if (shift < 64 && (b & 0x40)) v |= -(std::int64_t(1) << shift);
    return v;
  }
  template <class T>
  T fixed() {
    T v;
    // Copied bytewise because the data need not be aligned for T.
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  // A pointer in the given encoding; false for one we do not read.
  bool encoded(std::uint8_t enc, const dwarf_eh_bases& bases, std::uint64_t* out) {
    if (enc == 0xff) return false;  // omitted
    // Noted before reading, since a pc-relative value counts from its own address. For 0x1b the
    // low half reads a signed 32-bit number and 0x10 adds this address.
    const std::uint8_t* at = p;
    std::uint64_t v;
    switch (enc & 0x0f) {
      case 0x00: v = fixed<std::uint64_t>(); break;
      case 0x01: v = uleb(); break;
      case 0x02: v = fixed<std::uint16_t>(); break;
      case 0x03: v = fixed<std::uint32_t>(); break;
      case 0x04: v = fixed<std::uint64_t>(); break;
      case 0x09: v = std::uint64_t(sleb()); break;
      case 0x0a: v = std::uint64_t(std::int64_t(fixed<std::int16_t>())); break;
      case 0x0b: v = std::uint64_t(std::int64_t(fixed<std::int32_t>())); break;
      case 0x0c: v = fixed<std::uint64_t>(); break;
      default: return false;
    }
    switch (enc & 0x70) {
      case 0x00: break;
      case 0x10: v += reinterpret_cast<std::uint64_t>(at); break;
      case 0x20: v += reinterpret_cast<std::uint64_t>(bases.tbase); break;
      case 0x30: v += reinterpret_cast<std::uint64_t>(bases.dbase); break;
      case 0x40: v += reinterpret_cast<std::uint64_t>(bases.func); break;
      default: return false;
    }
    if (enc & 0x80) return false;  // indirect: not in frame addresses
    *out = v;
    return true;
  }
};

// Registers go by DWARF number: 7 is rsp, 6 rbp, 16 the return address. The defaults describe a
// function's first instruction: frame base at rsp + 8, return address 8 below it.
struct Row {
  int cfaReg = 7;
  std::int64_t cfaOff = 8;
  int raRule = 1;  // 0 undefined, 1 saved at offset, 2 anything else
  std::int64_t raOff = -8;
  int bpRule = 0;  // 0 same value, 1 saved at offset, 2 anything else
  std::int64_t bpOff = 0;
  bool complex = false;
};

// Runs call-frame instructions up to the pc; false when one is not understood.
bool run(Reader r, const std::uint8_t* end, std::uint64_t loc, std::uint64_t pc, std::uint64_t codeAlign,
         std::int64_t dataAlign, const Row& initial, Row& row, const dwarf_eh_bases& bases, std::uint8_t fdeEnc) {
  // Rows put aside by 0x0a and taken back by 0x0b; a ninth nested one makes run fail.
  Row saved[8];
  int depth = 0;
  // Rules for other registers are read but dropped, as the walk follows just rsp, rbp and the
  // return address.
  auto setReg = [&](std::uint64_t reg, int rule, std::int64_t off) {
    if (reg == 16) {
      row.raRule = rule;
      row.raOff = off;
    } else if (reg == 6) {
      row.bpRule = rule;
      row.bpOff = off;
    }
  };
  // Goes back to the row left by the common entry's instructions, not to the Row defaults.
  auto restoreReg = [&](std::uint64_t reg) {
    if (reg == 16) {
      row.raRule = initial.raRule;
      row.raOff = initial.raOff;
    } else if (reg == 6) {
      row.bpRule = initial.bpRule;
      row.bpOff = initial.bpOff;
    }
  };
  while (r.p < end) {
    // The top two bits, when set, are the operation and the low six its operand: 0x86 0x02 with
    // data alignment -8 saves register 6 at -16.
    std::uint8_t op = *r.p++;
    std::uint8_t low = op & 0x3f;
    switch (op & 0xc0) {
      case 0x40:
        loc += low * codeAlign;
        // The row so far holds for addresses below the new loc. From 1000 with an advance of 4, pc
        // 1003 stops here and pc 1004 reads on.
        if (loc > pc) return true;
        continue;
      case 0x80:
        setReg(low, 1, std::int64_t(r.uleb()) * dataAlign);
        continue;
      case 0xc0:
        restoreReg(low);
        continue;
      default:
        break;
    }
    switch (op) {
      case 0x00: break;
      case 0x01: {
        std::uint64_t a;
        if (!r.encoded(fdeEnc, bases, &a)) return false;
        loc = a;
        if (loc > pc) return true;
        break;
      }
      case 0x02: loc += r.fixed<std::uint8_t>() * codeAlign; if (loc > pc) return true; break;
      case 0x03: loc += r.fixed<std::uint16_t>() * codeAlign; if (loc > pc) return true; break;
      case 0x04: loc += r.fixed<std::uint32_t>() * codeAlign; if (loc > pc) return true; break;
      // The register is read in a statement of its own, because the order in which call arguments
      // are evaluated is not fixed.
      case 0x05: { std::uint64_t reg = r.uleb(); setReg(reg, 1, std::int64_t(r.uleb()) * dataAlign); break; }
      case 0x06: restoreReg(r.uleb()); break;
      case 0x07: setReg(r.uleb(), 0, 0); break;
      // For rbp this means the caller's value is still in the register; for the return address it
      // cannot be used, so rule 2 makes computeRule refuse.
      case 0x08: { std::uint64_t reg = r.uleb(); if (reg == 16) row.raRule = 2; else if (reg == 6) row.bpRule = 0; break; }
      case 0x09: { std::uint64_t reg = r.uleb(); r.uleb(); setReg(reg, 2, 0); break; }
      case 0x0a: if (depth == 8) return false; saved[depth++] = row; break;
      case 0x0b:  // the whole row, frame base included
        if (depth == 0) return false;
        row = saved[--depth];
        break;
      case 0x0c: row.cfaReg = int(r.uleb()); row.cfaOff = std::int64_t(r.uleb()); break;
      case 0x0d: row.cfaReg = int(r.uleb()); break;
      case 0x0e: row.cfaOff = std::int64_t(r.uleb()); break;
      // The expression is skipped by its length, not evaluated, and the row is marked as beyond
      // the table.
      case 0x0f: { std::uint64_t n = r.uleb(); r.p += n; row.complex = true; break; }
      case 0x10: case 0x16: { std::uint64_t reg = r.uleb(); std::uint64_t n = r.uleb(); r.p += n; setReg(reg, 2, 0); break; }
      case 0x11: { std::uint64_t reg = r.uleb(); setReg(reg, 1, r.sleb() * dataAlign); break; }
      // The signed forms are scaled by the data alignment, unlike the plain byte offsets of 0x0c
      // and 0x0e.
      case 0x12: row.cfaReg = int(r.uleb()); row.cfaOff = r.sleb() * dataAlign; break;
      case 0x13: row.cfaOff = r.sleb() * dataAlign; break;
      case 0x14: { std::uint64_t reg = r.uleb(); r.uleb(); setReg(reg, 2, 0); break; }
      case 0x15: { std::uint64_t reg = r.uleb(); r.sleb(); setReg(reg, 2, 0); break; }
      case 0x2e: r.uleb(); break;
      case 0x2f: { std::uint64_t reg = r.uleb(); setReg(reg, 1, -std::int64_t(r.uleb()) * dataAlign); break; }
      default: return false;
    }
  }
  // The instructions ended at or before the pc, so the last row covers it.
  return true;
}

// The rule for a pc, 0 when it is more than the table can hold.
std::uint64_t computeRule(std::uint64_t pc) {
  dwarf_eh_bases bases{};
  const auto* fde = static_cast<const std::uint8_t*>(_Unwind_Find_FDE(reinterpret_cast<void*>(pc), &bases));
  if (!fde) return 0;
  Reader r{fde};
  std::uint64_t length = r.fixed<std::uint32_t>();
  // This length announces the 64-bit format, which is left to the fallback.
  if (length == 0xffffffff) return 0;
  const std::uint8_t* fdeEnd = r.p + length;
  const std::uint8_t* ciePointerAt = r.p;
  std::uint32_t cieOffset = r.fixed<std::uint32_t>();
  // The distance is counted back from the field that holds it.
  const std::uint8_t* cie = ciePointerAt - cieOffset;

  Reader c{cie};
  std::uint64_t cieLength = c.fixed<std::uint32_t>();
  if (cieLength == 0xffffffff) return 0;
  const std::uint8_t* cieEnd = c.p + cieLength;
  c.fixed<std::uint32_t>();  // id
  std::uint8_t version = c.fixed<std::uint8_t>();
  const char* aug = reinterpret_cast<const char*>(c.p);
  c.p += std::strlen(aug) + 1;
  // With 'z' the augmentation data carries its length, so letters not understood can be stepped
  // over.
  if (aug[0] && aug[0] != 'z') return 0;
  std::uint64_t codeAlign = c.uleb();
  std::int64_t dataAlign = c.sleb();
  std::uint64_t raReg = version == 1 ? c.fixed<std::uint8_t>() : c.uleb();
  if (raReg != 16) return 0;
  std::uint8_t fdeEnc = 0;
  bool hasAugData = aug[0] == 'z';
  if (hasAugData) {
    std::uint64_t n = c.uleb();
    const std::uint8_t* after = c.p + n;
    for (const char* a = aug + 1; *a; ++a) {
      if (*a == 'R') {
        fdeEnc = c.fixed<std::uint8_t>();
      } else if (*a == 'L') {
        c.fixed<std::uint8_t>();
      } else if (*a == 'P') {
        // The pointer is read just to reach a later 'R'. encoded refuses the indirect bit, so it
        // is masked: 0x9b is read as 0x1b, four bytes.
        std::uint8_t enc = c.fixed<std::uint8_t>();
        std::uint64_t ignored;
        if (!c.encoded(enc & 0x7f, bases, &ignored)) return 0;
      } else if (*a == 'S') {
        return 0;  // a signal frame
      } else {
        break;
      }
    }
    c.p = after;
  }
  std::uint64_t start;
  if (!r.encoded(fdeEnc, bases, &start)) return 0;
  std::uint64_t range;
  // The range is a length, so the "relative to" bits are dropped: 0x1b becomes 0x0b.
  if (!r.encoded(fdeEnc & 0x0f, bases, &range)) return 0;
  if (pc < start || pc >= start + range) return 0;
  if (hasAugData) {
    std::uint64_t n = r.uleb();
    r.p += n;
  }
  Row initial;
  // No location exceeds this pc, so the common instructions run to their end; the result is what
  // restore operations return to.
  if (!run(c, cieEnd, start, ~0ull, codeAlign, dataAlign, Row(), initial, bases, fdeEnc)) return 0;
  Row row = initial;
  if (!run(r, fdeEnd, start, pc, codeAlign, dataAlign, initial, row, bases, fdeEnc)) return 0;

  if (row.complex || (row.cfaReg != 7 && row.cfaReg != 6)) return 0;
  // The offset has eight bits in units of 8, so it may reach 2040.
  if (row.cfaOff < 0 || row.cfaOff % 8 || row.cfaOff / 8 > 255) return 0;
  std::uint64_t rule = (row.cfaReg == 6 ? 1u : 0u) | (std::uint64_t(row.cfaOff / 8) << 1);
  // Decided before rbp is looked at, since there is no caller to restore it for.
  if (row.raRule == 0) return rule | Outermost;
  if (row.raRule != 1 || row.raOff != -8) return 0;
  if (row.bpRule == 1) {
    // Four bits allow up to 120 bytes below the base. Base rbp + 16 with rbp saved 16 below it
    // gives 5 + 512 + 2048 = 2565.
    if (row.bpOff >= 0 || row.bpOff % 8 || -row.bpOff / 8 > 15) return 0;
    rule |= (1u << 9) | (std::uint64_t(-row.bpOff / 8) << 10);
  } else if (row.bpRule != 0) {
    return 0;
  }
  return rule;
}

// The rule of pc from the table, computed and entered the first time; 0
// when the frame needs the full unwinder.
inline std::uint64_t ruleFor(std::uint64_t pc, bool mayCompute) {
  std::atomic<std::uint64_t>& slot = g_rules[slotFor(pc)];
  std::uint64_t e = slot.load(std::memory_order_relaxed);
  // The whole pc is compared, so another pc in the same slot counts as a miss.
  if (e && (e >> RuleBits) == pc) return e & ((1u << RuleBits) - 1);
  // With mayCompute false a miss ends the walk, and _Unwind_Find_FDE is not called.
  if (!mayCompute) return 0;
  std::uint64_t rule = computeRule(pc);
  // A rule of 0 (rsp-based, offset 0) never occurs, so 0 stays "none".
  if (rule) slot.store((pc << RuleBits) | rule, std::memory_order_relaxed);
  return rule;
}

// This thread's stack, for checking every load.
__thread std::uint64_t t_stackLow __attribute__((tls_model("initial-exec")));
// 0 until learnStack succeeds. The initial-exec model reads it without a call to __tls_get_addr,
// which could allocate.
__thread std::uint64_t t_stackHigh __attribute__((tls_model("initial-exec")));

// On failure the bounds stay 0: walk returns -1 and the next capture tries again.
void learnStack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &base, &size) == 0) {
    t_stackLow = reinterpret_cast<std::uint64_t>(base);
    t_stackHigh = t_stackLow + size;
  }
  pthread_attr_destroy(&attr);
}

// Kept out of line because the skip count below relies on walk having a frame of its own.
__attribute__((noinline)) int walk(std::uint64_t* pcs, int max, bool mayCompute) {
  std::uint64_t pc, sp, bp;
  // All three are taken at one point, so the rule found for pc fits this sp and bp.
  __asm__ volatile("lea 0(%%rip), %0\n\tmov %%rsp, %1\n\tmov %%rbp, %2" : "=r"(pc), "=r"(sp), "=r"(bp));
  if (!t_stackHigh) learnStack();
  std::uint64_t low = t_stackLow, high = t_stackHigh;
  // Also refuses a thread running on a stack other than its own, such as an alternate signal
  // stack.
  if (!high || sp < low || sp >= high) return -1;
  int n = 0;
  // The first return address found is the one into captureStack; the
  // first reported, the one into captureStack's caller.
  int skip = 1;
  bool first = true;
  while (n < max) {
    // A return address may lie just past a call that ends its function, so pc - 1 looks up the
    // call itself. The first pc is not a return address and is used as it is.
    std::uint64_t rule = ruleFor(first ? pc : pc - 1, mayCompute);
    first = false;
    if (!rule) return -1;
    if (rule & Outermost) break;
    std::uint64_t cfa = ((rule & 1) ? bp : sp) + ((rule >> 1) & 0xff) * 8;
    // A caller's frame lies above its callee's: anything else is a rule
    // that does not fit this stack (and a load below sp may not be mapped).
    if (cfa <= sp || cfa < low + 8 || cfa > high) return -1;
    std::uint64_t ra = *reinterpret_cast<const std::uint64_t*>(cfa - 8);
    // Done after the frame base is computed, which may rest on the callee's rbp. Without the bit,
    // bp carries over unchanged.
    if (rule & (1u << 9)) {
      std::uint64_t at = cfa - ((rule >> 10) & 0xf) * 8;
      if (at < sp || at < low || at + 8 > high) return -1;
      bp = *reinterpret_cast<const std::uint64_t*>(at);
    }
    sp = cfa;
    pc = ra;
    if (!pc) break;
    if (skip) {
      --skip;
      continue;
    }
    pcs[n++] = pc;
  }
  return n;
}

}  // namespace

int captureStackWithBacktrace(std::uint64_t* pcs, int max) {
  void* frames[256];
  // One more than asked, for the frame dropped below; the cap of 256 means at most 255 are
  // returned.
  int want = max + 1 < 256 ? max + 1 : 256;
  int got = backtrace(frames, want);
  int n = 0;
  for (int i = 1; i < got && n < max; ++i) pcs[n++] = reinterpret_cast<std::uintptr_t>(frames[i]);
  return n;
}

// A walk of 0 frames counts as success; just -1 leads to backtrace, which fills pcs again from the
// start.
__attribute__((noinline)) int captureStack(std::uint64_t* pcs, int max) {
  int n = walk(pcs, max, true);
  if (n >= 0) return n;
  return captureStackWithBacktrace(pcs, max);
}

// Has no fallback: on -1 pcs may be partly written and is not to be used.
__attribute__((noinline)) int captureStackCachedOnly(std::uint64_t* pcs, int max, bool mayCompute) {
  int n = walk(pcs, max, mayCompute);
  __asm__ volatile("" ::: "memory");  // a call, not a jump: this frame is there to skip
  return n;
}

}  // namespace heaplens
