#include "ini_file.h"

#include "cgi/sysutils.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

constexpr char EndOfFileMark = 26;
// What a text editor may write before the first line of a UTF-8 file.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A section that this many entries make long has an index of its keys.
constexpr std::size_t IndexedEntries = 16;

bool IsHeader(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The key of an entry line: the text before its first "="; false when the
// line holds no "=".
bool EntryKey(std::string_view line, std::string_view& key) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = line.substr(0, eq);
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

// Where the line that starts at `pos` ends: at its CR or LF, or at the end.
std::size_t LineEnd(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
  return pos;
}

}  // namespace

TIniFile::TIniFile(const std::string& path, Mode mode) : path_(path), mode_(mode) {
  // The lock comes before the read, so that no other writer can change the
  // file between what this handle reads and what it writes back.
  if (mode == ForUpdate) lock_ = platform::LockFileExclusive(path + ".lock");

  std::string& text = lines_.emplace_back();
  const platform::ReadResult read = platform::ReadWholeFile(path, text);
  if (read == platform::ReadResult::Failed) {
    lock_.Unlock();
    throw EInOutError("cannot read " + FileNameOf(path));
  }
  if (read == platform::ReadResult::Missing) return;

  // The mark is no part of the first line; a write-back leaves it out.
  if (text.starts_with(ByteOrderMark)) text.erase(0, ByteOrderMark.size());
  const std::size_t mark = text.find(EndOfFileMark);
  if (mark != std::string::npos) text.resize(mark);

  // A section starts on a line that begins with "[", an entry on any other:
  // no more of them than those, so that each list is made once.
  std::size_t headers = 1, lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || (c == '\n' && (i == 0 || text[i - 1] != '\r'))) ++lines;
    if (c == '[' && (i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r')) ++headers;
  }
  sections_.reserve(headers);
  IndexSections(headers);

  // Each kept section's entries stand together in the file: the list of
  // them is made once and each section takes its part of it.
  readEntries_.reserve(lines);
  std::size_t current = std::string::npos;  // none before the first header and in a dropped duplicate
  const std::string_view all(text);
  std::size_t pos = 0;
  while (pos < all.size()) {
    // CR LF, a CR alone and a LF alone each end a line.
    const std::size_t end = LineEnd(all, pos);
    const std::string_view line = all.substr(pos, end - pos);
    pos = end;
    if (pos < all.size()) {
      if (all[pos] == '\r' && pos + 1 < all.size() && all[pos + 1] == '\n') ++pos;
      ++pos;
    }
    if (line.empty()) continue;
    if (IsHeader(line)) {
      const std::string_view name = line.substr(1, line.size() - 2);
      current = FindSection(name) == std::string::npos ? AddSection(name) : std::string::npos;
      if (current != std::string::npos) sections_[current].readFirst = static_cast<std::uint32_t>(readEntries_.size());
      continue;
    }
    if (current != std::string::npos) {
      readEntries_.push_back(line);
      ++sections_[current].readCount;
    }
  }
  for (SectionData& sec : sections_) {
    sec.read = std::span<const std::string_view>(readEntries_).subspan(sec.readFirst, sec.readCount);
    if (sec.readCount >= IndexedEntries) sec.IndexKeys();
  }
}

std::size_t TIniFile::NameHash::operator()(std::string_view name) const {
  // A letter hashes as its lower case and every other byte as itself, so
  // that names which differ collide only by chance.
  std::size_t hash = 14695981039346656037ull;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
  return hash;
}

bool TIniFile::SameName::operator()(std::string_view a, std::string_view b) const {
  return a == b || SameText(a, b);  // most often in the same letter case
}

void TIniFile::SectionData::Own() {
  if (!own) own = std::make_unique<std::vector<std::string_view>>(read.begin(), read.end());
}

void TIniFile::SectionData::Add(std::string_view line) {
  Own();
  own->push_back(line);
  std::string_view key;
  if (own->size() == IndexedEntries) {
    IndexKeys();
  } else if (own->size() > IndexedEntries && EntryKey(own->back(), key)) {
    firstEntry->try_emplace(key, own->size() - 1);
  }
}

void TIniFile::SectionData::Set(std::size_t i, std::string_view line) {
  // The index of a long section keeps pointing at the entry's old key,
  // which matches the new one.
  Own();
  (*own)[i] = line;
}

void TIniFile::SectionData::IndexKeys() {
  firstEntry = std::make_unique<KeyIndex>();
  const std::span<const std::string_view> entries = Entries();
  std::string_view key;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (EntryKey(entries[i], key)) firstEntry->try_emplace(key, i);
  }
}

