/*
 * Implements the text operations of the line list: joining lines with CR LF, splitting text back
 * into lines, and name=value lookups. A name is the text before a line's first "=", matched
 * without regard to ASCII letter case.
 */
#include "string_list.h"

#include "sysutils.h"

std::string TStringList::Text() const {
  std::size_t size = 0;
  for (const std::string& line : lines_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string TStringList::TakeText() {
  std::size_t size = 0;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    size += lines_[i].size() + 2;
    // Strict > keeps the first of several equally long lines; on an empty list, longest stays 0
    // and is never read.
    if (lines_[i].size() > lines_[longest].size()) longest = i;
  }
  // Example: "a", "bbbbbb" with capacity 100 and "c" need 14 bytes, so "a\r\n" goes in front of
  // the moved buffer and "\r\nc\r\n" after it. A buffer with less room than 14 falls back to
  // Text().
  if (lines_.empty() || lines_[longest].capacity() < size) {
    std::string text = Text();
    lines_.clear();
    return text;
  }
  std::string before;
  for (std::size_t i = 0; i < longest; ++i) {
    before += lines_[i];
    before += "\r\n";
  }
  std::string text = std::move(lines_[longest]);
  text.insert(0, before);
  text += "\r\n";
  for (std::size_t i = longest + 1; i < lines_.size(); ++i) {
    text += lines_[i];
    text += "\r\n";
  }
  lines_.clear();
  return text;
}

void TStringList::SetText(const std::string& text) {
  lines_.clear();
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(text.substr(start, i - start));
      // CR LF counts as one break, so "a\r\nb\n\nc" gives "a", "b", "" and "c".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines_.push_back(text.substr(start));
}

std::string TStringList::Names(std::size_t i) const {
  // at() throws std::out_of_range for an index past the end.
  const std::string& line = lines_.at(i);
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

long TStringList::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::size_t eq = lines_[i].find('=');
    // A line without "=" has no name and matches nothing.
    if (eq != std::string::npos && SameText(lines_[i].substr(0, eq), name)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

std::string TStringList::Values(const std::string& name) const {
  long i = IndexOfName(name);
  if (i < 0) return std::string();
  const std::string& line = lines_[static_cast<std::size_t>(i)];
  // IndexOfName matches only lines that contain "=", so find cannot return npos here.
  return line.substr(line.find('=') + 1);
}
