// selvar-credentials USERNAME: stores the database user name and the scrambled password in
// the local machine's hive file. The password comes from standard input, never from the
// command line; on a terminal it is asked for twice without echo.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/StoreCredentials.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "platform/Utf16.h"

using namespace selvar;

namespace {

termios savedTerminal;
volatile std::sig_atomic_t echoOff = 0;

void RestoreEcho() {
  if (echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  echoOff = 0;
}

void OnSignal(int signal) {
  RestoreEcho();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// One line of standard input without its line end; false at the end of input.
bool ReadLine(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  if (line.ends_with('\r')) line.pop_back();
  return true;
}

bool AskWithoutEcho(const char* prompt, std::string& line) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  if (::tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) echoOff = 1;
  }
  const bool ok = ReadLine(line);
  RestoreEcho();
  std::fputs("\n", stderr);
  return ok;
}

// Text typed in UTF-8 to code page 1250; false when it does not fit that code page.
bool ToCodePage(const std::string& utf8, std::string& out) {
  if (!platform::IsValidUtf8(utf8)) return false;
  out = platform::FromUtf8(utf8, 1250);
  return platform::ToUtf8(out, 1250) == utf8;
}

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: selvar-credentials USERNAME\n"
               "Reads the database password from standard input and stores USERNAME and the\n"
               "scrambled password as UserName and Password in SOFTWARE\\Norvent\\SQL of the\n"
               "local machine's registry file (%s, or $SELVAR_HKLM).\n",
               platform::HiveFile(platform::RegistryHive::LocalMachine).c_str());
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "selvar-credentials: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string argument = argc == 2 ? argv[1] : "";
  if (argument == "-h" || argument == "--help") {
    Usage(stdout);
    return 0;
  }
  if (argc != 2 || argument.empty() || argument.starts_with('-')) {
    Usage(stderr);
    return 2;
  }
  std::string userName, password;
  if (!ToCodePage(argument, userName)) return Fail("the user name has characters outside code page 1250.");

  if (::isatty(STDIN_FILENO)) {
    std::string again;
    if (!AskWithoutEcho("Password: ", password) || !AskWithoutEcho("Password again: ", again))
      return Fail("no password given.");
    if (password != again) return Fail("the passwords differ; nothing was written.");
  } else if (!ReadLine(password)) {
    return Fail("standard input holds no password line.");
  }
  std::string password1250;
  if (!ToCodePage(password, password1250)) return Fail("the password has characters outside code page 1250.");

  try {
    StoreCredentials(userName, password1250);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  std::printf("Stored UserName and Password in SOFTWARE\\Norvent\\SQL of %s\n",
              platform::HiveFile(platform::RegistryHive::LocalMachine).c_str());
  return 0;
}
