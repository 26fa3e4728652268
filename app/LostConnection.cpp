/*
 * Builds one message from a failure's error records by splitting each record's text at ";" into
 * trimmed parts, putting the parts that tell of a lost connection first and joining all of them
 * with "; ".
 */
#include "app/LostConnection.h"

#include <algorithm>
#include <cctype>

namespace selvar {

namespace {

std::string Trimmed(std::string text) {
  // Casting to unsigned char keeps std::isspace defined for bytes above 127.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

bool SaysConnectionIsLost(const quorvel::TErrorRec& record, const std::string& part) {
  // The SQLSTATE belongs to the whole record, so a state of 08 or 57P puts every part of that
  // record among the lost ones. Otherwise a part counts as lost only if it mentions "connection",
  // in any case.
  if (record.SqlState.starts_with("08") || record.SqlState.starts_with("57P")) return true;
  std::string lower = part;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("connection") != std::string::npos;
}

}  // namespace

std::string LostConnectionMessage(const std::vector<quorvel::TErrorRec>& records) {
  std::vector<std::string> lost, other;
  for (const quorvel::TErrorRec& record : records) {
    // A record may hold several of the driver's texts, joined by ";".
    size_t start = 0;
    // Using <= lets an empty text, or one that ends in ";", yield one last empty part, which is
    // skipped below.
    while (start <= record.ErrorMsg.size()) {
      size_t end = record.ErrorMsg.find(';', start);
      if (end == std::string::npos) end = record.ErrorMsg.size();
      const std::string part = Trimmed(record.ErrorMsg.substr(start, end - start));
      start = end + 1;
      if (part.empty() || part == "Table not found") continue;
      (SaysConnectionIsLost(record, part) ? lost : other).push_back(part);
    }
  }
  std::string message;
  for (const std::vector<std::string>* parts : {&lost, &other})
    for (const std::string& part : *parts) message += (message.empty() ? "" : "; ") + part;
  return message;
}

}  // namespace selvar
