// File extension to content type.
#pragma once

#include <string>
#include <unordered_map>

class TMimeTable {
 public:
  // Filled at once: the built-in list of common extensions, then the content
  // types registered on the machine for the extensions that list lacks.
  TMimeTable();

  // The type of a file name's extension (from the last "." after the last
  // path delimiter, in lower case); "application/octet-stream" when the
  // table lacks it or the name has none.
  const std::string& GetFileMIMEType(const std::string& FileName) const;

 private:
  // Adds a type unless the extension (with its dot) has one already.
  void Add(const std::string& Extension, std::string Type);

  std::unordered_map<std::string, std::string> types_;
};
