#include "regex/ere_translation.h"

#include <regex.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vorn {
namespace {

using ByteSet = std::bitset<256>;

// The largest repetition count regcomp takes (RE_DUP_MAX).
constexpr long kMaxRepetition = 0x7FFF;

bool InRange(unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; }
bool IsUpper(unsigned c) { return InRange(c, 'A', 'Z'); }
bool IsLower(unsigned c) { return InRange(c, 'a', 'z'); }
bool IsDigit(unsigned c) { return InRange(c, '0', '9'); }
bool IsAlpha(unsigned c) { return IsUpper(c) || IsLower(c); }
bool IsAlnum(unsigned c) { return IsAlpha(c) || IsDigit(c); }
bool IsXdigit(unsigned c) { return IsDigit(c) || InRange(c, 'A', 'F') || InRange(c, 'a', 'f'); }
bool IsSpace(unsigned c) { return c == ' ' || InRange(c, '\t', '\r'); }
bool IsBlank(unsigned c) { return c == ' ' || c == '\t'; }
bool IsGraph(unsigned c) { return InRange(c, 0x21, 0x7E); }
bool IsPrint(unsigned c) { return InRange(c, 0x20, 0x7E); }
bool IsPunct(unsigned c) { return IsGraph(c) && !IsAlnum(c); }
bool IsCntrl(unsigned c) { return c < 0x20 || c == 0x7F; }
bool IsWord(unsigned c) { return IsAlnum(c) || c == '_'; }

// The character classes of the "C" locale, which are ASCII only.
struct NamedClass {
  const char* name;
  bool (*has)(unsigned);
};
constexpr NamedClass kClasses[] = {
    {"alpha", IsAlpha}, {"upper", IsUpper}, {"lower", IsLower}, {"digit", IsDigit},
    {"xdigit", IsXdigit}, {"space", IsSpace}, {"print", IsPrint}, {"punct", IsPunct},
    {"graph", IsGraph}, {"cntrl", IsCntrl}, {"blank", IsBlank}, {"alnum", IsAlnum},
};

ByteSet SetOf(bool (*has)(unsigned)) {
  ByteSet set;
  for (unsigned c = 0; c < 256; ++c) set[c] = has(c);
  return set;
}

// One element of a bracket expression: a byte, a collating symbol "[.c.]",
// an equivalence class "[=c=]" or a named class "[:name:]". As regcomp
// does, a name is judged only when the element is used.
struct Element {
  enum Kind { kByte, kCollating, kEquivalence, kClass } kind = kByte;
  unsigned char byte = 0;
  std::string name;
};

// regcomp's bound on a bracket symbol's name.
constexpr size_t kMaxSymbolName = 32;

// `hyphen_allowed` tells whether a "-" may stand here as an ordinary byte:
// where the expression opens and as the end of a range; elsewhere a "-"
// must be the expression's last byte.
int ParseElement(const unsigned char*& p, bool hyphen_allowed, Element* element) {
  const char opener = static_cast<char>(p[1]);
  if (*p != '[' || (opener != ':' && opener != '.' && opener != '=')) {
    if (*p == '-' && !hyphen_allowed && p[1] != ']') return REG_ERANGE;
    element->byte = *p++;
    return 0;
  }
  const char closer[3] = {opener, ']', '\0'};
  const char* name = reinterpret_cast<const char*>(p + 2);
  const char* end = std::strstr(name, closer);
  if (end == nullptr || static_cast<size_t>(end - name) >= kMaxSymbolName) return REG_EBRACK;
  p = reinterpret_cast<const unsigned char*>(end + 2);
  element->kind = opener == ':' ? Element::kClass : opener == '.' ? Element::kCollating : Element::kEquivalence;
  element->name.assign(name, end);
  return 0;
}

// The bytes an element stands for, or why it stands for none. The "C"
// locale collates single bytes only, each its own equivalence class.
int AddElement(const Element& element, ByteSet* set) {
  switch (element.kind) {
    case Element::kByte:
      set->set(element.byte);
      return 0;
    case Element::kClass:
      for (const NamedClass& named : kClasses) {
        if (element.name == named.name) {
          *set |= SetOf(named.has);
          return 0;
        }
      }
      return REG_ECTYPE;
    default:
      if (element.name.size() != 1) return REG_ECOLLATE;
      set->set(static_cast<unsigned char>(element.name[0]));
      return 0;
  }
}

int AddRange(const Element& start, const Element& end, ByteSet* set) {
  for (const Element* endpoint : {&start, &end}) {
    if (endpoint->kind == Element::kClass || endpoint->kind == Element::kEquivalence) return REG_ERANGE;
  }
  for (const Element* endpoint : {&start, &end}) {
    if (endpoint->kind == Element::kCollating && endpoint->name.size() != 1) return REG_ECOLLATE;
  }
  const auto byte = [](const Element& e) {
    return e.kind == Element::kByte ? e.byte : static_cast<unsigned char>(e.name[0]);
  };
  if (byte(start) > byte(end)) return REG_ERANGE;
  for (unsigned c = byte(start); c <= byte(end); ++c) set->set(c);
  return 0;
}

// Reads a bracket expression after its "[" up to and past its "]", in
// regcomp's order, so that a faulty one gets regcomp's code.
int ParseBracket(const unsigned char*& p, ByteSet* set) {
  const bool negated = *p == '^';
  if (negated) ++p;
  // regcomp calls a "[" that ends the pattern a bad pattern, not an
  // unmatched bracket.
  if (*p == '\0') return REG_BADPAT;
  for (bool first = true;; first = false) {
    Element start;
    if (const int code = ParseElement(p, first, &start); code != 0) return code;
    bool range = false;
    if (start.kind != Element::kClass && start.kind != Element::kEquivalence) {
      if (*p == '\0') return REG_EBRACK;
      if (*p == '-') {
        if (p[1] == '\0') return REG_EBRACK;
        range = p[1] != ']';
      }
    }
    if (range) {
      ++p;
      Element end;
      if (const int code = ParseElement(p, true, &end); code != 0) return code;
      if (const int code = AddRange(start, end, set); code != 0) return code;
    } else if (const int code = AddElement(start, set); code != 0) {
      return code;
    }
    if (*p == '\0') return REG_EBRACK;
    if (*p == ']') {
      ++p;
      break;
    }
  }
  if (negated) set->flip();
  return 0;
}

void AppendByte(unsigned char c, std::string* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char text[] = {'\\', 'x', kDigits[c >> 4], kDigits[c & 0xF]};
  out->append(text, sizeof(text));
}

// One byte as an atom. RE2 (Debian 12's) misses matches in Latin-1 when
// alternatives start with the same byte above 0x7F and one of them is only
// that byte ("\xFFb|\xFF" does not match "\xFF"). Such a byte is written as
// a class with NUL beside it, which no text holds (texts end at their first
// NUL), and which RE2 does not take apart that way.
void AppendLiteral(unsigned char c, std::string* out) {
  if (c < 0x80) {
    AppendByte(c, out);
    return;
  }
  out->append("[\\x00");
  AppendByte(c, out);
  out->push_back(']');
}

void AppendSet(const ByteSet& set, std::string* out) {
  if (set.count() == 1) {
    for (unsigned c = 0; c < 256; ++c) {
      if (set[c]) AppendLiteral(static_cast<unsigned char>(c), out);
    }
    return;
  }
  if (set.none()) {
    out->append("[^\\x00-\\xFF]");
    return;
  }
  out->push_back('[');
  for (unsigned c = 0; c < 256; ++c) {
    if (!set[c]) continue;
    unsigned last = c;
    while (last + 1 < 256 && set[last + 1]) ++last;
    AppendByte(static_cast<unsigned char>(c), out);
    if (last > c) {
      out->push_back('-');
      AppendByte(static_cast<unsigned char>(last), out);
    }
    c = last;
  }
  out->push_back(']');
}

// Escapes that regcomp gives a meaning of their own; every other escaped
// byte stands for itself.
bool IsSpecialEscape(unsigned c) {
  return InRange(c, '1', '9') || std::strchr("wWsSbB<>`'", static_cast<int>(c)) != nullptr;
}

// One token of an interval, as regcomp reads it: a byte, possibly escaped.
struct IntervalToken {
  bool end = false;    // the pattern ended
  bool close = false;  // an unescaped "}"
  bool plain = false;  // an ordinary byte, or an escaped one standing for itself
  unsigned char byte = 0;
};

IntervalToken NextIntervalToken(const unsigned char*& p) {
  IntervalToken token;
  if (*p == '\0') {
    token.end = true;
    return token;
  }
  if (*p == '\\' && p[1] != '\0') {
    token.byte = p[1];
    token.plain = !IsSpecialEscape(token.byte);
    p += 2;
    return token;
  }
  token.byte = *p++;
  token.close = token.byte == '}';
  token.plain = std::strchr("\\[]{}()|*+?.^$", token.byte) == nullptr;
  return token;
}

constexpr long kNoNumber = -1;
constexpr long kBadNumber = -2;

// Reads a repetition bound up to a "}" or a ",", which `*token` then holds.
long FetchBound(const unsigned char*& p, IntervalToken* token) {
  long number = kNoNumber;
  for (;;) {
    *token = NextIntervalToken(p);
    if (token->end) return kBadNumber;
    if (token->close || token->byte == ',') return number;
    if (!token->plain || !IsDigit(token->byte) || number == kBadNumber) {
      number = kBadNumber;
    } else {
      const long digit = token->byte - '0';
      number = number == kNoNumber ? digit : std::min(kMaxRepetition + 1, number * 10 + digit);
    }
  }
}

// Reads "m}", "m,}", "m,n}" or ",n}" after a "{" into an RE2 repetition.
// `*copies` is how many times the repeated atom is spelt out once compiled.
int ParseInterval(const unsigned char*& p, std::string* suffix, int64_t* copies) {
  IntervalToken token;
  long low = FetchBound(p, &token);
  if (low == kNoNumber) {
    if (token.close) return REG_BADBR;  // "{}"
    low = 0;                            // "{,n}" is "{0,n}"
  }
  long high = kBadNumber;
  if (low != kBadNumber) {
    if (token.close) {
      high = low;
    } else if (token.byte == ',') {
      high = FetchBound(p, &token);
    }
  }
  if (low == kBadNumber || high == kBadNumber) return token.end ? REG_EBRACE : REG_BADBR;
  if ((high != kNoNumber && low > high) || !token.close) return REG_BADBR;
  if ((high == kNoNumber ? low : high) > kMaxRepetition) return REG_ESIZE;
  *copies = std::max<int64_t>(1, high == kNoNumber ? low + 1 : high);
  *suffix = "{" + std::to_string(low);
  if (high != low) *suffix += "," + (high == kNoNumber ? std::string() : std::to_string(high));
  *suffix += "}";
  return 0;
}

class Translation {
 public:
  explicit Translation(std::string* out) : out_(*out) {}

