#include <quorvel/odbc/PictureMask.h>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

// Bytes above 127 of a text that is not UTF-8 are held as kByte + byte.
constexpr char32_t kByte = 0x110000;
constexpr int kMaxDepth = 64;
constexpr int kMaxProgram = 1 << 16;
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
  std::vector<TNode> kids;
};

// Recursive descent over the decoded mask.
class TPictureMask::TParser {
 public:
  explicit TParser(const std::vector<char32_t>& s) : s_(s) {}

  TNode Parse() { return Alts(0, 0); }

 private:
  [[noreturn]] static void Fail(std::string message) { throw TMaskError{std::move(message)}; }
  static std::string Quoted(char32_t c) {
    std::string text = "'";
    Encode(c, text);
    return text + "'";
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

  TNode Seq(int depth) {
    TNode seq(TNode::nSeq);
    while (!AtStop()) seq.kids.push_back(Item(depth));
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

TPictureMask::TPictureMask(std::string_view mask) {
  std::vector<char32_t> chars;
  Decode(mask, chars);
  try {
    TParser parser(chars);
    Compile(parser.Parse());
    Emit({TOp::kMatch});
  } catch (const TMaskError& e) {
    program_.clear();
    error_ = e.message;
  }
}

int TPictureMask::Emit(TOp op) {
  if (static_cast<int>(program_.size()) >= kMaxProgram) throw TMaskError{"the mask is too long"};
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

// Runs all ways through the program at once, one text character a step, keeping the ways
// in order of preference; a way that reaches an instruction another way holds already in
// the same step is dropped, as its future is the same.
bool TPictureMask::Matches(std::string_view text, std::string* converted) const {
  if (!Valid()) return false;
  std::vector<char32_t> chars;
  Decode(text, chars);
  struct TThread {
    int pc;
    int out;  // last converted character in `outputs`, -1 for none yet
  };
  std::vector<std::pair<char32_t, int>> outputs;  // character, previous one
  std::vector<TThread> current, next;
  std::vector<uint32_t> mark(program_.size(), 0);
  uint32_t generation = 1;
  std::vector<int> stack;
  const auto add = [&](std::vector<TThread>& list, int start, int out) {
    stack.push_back(start);
    while (!stack.empty()) {
      const int pc = stack.back();
      stack.pop_back();
      if (mark[pc] == generation) continue;
      mark[pc] = generation;
      const TOp& op = program_[pc];
      if (op.kind == TOp::kJump) {
        stack.push_back(op.x);
      } else if (op.kind == TOp::kSplit) {
        stack.push_back(op.y);
        stack.push_back(op.x);
      } else {
        list.push_back({pc, out});
      }
    }
  };
  add(current, 0, -1);
  for (char32_t c : chars) {
    ++generation;
    next.clear();
    for (const TThread& thread : current) {
      const TOp& op = program_[thread.pc];
      if (op.kind != TOp::kChar) continue;
      char32_t out = c;
      switch (op.cls) {
        case cDigit:
          if (c < '0' || c > '9') continue;
          break;
        case cLetter:
          if (!IsLetter(c)) continue;
          break;
        case cLetterUpper:
          if (!IsLetter(c)) continue;
          out = Upper(c);
          break;
        case cAny:
          break;
        case cAnyUpper:
          out = Upper(c);
          break;
        case cLiteral:
          if (c != op.literal && Upper(c) != Upper(op.literal)) continue;
          out = op.literal;
          break;
      }
      outputs.emplace_back(out, thread.out);
      add(next, thread.pc + 1, static_cast<int>(outputs.size()) - 1);
    }
    std::swap(current, next);
    if (current.empty()) return false;
  }
  for (const TThread& thread : current) {
    if (program_[thread.pc].kind != TOp::kMatch) continue;
    if (converted) {
      std::vector<char32_t> reversed;
      for (int i = thread.out; i >= 0; i = outputs[i].second) reversed.push_back(outputs[i].first);
      converted->clear();
      for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) Encode(*it, *converted);
    }
    return true;
  }
  return false;
}

}  // namespace quorvel
