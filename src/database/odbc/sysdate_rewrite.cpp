#include "database/odbc/sysdate_rewrite.h"

#include <algorithm>

#include "platform/ascii_text.h"
#include "platform/multibyte_text.h"

namespace vardocket::odbc {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Walks `sql` one character at a time and copies it to `out`, replacing words.
class Rewriter {
 public:
  Rewriter(std::string_view sql, const DatabaseProduct& product) : sql(sql), product(product) {
    out.reserve(sql.size() + 32);
  }

  std::string Run() {
    while (pos < sql.size()) {
      const std::size_t length = CharacterLength(sql, pos);
      if (length != 1) {
        Word();  // a multibyte character can only be part of a name or a text
        continue;
      }
      const char c = sql[pos];
      const char next = pos + 1 < sql.size() ? sql[pos + 1] : '\0';
      if (c == '-' && next == '-') {
        CopyThrough("\n");
      } else if (c == '#' && product.lexis.hashComments) {
        CopyThrough("\n");
      } else if (c == '/' && next == '*') {
        CopyChars(2);
        CopyThrough("*/");
      } else if (c == '\'') {
        const bool escapes = product.lexis.dollarQuotes && EndsWithEscapeStringPrefix();
        Quoted('\'', escapes);
      } else if (c == '"') {
        Quoted('"', false);
      } else if (c == '`' && product.lexis.backtickIdentifiers) {
        Quoted('`', false);
      } else if (c == '[' && product.lexis.bracketIdentifiers) {
        Quoted(']', false);
      } else if (c == '$' && product.lexis.dollarQuotes && DollarQuote()) {
        // copied by DollarQuote
      } else if (IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
        // Bytes that form no character in the locale are taken as parts of names.
        Word();
      } else if (IsAsciiDigit(c)) {
        // A number, with any letters glued to it (1e5, 0x1F): never a word of its own.
        while (pos < sql.size() && CharacterLength(sql, pos) == 1 && IsWordChar(sql[pos])) CopyChars(1);
      } else {
        CopyChars(1);
      }
    }
    return std::move(out);
  }

 private:
  static bool IsWordChar(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
  }

  void CopyChars(std::size_t count) {
    out.append(sql.substr(pos, count));
    pos += count;
  }

  void CopyCharacter() { CopyChars(std::max<std::size_t>(1, CharacterLength(sql, pos))); }

  // Copies up to and including `terminator`, or to the end of the text.
  void CopyThrough(std::string_view terminator) {
    while (pos < sql.size()) {
      if (CharacterLength(sql, pos) == 1 && sql.substr(pos, terminator.size()) == terminator) {
        CopyChars(terminator.size());
        return;
      }
      CopyCharacter();
    }
  }

  // A quoted text or name from its opening character to its closing `close`;
  // a doubled closing character stands for itself.
  void Quoted(char close, bool backslashEscapes) {
    CopyChars(1);
    while (pos < sql.size()) {
      if (CharacterLength(sql, pos) != 1) {
        CopyCharacter();
        continue;
      }
      const char c = sql[pos];
      if (backslashEscapes && c == '\\') {
        CopyChars(1);
        if (pos < sql.size()) CopyCharacter();
        continue;
      }
      if (c == close) {
        if (pos + 1 < sql.size() && sql[pos + 1] == close) {
          CopyChars(2);
          continue;
        }
        CopyChars(1);
        return;
      }
      CopyChars(1);
    }
  }

  // PostgreSQL's E'...' strings take backslash escapes.
  bool EndsWithEscapeStringPrefix() const {
    if (out.empty() || (out.back() != 'E' && out.back() != 'e')) return false;
    if (out.size() == 1) return true;
    const char before = out[out.size() - 2];
    return !IsWordChar(before);
  }

  // A dollar-quoted text $tag$...$tag$ starting at `pos`; false when the
  // dollar sign starts none (a parameter such as $1).
  bool DollarQuote() {
    if (!out.empty() && IsWordChar(out.back())) return false;
    std::size_t end = pos + 1;
    while (end < sql.size() && (IsAsciiLetter(sql[end]) || sql[end] == '_' || (end > pos + 1 && IsAsciiDigit(sql[end])))) {
      ++end;
    }
    if (end >= sql.size() || sql[end] != '$') return false;
    const std::string_view tag = sql.substr(pos, end + 1 - pos);
    CopyChars(tag.size());
    const std::size_t close = sql.find(tag, pos);
    const std::size_t stop = close == std::string_view::npos ? sql.size() : close + tag.size();
    CopyChars(stop - pos);
    return true;
  }

  // A name or keyword; multibyte characters belong to names.
  void Word() {
    const std::size_t start = pos;
    while (pos < sql.size()) {
      const std::size_t length = CharacterLength(sql, pos);
      if (length == 1 && !IsWordChar(sql[pos])) break;
      pos += std::max<std::size_t>(1, length);
    }
    const std::string_view word = sql.substr(start, pos - start);
    if (EqualsIgnoringAsciiCase(word, "SYSDATE") && !Qualified() && !CalledAsFunction()) {
      out.append(product.sysdate);
    } else {
      out.append(word);
    }
  }

  bool Qualified() const { return !out.empty() && out.back() == '.'; }

  bool CalledAsFunction() const {
    std::size_t next = pos;
    while (next < sql.size() && IsAsciiWhiteSpace(sql[next])) ++next;
    return next < sql.size() && sql[next] == '(';
  }

  std::string_view sql;
  const DatabaseProduct& product;
  std::string out;
  std::size_t pos = 0;
};

}  // namespace

std::string RewriteSysdate(std::string_view sql, const DatabaseProduct& product) {
  if (product.sysdate.empty()) return std::string(sql);
  return Rewriter(sql, product).Run();
}

}  // namespace vardocket::odbc