std::size_t TIniFile::SectionData::Find(std::string_view key) const {
  if (firstEntry) {
    const auto found = firstEntry->find(key);
    return found == firstEntry->end() ? std::string::npos : found->second;
  }
  // An entry's key ends at its first "=": a key that holds one is no key.
  if (key.find('=') != std::string_view::npos) return std::string::npos;
  const std::span<const std::string_view> entries = Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    if (entry.size() > key.size() && entry[key.size()] == '=' && SameName()(entry.substr(0, key.size()), key))
      return i;
  }
  return std::string::npos;
}

std::optional<std::string_view> TIniFile::SectionData::Value(std::string_view key) const {
  const std::size_t entry = Find(key);
  if (entry == std::string::npos) return std::nullopt;
  return Entries()[entry].substr(key.size() + 1);
}

std::string_view TIniFile::Keep(std::string line) { return lines_.emplace_back(std::move(line)); }

std::size_t TIniFile::FirstSlot(std::string_view name) const {
  // The hash's high bits, well mixed by the multiplication: names that
  // differ in their last digit only are spread over the table.
  return static_cast<std::size_t>((NameHash()(name) * 0x9E3779B97F4A7C15ull) >> slotShift_);
}

std::size_t TIniFile::FindSection(std::string_view name) const {
  if (sectionSlots_.empty()) return std::string::npos;
  const std::size_t mask = sectionSlots_.size() - 1;
  for (std::size_t slot = FirstSlot(name);; slot = (slot + 1) & mask) {
    const std::uint32_t entry = sectionSlots_[slot];
    if (entry == 0) return std::string::npos;
    if (SameName()(sections_[entry - 1].name, name)) return entry - 1;
  }
}

void TIniFile::AddSlot(std::size_t section) {
  const std::size_t mask = sectionSlots_.size() - 1;
  std::size_t slot = FirstSlot(sections_[section].name);
  while (sectionSlots_[slot] != 0) slot = (slot + 1) & mask;
  sectionSlots_[slot] = static_cast<std::uint32_t>(section + 1);
}

void TIniFile::IndexSections(std::size_t count) {
  std::size_t size = 16;
  slotShift_ = 60;
  while (size < 2 * count) {
    size *= 2;
    --slotShift_;
  }
  sectionSlots_.assign(size, 0);
  for (std::size_t i = 0; i < sections_.size(); ++i) AddSlot(i);
}

std::size_t TIniFile::AddSection(std::string_view name) {
  sections_.emplace_back();
  sections_.back().name = name;
  if (2 * sections_.size() > sectionSlots_.size()) {
    IndexSections(2 * sections_.size());
  } else {
    AddSlot(sections_.size() - 1);
  }
  return sections_.size() - 1;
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
  const std::optional<std::string_view> value = sections_[sec].Value(key);
  return value ? std::string(*value) : defaultValue;
}

std::string_view TIniFile::ValueOf(std::string_view section, std::string_view key) const {
  const std::size_t sec = FindSection(section);
  return sec == std::string::npos ? std::string_view() : ValueOf(sec, key);
}

std::string_view TIniFile::ValueOf(std::size_t i, std::string_view key) const {
  return sections_[i].Value(key).value_or(std::string_view());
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
  if (index == std::string::npos) index = AddSection(Keep(section));
  SectionData& sec = sections_[index];
  const std::size_t entry = sec.Find(key);
  if (entry == std::string::npos) {
    sec.Add(Keep(std::move(line)));
    modified_ = true;
  } else if (sec.Entries()[entry] != line) {
    sec.Set(entry, Keep(std::move(line)));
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
  std::string_view key;
  for (const std::string_view line : sections_[sec].Entries())
    keys.Add(EntryKey(line, key) ? std::string(key) : std::string());
}

void TIniFile::ReadSections(TStringList& sections) const {
  sections.Clear();
  for (const auto& sec : sections_) sections.Add(std::string(sec.name));
}

void TIniFile::EraseSection(const std::string& section) {
  const std::size_t sec = FindSection(section);
  if (sec == std::string::npos) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(sec));
  IndexSections(sections_.size());
  modified_ = true;
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != std::string::npos;
}

std::string TIniFile::Serialize() const {
  std::string text;
  for (const auto& sec : sections_) {
    if (sec.Entries().empty()) continue;
    text += "[";
    text += sec.name;
    text += "]\r\n";
    for (const std::string_view line : sec.Entries()) {
      text += line;
      text += "\r\n";
    }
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
  // Every writer beside the file holds this lock while its temporary files
  // exist: any that are there now are a killed writer's.
  platform::RemoveLeftTemporaries(path_);
  if (!platform::WriteFileAtomic(path_, Serialize())) throw EInOutError("cannot write " + FileNameOf(path_));
  modified_ = false;
  // As the file now reads: without the sections that it holds no entry of.
  const auto before = sections_.size();
  std::erase_if(sections_, [](const SectionData& sec) { return sec.Entries().empty(); });
  if (sections_.size() != before) IndexSections(sections_.size());
}

void TIniFile::UpdateFile() {
  WriteBack();  // on an error the lock goes with the handle
  lock_.Unlock();
}
