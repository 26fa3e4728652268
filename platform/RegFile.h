#pragma once
// One hive kept as a registry editor export file: "Windows Registry Editor Version 5.00"
// (UTF-16LE with byte-order mark, or UTF-8) or "REGEDIT4" (8-bit, code page 1250; taken as
// UTF-8 when it is valid UTF-8 beyond ASCII, as after editing on Linux). The bytes are
// untrusted: a malformed line is skipped, never fatal. Edits splice new lines into the bytes,
// in the file's own encoding and line ends, so that every byte outside an edit stays as it
// was.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace selvar::platform {

// Value types, numbered as the registry numbers them.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// The code page of 8-bit hive files and of the text that the registry functions exchange.
inline constexpr int kRegistryAnsiCodePage = 1250;

struct RegistryValue {
  uint32_t type = REG_NONE;
  // String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ): text with its terminating NULs as
  // stored; other types: the raw bytes. RegFile holds the text as UTF-8.
  std::string data;
};

bool IsStringType(uint32_t type);

class RegFile {
 public:
  enum class Format { Empty, Version5, Regedit4, Unknown };

  // An empty hive: no file yet. The first edit makes it a version 5 file in UTF-8.
  RegFile() = default;
  // Never throws for bad input.
  explicit RegFile(std::string bytes);

  Format FileFormat() const { return format_; }
  // False for bytes that are no hive file (unknown header, a torn UTF-16 unit): such a
  // file is not written over.
  bool Editable() const;
  const std::string& Bytes() const { return bytes_; }

  // Paths are full key paths with the root ("HKEY_LOCAL_MACHINE\SOFTWARE\Norvent") in
  // UTF-8; letter case of ASCII letters does not matter; empty levels are ignored. A key
  // exists when a section names it or one of its subkeys.
  bool KeyExists(std::string_view path) const;
  // Null when the key or the value is missing. "" is the key's default value.
  const RegistryValue* FindValue(std::string_view path, std::string_view name) const;

  // Adds a section for the key unless the key exists. False when not editable.
  bool CreateKey(std::string_view path);
  // Sets the value, replacing its line or adding one (and the key's section if needed).
  // False when not editable.
  bool SetValue(std::string_view path, std::string_view name, const RegistryValue& value);

 private:
  enum class Encoding { Utf8, Ansi, Utf16le };
  struct Line {
    size_t begin;  // first byte
    size_t next;   // first byte after the line end
    bool terminated;
    std::string text;  // UTF-8, without the line end
  };
  struct Value {
    std::string name;
    RegistryValue value;
    size_t begin;
    size_t next;
  };
  struct Key {
    std::string path;  // as the file writes it
    size_t appendAt = 0;  // after the last non-blank line of the key's last section
    bool appendNeedsLineEnd = false;
    std::map<std::string, Value> values;  // by folded name
  };

  void Parse();
  std::vector<Line> SplitLines() const;
  std::string DecodeLine(std::string_view raw) const;
  void ParseValue(const std::vector<Line>& lines, size_t& i, Key& key);
  std::string Encode(std::string_view text) const;
  std::string ValueLine(std::string_view name, const RegistryValue& value) const;
  std::string DisplayPath(const std::string& normalised) const;
  std::string SectionText(const std::string& path, std::string_view valueLine);
  const Key* FindKey(std::string_view path) const;

  std::string bytes_;
  Format format_ = Format::Empty;
  Encoding encoding_ = Encoding::Utf8;
  size_t bomSize_ = 0;
  bool tornUnit_ = false;
  std::string lineEnd_ = "\n";
  bool lastLineTerminated_ = true;
  bool lastLineBlank_ = true;
  std::map<std::string, Key> keys_;  // by folded, normalised path
};

}  // namespace selvar::platform