  int Run(const unsigned char* p) {
    while (*p != '\0') {
      const unsigned char c = *p++;
      int code = 0;
      switch (c) {
        case '(':
          groups_.push_back({size_, ++opened_, {closed_, 0}});
          outerSize_ += size_;
          size_ = 0;
          out_.push_back('(');
          last_ = kBranchStart;
          break;
        case ')':
          // An unmatched ")" is an ordinary character of an extended
          // expression.
          if (groups_.empty()) {
            Literal(c);
            break;
          }
          CloseGroup();
          break;
        case '|':
          NextAlternative();
          out_.push_back('|');
          Grow(1);
          last_ = kBranchStart;
          break;
        case '^':
        case '$':
          Anchor(c == '^' ? "^" : "$");
          break;
        case '.':
          Atom(".");
          break;
        case '[': {
          ByteSet set;
          code = ParseBracket(p, &set);
          if (code == 0) Set(set);
          break;
        }
        case '*':
        case '+':
        case '?':
          code = Repeat(std::string(1, static_cast<char>(c)), 1);
          break;
        case '{': {
          std::string suffix;
          int64_t copies = 1;
          code = last_ == kBranchStart || last_ == kAnchor ? REG_BADRPT
                                                           : ParseInterval(p, &suffix, &copies);
          if (code == 0) code = Repeat(suffix, copies);
          break;
        }
        case '\\':
          code = Escape(p);
          break;
        default:
          Literal(c);
      }
      if (code != 0) return code;
      if (outerSize_ + size_ > kMaxCompiledSize) {
        Refuse(REG_ESIZE);
        size_ = std::min(size_, kMaxCompiledSize + 1);
        outerSize_ = std::min(outerSize_, kMaxCompiledSize + 1);
        atomSize_ = std::min(atomSize_, kMaxCompiledSize + 1);
      }
    }
    if (!groups_.empty()) return REG_EPAREN;
    return refusal_;
  }

