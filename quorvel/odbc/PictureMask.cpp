#include <quorvel/odbc/PictureMask.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace quorvel {

namespace {

// Bytes above 127 of a text that is not UTF-8 are held as kByte + byte.
constexpr char32_t kByte = 0x110000;
constexpr int kMaxDepth = 64;
constexpr int kMaxProgram = 4096;
constexpr int kMaxCount = 255;

struct TMaskError {
  std::string message;
};

// Strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool DecodeUtf8(std::string_view s, std::vector<char32_t>& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0, least = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += extra + 1;
  }
  return true;
}

// The characters of a text; false when it was not UTF-8 and was read byte by byte.
bool Decode(std::string_view s, std::vector<char32_t>& out) {
  if (DecodeUtf8(s, out)) return true;
  out.clear();
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    out.push_back(b < 0x80 ? char32_t(b) : kByte + b);
  }
  return false;
}

void Encode(char32_t c, std::string& out) {
  if (c >= kByte) {
    out += static_cast<char>(c - kByte);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsLetter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (c >= kByte) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return (c >= 0x386 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF);
}

char32_t Upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0xE0 || c >= kByte) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  // Latin Extended-A pairs its cases: upper first, except in two runs where lower is even.
  const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c >= 0x100 && c <= 0x17E && c != 0x138 && c != 0x149)
    return (c % 2 == 0) == oddUpper ? c - 1 : c;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

struct TPictureMask::TNode {
  enum TKind : uint8_t { nClass, nSeq, nAlt, nOpt, nRepeat } kind;
  explicit TNode(TKind k) : kind(k) {}
  TClass cls = cAny;
  char32_t literal = 0;
  int count = -1;  // nRepeat: -1 for any number
  int size = 1;    // instructions it compiles to, at most kMaxProgram + 1
  std::vector<TNode> kids;
};

// Recursive descent over the decoded mask.
class TPictureMask::TParser {
 public:
  explicit TParser(const std::vector<char32_t>& s) : s_(s) {}

  TNode Parse() {
    TNode root = Alts(0, 0);
    if (root.size >= kMaxProgram) Fail("the mask is too long");  // the match follows
    return root;
  }

 private:
  [[noreturn]] static void Fail(std::string message) { throw TMaskError{std::move(message)}; }
  static std::string Quoted(char32_t c) {
    std::string text = "'";
    Encode(c, text);
    return text + "'";
  }
  // Sizes stop counting above the limit, so that no product or sum overflows.
  static int Capped(int64_t size) {
    return static_cast<int>(std::min<int64_t>(size, kMaxProgram + 1));
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  bool AtStop() const {
    return AtEnd() || s_[pos_] == ',' || s_[pos_] == '}' || s_[pos_] == ']';
  }

  // Alternatives up to `closer` (0: the end of the mask), which is consumed.
  TNode Alts(int depth, char32_t closer) {
    TNode alt(TNode::nAlt);
    alt.kids.push_back(Seq(depth));
    while (!AtEnd() && s_[pos_] == ',') {
      ++pos_;
      alt.kids.push_back(Seq(depth));
    }
    int64_t size = 2 * (static_cast<int64_t>(alt.kids.size()) - 1);  // a split and a jump each
    for (const TNode& kid : alt.kids) size += kid.size;
    alt.size = Capped(size);
    if (AtEnd()) {
      if (closer == '}') Fail("'{' without its '}'");
      if (closer == ']') Fail("'[' without its ']'");
      return alt;
    }
    if (s_[pos_] != closer)
      Fail(Quoted(s_[pos_]) + " without its " + (s_[pos_] == '}' ? "'{'" : "'['"));
    ++pos_;
    return alt;
  }

  // Items that compile to nothing are left out, so that compiling a repetition of the
  // sequence costs no more than the instructions it emits.
  TNode Seq(int depth) {
    TNode seq(TNode::nSeq);
    int64_t size = 0;
    while (!AtStop()) {
      TNode item = Item(depth);
      size += item.size;
      if (item.size > 0) seq.kids.push_back(std::move(item));
    }
    seq.size = Capped(size);
    return seq;
  }

  TNode Item(int depth) {
    if (depth > kMaxDepth) Fail("the mask is nested too deeply");
    if (s_[pos_] != '*') return Element(depth);
    ++pos_;
    TNode repeat(TNode::nRepeat);
    if (!AtEnd() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      repeat.count = 0;
      while (!AtEnd() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        repeat.count = repeat.count * 10 + static_cast<int>(s_[pos_++] - '0');
        if (repeat.count > kMaxCount) Fail("a repetition count above 255");
      }
    }
    if (AtStop()) Fail("'*' with nothing to repeat");
    repeat.kids.push_back(Item(depth + 1));
    const int kid = repeat.kids.front().size;
    if (kid == 0) Fail("'*' with nothing to repeat");
    repeat.size = Capped(repeat.count >= 0 ? int64_t{repeat.count} * kid : int64_t{kid} + 2);
    return repeat;
  }

  TNode Element(int depth) {
    const char32_t c = s_[pos_++];
    TNode node(TNode::nClass);
    switch (c) {
      case '{':
        return Alts(depth + 1, '}');
      case '[': {
        TNode option(TNode::nOpt);
        option.kids.push_back(Alts(depth + 1, ']'));
        option.size = Capped(int64_t{option.kids.front().size} + 1);
        return option;
      }
      case ';':
        if (AtEnd()) Fail("';' at the end of the mask");
        node.cls = cLiteral;
        node.literal = s_[pos_++];
        return node;
      case '#':
        node.cls = cDigit;
        return node;
      case '?':
        node.cls = cLetter;
        return node;
      case '&':
        node.cls = cLetterUpper;
        return node;
      case '@':
        node.cls = cAny;
        return node;
      case '!':
        node.cls = cAnyUpper;
        return node;
      default:
        node.cls = cLiteral;
        node.literal = c;
        return node;
    }
  }

  const std::vector<char32_t>& s_;
  size_t pos_ = 0;
};

// A set of instructions, one bit each.
class TPictureMask::TPcSet {
 public:
  explicit TPcSet(size_t size = 0) : words_((size + 63) / 64) {}
  bool Has(int pc) const { return (words_[pc >> 6] >> (pc & 63)) & 1; }
  void Add(int pc) { words_[pc >> 6] |= uint64_t{1} << (pc & 63); }
  void Clear() { std::fill(words_.begin(), words_.end(), 0); }
  bool Empty() const {
    return std::all_of(words_.begin(), words_.end(), [](uint64_t w) { return w == 0; });
  }
  template <class F>
  void ForEach(F f) const {
    for (size_t i = 0; i < words_.size(); ++i)
      for (uint64_t w = words_[i]; w; w &= w - 1)
        f(static_cast<int>(i * 64 + std::countr_zero(w)));
  }

