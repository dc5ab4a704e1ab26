// An ordered list of 8-bit text lines: page lines and name=value lists.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class TStringList {
 public:
  TStringList() = default;

  void Add(const std::string& line) { lines_.push_back(line); }
  void Add(std::string&& line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  void Reserve(std::size_t count) { lines_.reserve(count); }
  std::size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  std::string& operator[](std::size_t i) { return lines_[i]; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  // Every line followed by CR LF, the last one too.
  std::string Text() const;

  // The same text, the list then empty. It is built in the longest line's
  // own buffer when that has room for it, so that a page made around one
  // long line (reserved for the whole page) is not copied.
  std::string TakeText();

  // Replaces the lines with `text` split at CR LF, LF or CR; a line break at
  // the very end adds no empty line.
  void SetText(const std::string& text);

  // The text of line i before its first "=" (the empty string without "=").
  std::string Names(std::size_t i) const;

  // The value of the first line whose name equals `name` without regard to
  // letter case: everything after its first "="; empty when none matches.
  std::string Values(const std::string& name) const;

  // Index of that first line, or -1.
  long IndexOfName(const std::string& name) const;

 private:
  std::vector<std::string> lines_;
};