 private:
  enum Last { kBranchStart, kAnchor, kAtom };
  // Which groups a back-reference may name: those closed before it, but
  // not those of an earlier alternative of the same alternation.
  struct Alternation {
    uint32_t closedBefore;  // groups closed when the alternation began
    uint32_t closedInside;  // and in its earlier alternatives
  };
  struct Group {
    int64_t sizeOutside;   // `size_` before the group opened
    int number;            // counted by opening parentheses, from 1
    Alternation alternation;
  };

  // RE2 spells every repetition out when it compiles, so a short pattern
  // can stand for a huge one ("a{1000}" a thousand times), and RE2 builds
  // that form before its memory bound is checked. The size is counted here
  // in compiled steps and a pattern over the bound refused up front; the
  // bound lies at about what RE2's own memory bound admits.
  static constexpr int64_t kMaxCompiledSize = 60000;

  // What the C library compiles but this engine cannot match is refused
  // only once the whole pattern has been read, so that a pattern the C
  // library refuses keeps the C library's code.
  void Refuse(int code) {
    if (refusal_ == 0) refusal_ = code;
  }

  void Grow(int64_t steps) { size_ += steps; }

  void Atom(const char* text) {
    out_.append(text);
    AtomAdded(1);
  }
  void Literal(unsigned char c) {
    AppendLiteral(c, &out_);
    AtomAdded(1);
  }
  void Set(const ByteSet& set) {
    AppendSet(set, &out_);
    AtomAdded(1);
  }
  void Anchor(const char* text) {
    out_.append(text);
    Grow(1);
    last_ = kAnchor;
  }
  void AtomAdded(int64_t size) {
    atomSize_ = size;
    Grow(size);
    last_ = kAtom;
  }
  void CloseGroup() {
    const Group group = groups_.back();
    groups_.pop_back();
    out_.push_back(')');
    closed_ |= group.alternation.closedInside;
    if (group.number <= kMaxBackReference) closed_ |= 1u << group.number;
    const int64_t inside = size_;
    size_ = group.sizeOutside;
    outerSize_ -= group.sizeOutside;
    AtomAdded(inside + 1);
  }