 private:
  std::vector<uint64_t> words_;
};

TPictureMask::TPictureMask(std::string_view mask) {
  std::vector<char32_t> chars;
  Decode(mask, chars);
  try {
    TParser parser(chars);
    const TNode root = parser.Parse();
    program_.reserve(root.size + 1);
    Compile(root);
    Emit({TOp::kMatch});
  } catch (const TMaskError& e) {
    program_.clear();
    error_ = e.message;
    return;
  }
  // The reverse of the jumps and splits, for the matcher's way back.
  const int size = static_cast<int>(program_.size());
  leadsStart_.assign(size + 1, 0);
  const auto targets = [this](int pc, auto f) {
    const TOp& op = program_[pc];
    if (op.kind == TOp::kJump || op.kind == TOp::kSplit) f(op.x);
    if (op.kind == TOp::kSplit) f(op.y);
  };
  for (int pc = 0; pc < size; ++pc) targets(pc, [&](int to) { ++leadsStart_[to + 1]; });
  for (int pc = 0; pc < size; ++pc) leadsStart_[pc + 1] += leadsStart_[pc];
  leadsFrom_.resize(leadsStart_[size]);
  std::vector<int> fill(leadsStart_.begin(), leadsStart_.end() - 1);
  for (int pc = 0; pc < size; ++pc) targets(pc, [&](int to) { leadsFrom_[fill[to]++] = pc; });
}

int TPictureMask::Emit(TOp op) {
  program_.push_back(op);
  return static_cast<int>(program_.size()) - 1;
}

void TPictureMask::Compile(const TNode& node) {
  const auto here = [this] { return static_cast<int>(program_.size()); };
  switch (node.kind) {
    case TNode::nClass: {
      TOp op{TOp::kChar};
      op.cls = node.cls;
      op.literal = node.literal;
      Emit(op);
      break;
    }
    case TNode::nSeq:
      for (const TNode& kid : node.kids) Compile(kid);
      break;
    case TNode::nAlt: {
      std::vector<int> exits;
      for (size_t i = 0; i + 1 < node.kids.size(); ++i) {
        const int split = Emit({TOp::kSplit});
        program_[split].x = split + 1;
        Compile(node.kids[i]);
        exits.push_back(Emit({TOp::kJump}));
        program_[split].y = here();
      }
      Compile(node.kids.back());
      for (int exit : exits) program_[exit].x = here();
      break;
    }
    case TNode::nOpt: {
      const int split = Emit({TOp::kSplit});
      program_[split].x = split + 1;
      Compile(node.kids.front());
      program_[split].y = here();
      break;
    }
    case TNode::nRepeat:
      if (node.count >= 0) {
        for (int i = 0; i < node.count; ++i) Compile(node.kids.front());
      } else {
        const int split = Emit({TOp::kSplit});
        program_[split].x = split + 1;
        Compile(node.kids.front());
        TOp back{TOp::kJump};
        back.x = split;
        Emit(back);
        program_[split].y = here();
      }
      break;
  }
}

bool TPictureMask::Take(const TOp& op, char32_t c, char32_t& out) {
  out = c;
  switch (op.cls) {
    case cDigit:
      return c >= '0' && c <= '9';
    case cLetter:
      return IsLetter(c);
    case cLetterUpper:
      out = Upper(c);
      return IsLetter(c);
    case cAny:
      return true;
    case cAnyUpper:
      out = Upper(c);
      return true;
    case cLiteral:
      out = op.literal;
      return c == op.literal || Upper(c) == Upper(op.literal);
  }
  return false;
}

void TPictureMask::AddLeadingTo(TPcSet& reach, std::vector<int>& stack) const {
  reach.ForEach([&](int pc) { stack.push_back(pc); });
  while (!stack.empty()) {
    const int pc = stack.back();
    stack.pop_back();
    for (int i = leadsStart_[pc]; i < leadsStart_[pc + 1]; ++i) {
      if (reach.Has(leadsFrom_[i])) continue;
      reach.Add(leadsFrom_[i]);
      stack.push_back(leadsFrom_[i]);
    }
  }
}

bool TPictureMask::Backward(const std::vector<char32_t>& text, size_t lo, size_t hi, TPcSet& live,
                            std::vector<TPcSet>* rows) const {
  if (rows) rows->resize(hi - lo);
  TPcSet before(program_.size());
  std::vector<int> stack;
  for (size_t k = hi; k-- > lo;) {
    AddLeadingTo(live, stack);  // every instruction from which text[k + 1, ...) is matched
    before.Clear();
    live.ForEach([&](int pc) {
      char32_t out;
      if (pc > 0 && program_[pc - 1].kind == TOp::kChar && Take(program_[pc - 1], text[k], out))
        before.Add(pc - 1);
    });
    if (before.Empty()) return false;
    std::swap(live, before);
    if (rows) (*rows)[k - lo] = live;
  }
  return true;
}

// Decided from the end of the text back: for each position, the set of instructions that
// can take the rest of the text to the match, one bit per instruction. A conversion then
// walks forward the way the matching prefers (the first instruction in the order of
// alternatives, options and repetitions that can still reach the match); it keeps the set
// at the end of each stretch of `stride` characters from the first pass and computes the
// sets of one stretch at a time again.
bool TPictureMask::Matches(std::string_view text, std::string* converted) const {
  if (!Valid()) return false;
  std::vector<char32_t> chars;
  Decode(text, chars);
  const size_t n = chars.size();
  const size_t stride =
      converted ? std::max<size_t>(64, static_cast<size_t>(std::sqrt(double(n)))) : n + 1;
  const size_t stretches = (n + stride - 1) / stride;
  const auto end = [&](size_t j) { return std::min((j + 1) * stride, n); };

  TPcSet live(program_.size());
  live.Add(static_cast<int>(program_.size()) - 1);  // the match
  std::vector<TPcSet> ends(stretches);  // the set at the end of each stretch
  std::vector<TPcSet> rows;  // the sets of the stretch being walked, the first from this pass
  for (size_t j = stretches; j-- > 0;) {
    if (converted && j > 0) ends[j] = live;
    if (!Backward(chars, j * stride, end(j), live, converted && j == 0 ? &rows : nullptr))
      return false;
  }
  std::vector<int> stack;
  AddLeadingTo(live, stack);
  if (!live.Has(0)) return false;
  if (!converted) return true;

  std::string out;
  std::vector<uint32_t> mark(program_.size(), 0);
  int start = 0;
  for (size_t j = 0; j < stretches; ++j) {
    if (j > 0) Backward(chars, j * stride, end(j), ends[j], &rows);
    for (size_t k = j * stride; k < end(j); ++k) {
      // The first instruction in order of preference that takes chars[k] and goes on.
      const uint32_t generation = static_cast<uint32_t>(k + 1);
      int pc = -1;
      stack.assign(1, start);
      while (pc < 0) {
        const int at = stack.back();
        stack.pop_back();
        if (mark[at] == generation) continue;
        mark[at] = generation;
        const TOp& op = program_[at];
        if (op.kind == TOp::kJump) {
          stack.push_back(op.x);
        } else if (op.kind == TOp::kSplit) {
          stack.push_back(op.y);
          stack.push_back(op.x);
        } else if (rows[k - j * stride].Has(at)) {
          pc = at;
        }
      }
      char32_t c;
      Take(program_[pc], chars[k], c);
      Encode(c, out);
      start = pc + 1;
    }
  }
  *converted = std::move(out);
  return true;
}

}  // namespace quorvel
