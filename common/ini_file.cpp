#include "ini_file.h"

#include "cgi/sysutils.h"
#include "platform/platform.h"

namespace {

constexpr char EndOfFileMark = 26;

bool IsHeader(const std::string& line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The key of an entry line: the text before its first "="; false when the
// line holds no "=".
bool EntryKey(const std::string& line, std::string& key) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key.assign(line, 0, eq);
  return true;
}

// Error texts reach the client's status-500 page: they name the file, never
// its folder.
std::string FileNameOf(const std::string& path) {
  const std::size_t delim = platform::LastDelimiterPos(path);
  return delim == std::string::npos ? path : path.substr(delim + 1);
}

bool HoldsLineBreak(const std::string& s) {
  return s.find_first_of("\r\n\x1a") != std::string::npos;
}

}  // namespace

TIniFile::TIniFile(const std::string& path, Mode mode) : path_(path), mode_(mode) {
  // The lock comes before the read, so that no other writer can change the
  // file between what this handle reads and what it writes back.
  if (mode == ForUpdate) lock_ = platform::LockFileExclusive(path + ".lock");

  std::string text;
  const platform::ReadResult read = platform::ReadWholeFile(path, text);
  if (read == platform::ReadResult::Failed) {
    lock_.Unlock();
    throw EInOutError("cannot read " + FileNameOf(path));
  }
  if (read == platform::ReadResult::Missing) return;

  const std::size_t mark = text.find(EndOfFileMark);
  if (mark != std::string::npos) text.resize(mark);

  SectionData* current = nullptr;  // null before the first header and in a dropped duplicate
  std::size_t pos = 0;
  while (pos < text.size()) {
    // CR LF, a CR alone and a LF alone each end a line.
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size()) {
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
    }
    if (line.empty()) continue;
    if (IsHeader(line)) {
      std::string name = line.substr(1, line.size() - 2);
      current = nullptr;
      if (!SectionExists(name)) current = &sections_[AddSection(std::move(name))];
      continue;
    }
    if (current) current->Add(std::move(line));
  }
}

void TIniFile::SectionData::Add(std::string line) {
  std::string key;
  if (EntryKey(line, key)) firstEntry.try_emplace(LowerCase(key), entries.size());
  entries.push_back(std::move(line));
}

std::size_t TIniFile::SectionData::Find(const std::string& key) const {
  const auto found = firstEntry.find(LowerCase(key));
  return found == firstEntry.end() ? std::string::npos : found->second;
}

std::size_t TIniFile::FindSection(const std::string& name) const {
  const auto found = sectionIndex_.find(LowerCase(name));
  return found == sectionIndex_.end() ? std::string::npos : found->second;
}

std::size_t TIniFile::AddSection(std::string name) {
  sectionIndex_.emplace(LowerCase(name), sections_.size());
  sections_.push_back({std::move(name), {}, {}});
  return sections_.size() - 1;
}

void TIniFile::IndexSections() {
  sectionIndex_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i) sectionIndex_.emplace(LowerCase(sections_[i].name), i);
}

bool TIniFile::CanStore(const std::string& section, const std::string& key,
                        const std::string& value) {
  if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value)) return false;
  // A key ends at the first "=" when it is read back.
  if (key.find('=') != std::string::npos) return false;
  return !IsHeader(key + "=" + value);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const std::size_t sec = FindSection(section);
  if (sec == std::string::npos) return defaultValue;
  const std::size_t entry = sections_[sec].Find(key);
  return entry == std::string::npos ? defaultValue : sections_[sec].entries[entry].substr(key.size() + 1);
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t defaultValue) const {
  return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  if (key.empty()) {
    if (!section.empty() || !value.empty())
      EraseSection(section);
    else
      WriteBack();
    return;
  }
  if (!CanStore(section, key, value)) return;

  std::string line = key + "=" + value;
  std::size_t index = FindSection(section);
  if (index == std::string::npos) index = AddSection(section);
  SectionData& sec = sections_[index];
  const std::size_t entry = sec.Find(key);
  if (entry == std::string::npos) {
    sec.Add(std::move(line));
    modified_ = true;
  } else if (sec.entries[entry] != line) {
    sec.entries[entry] = std::move(line);
    modified_ = true;
  }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key,
                            std::int32_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) const {
  const std::size_t sec = FindSection(section);
  if (sec == std::string::npos) return;
  std::string key;
  for (const auto& line : sections_[sec].entries) keys.Add(EntryKey(line, key) ? key : std::string());
}

void TIniFile::ReadSections(TStringList& sections) const {
  sections.Clear();
  for (const auto& sec : sections_) sections.Add(sec.name);
}

void TIniFile::EraseSection(const std::string& section) {
  const std::size_t sec = FindSection(section);
  if (sec == std::string::npos) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(sec));
  IndexSections();
  modified_ = true;
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != std::string::npos;
}

std::string TIniFile::Serialize() const {
  std::string text;
  for (const auto& sec : sections_) {
    if (sec.entries.empty()) continue;
    text += "[" + sec.name + "]\r\n";
    for (const auto& line : sec.entries) text += line + "\r\n";
    text += "\r\n";
  }
  return text;
}

void TIniFile::WriteBack() {
  if (!modified_) return;
  if (mode_ != ForUpdate) throw std::logic_error("write-back of a read-only handle on " + FileNameOf(path_));
  // A changing handle must hold the lock; without it another process's
  // change could be lost.
  if (!lock_.Held()) throw EInOutError("cannot lock " + FileNameOf(path_));
  if (!platform::WriteFileAtomic(path_, Serialize())) throw EInOutError("cannot write " + FileNameOf(path_));
  modified_ = false;
  // As the file now reads: without the sections that it holds no entry of.
  const auto before = sections_.size();
  std::erase_if(sections_, [](const SectionData& sec) { return sec.entries.empty(); });
  if (sections_.size() != before) IndexSections();
}

void TIniFile::UpdateFile() {
  WriteBack();  // on an error the lock goes with the handle
  lock_.Unlock();
}