  // A repetition of a repetition ("a*{2}") repeats the whole of it, in
  // RE2's POSIX syntax as in regcomp, so it is written as it stands.
  int Repeat(const std::string& op, int64_t copies) {
    if (last_ == kBranchStart || last_ == kAnchor) return REG_BADRPT;
    out_.append(op);
    Grow(atomSize_ * (copies - 1) + 1);
    atomSize_ = atomSize_ * copies + 1;
    return 0;
  }

  int Escape(const unsigned char*& p) {
    const unsigned char c = *p;
    if (c == '\0') return REG_EESCAPE;
    ++p;
    switch (c) {
      case 'w':
      case 'W':
      case 's':
      case 'S': {
        ByteSet set = SetOf(c == 'w' || c == 'W' ? IsWord : IsSpace);
        if (c == 'W' || c == 'S') set.flip();
        Set(set);
        return 0;
      }
      case 'b':
        Anchor("\\b");
        return 0;
      case 'B':
        Anchor("\\B");
        return 0;
      case '`':
        Anchor("^");
        return 0;
      case '\'':
        Anchor("$");
        return 0;
      case '<':
      case '>':
        Refuse(REG_EESCAPE);  // RE2 has no word-edge assertions
        Anchor("");
        return 0;
      default:
        if (InRange(c, '1', '9')) return BackReference(c - '0');
        Literal(c);
        return 0;
    }
  }

  void NextAlternative() {
    Alternation& alternation = groups_.empty() ? topLevel_ : groups_.back().alternation;
    alternation.closedInside |= closed_;
    closed_ = alternation.closedBefore;
  }

  // The C library refers only to a group that has closed; a linear-time
  // engine cannot match any back-reference.
  int BackReference(int number) {
    if ((closed_ >> number & 1u) == 0) return REG_ESUBREG;
    Refuse(REG_ESUBREG);
    Atom("");
    return 0;
  }

  std::string& out_;
  std::vector<Group> groups_;
  int opened_ = 0;
  static constexpr int kMaxBackReference = 9;
  uint32_t closed_ = 0;  // bit n: group n may be referred to
  Alternation topLevel_ = {0, 0};
  int refusal_ = 0;
  int64_t atomSize_ = 0;   // its compiled size
  int64_t size_ = 0;       // compiled size of the innermost open group so far
  int64_t outerSize_ = 0;  // and of the groups around it
  Last last_ = kBranchStart;
};

}  // namespace

int TranslateEre(const char* pattern, std::string* re2) {
  re2->clear();
  Translation translation(re2);
  return translation.Run(reinterpret_cast<const unsigned char*>(pattern));
}

}  // namespace vorn
