/*
 * Maps file-name extensions to content types, starting from a fixed built-in list and adding the
 * types the machine registers only when a look-up first misses. Every insert goes through Add,
 * which lower-cases the key and keeps the first type given, so the built-in entries are never
 * replaced. GetFileMIMEType returns a reference either into the map or to a fixed default string.
 */
#include "mime_table.h"

#include <utility>

#include "cgi/sysutils.h"
#include "platform/system.h"

namespace {

// The common types come first and win over what the machine registers, so
// that the listing shows the same types on every machine.
const char* const BuiltInTypes[][2] = {
    {".htm", "text/html"},
    {".html", "text/html"},
    {".shtml", "text/html"},
    {".txt", "text/plain"},
    {".log", "text/plain"},
    {".ini", "text/plain"},
    {".css", "text/css"},
    {".csv", "text/csv"},
    {".xml", "text/xml"},
    {".js", "text/javascript"},
    {".json", "application/json"},
    {".rtf", "application/rtf"},
    {".pdf", "application/pdf"},
    {".doc", "application/msword"},
    {".xls", "application/vnd.ms-excel"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".zip", "application/zip"},
    {".gz", "application/gzip"},
    {".tgz", "application/gzip"},
    {".tar", "application/x-tar"},
    {".pl", "application/x-perl"},
    {".cgi", "application/x-httpd-cgi"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpe", "image/jpeg"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".mp4", "video/mp4"},
    {".mpg", "video/mpeg"},
    {".mpeg", "video/mpeg"},
    {".avi", "video/x-msvideo"},
    {".mov", "video/quicktime"},
};

// Returned by reference, so it has static storage that outlives every caller.
const std::string DefaultType = "application/octet-stream";

}  // namespace

TMimeTable::TMimeTable() {
  for (const auto& entry : BuiltInTypes) Add(entry[0], entry[1]);
}

void TMimeTable::AddRegisteredTypes() {
  // Set before reading, so a miss after the read never reads again, even when the machine
  // registers nothing.
  registeredAdded_ = true;
  types_.reserve(2048);
  for (auto& [extension, type] : platform::RegisteredContentTypes()) Add(extension, std::move(type));
}

void TMimeTable::Add(const std::string& extension, std::string type) {
  // An extension needs its dot and at least one more character, so "." and "txt" are both
  // rejected.
  if (extension.size() < 2 || extension[0] != '.' || type.empty()) return;
  types_.try_emplace(LowerCase(extension), std::move(type));
}

const std::string& TMimeTable::GetFileMIMEType(const std::string& fileName) {
  const std::size_t delim = platform::LastDelimiterPos(fileName);
  const std::size_t dot = fileName.rfind('.');
  // A dot before the last delimiter belongs to a folder: where "/" is a delimiter, "dir.v2/readme"
  // gives the default.
  if (dot == std::string::npos || (delim != std::string::npos && dot < delim)) return DefaultType;
  // The extension keeps its dot: "Photo.JPG" gives ".jpg", and so "image/jpeg".
  const std::string extension = LowerCase(fileName.substr(dot));
  auto found = types_.find(extension);
  // The machine's own list is read only for an extension the built-in one
  // lacks: most listings need none of it.
  if (found == types_.end() && !registeredAdded_) {
    AddRegisteredTypes();
    found = types_.find(extension);
  }
  // The reference stays valid after later inserts, because unordered_map does not move its
  // elements when it rehashes.
  return found == types_.end() ? DefaultType : found->second;
}
