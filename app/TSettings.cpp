/*
 * Reads settings through a registry object, either the process's or one passed in, and turns the
 * stored credentials into a connection's user name and password. Before every connect,
 * DatabaseBeforeConnect reads them from the credentials key under HKEY_LOCAL_MACHINE and decodes
 * the password with kPasswordStartKey, the key StoreCredentials scrambles it with. A failed read
 * is logged, not raised.
 */
#include "app/TSettings.h"

#include "app/PasswordScrambler.h"
#include "app/RegistryHandling.h"
#include "app/TRegistry.h"
#include <quorvel/odbc/THdbc.h>

#include "platform/CodePage.h"

namespace selvar {
using namespace quorvel;

TSettings::TSettings(TComponent* owner, TLogSink log) : TSettings(owner, std::move(log), SettingsRegistry()) {}

TSettings::TSettings(TComponent* owner, TLogSink log, TRegistry& registry)
    : TComponent(owner), log_(std::move(log)), registry_(registry) {}

std::string TSettings::ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                                          std::string_view defaultValue) {
  return selvar::ReadRegistryString(registry_, keyPath, valueName, defaultValue);
}

bool TSettings::GetUserNameAndPassword(std::string& userName, std::string& password) {
  userName.clear();
  password.clear();
  try {
    registry_.SetRootKey(platform::RegistryHive::LocalMachine);
    // Level by level, each from the root.
    registry_.OpenKey("\\SOFTWARE", true);
    if (!registry_.OpenKey("\\SOFTWARE\\Norvent", false)) registry_.CreateKey("\\SOFTWARE\\Norvent");
    if (!registry_.OpenKey("\\SOFTWARE\\Norvent\\SQL", false)) registry_.CreateKey("\\SOFTWARE\\Norvent\\SQL");
    // A missing UserName gives sa; a missing Password gives an empty text, which DecryptFromHex
    // receives as it is.
    userName = ReadRegistryString("SOFTWARE\\Norvent\\SQL", "UserName", "sa");
    password = DecryptFromHex(ReadRegistryString("SOFTWARE\\Norvent\\SQL", "Password", ""), kPasswordStartKey);
    return true;
  } catch (const std::exception& e) {
    FillError(std::string("Napaka pri branju uporabika: ") + e.what());
    return false;
  }
}

void TSettings::DatabaseBeforeConnect(THdbc& Sender) {
  std::string userName, password;
  GetUserNameAndPassword(userName, password);
  // The registry's texts are in code page 1250; the driver expects the locale's encoding.
  Sender.SetUserName(platform::Utf8ToLocale(platform::ToUtf8(userName, 1250)));
  Sender.SetPassword(platform::Utf8ToLocale(platform::ToUtf8(password, 1250)));
}

void TSettings::FillError(const std::string& text) {
  // Without a sink, the line is dropped.
  if (log_) log_(text);
}

}  // namespace selvar
