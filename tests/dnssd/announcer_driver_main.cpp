// The raw port's announcer driven line by line, for the DNS-SD test: "announce ADDRESS PORT"
// and "withdraw" as the server's applies would call it. Status lines go to standard output.
//
//   announcer_driver < COMMANDS
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dnssd/raw_port_announcer.h"

int main() {
  std::mutex output;
  vantrel::TRawPortAnnouncer announcer([&output](std::vector<std::string> lines) {
    const std::lock_guard lock(output);
    for (const std::string& line : lines) {
      std::cout << line << std::endl;
    }
  });
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    std::string address;
    int port = 0;
    words >> command;
    if (command == "announce" && words >> address >> port) {
      announcer.Announce(address, port);
    } else if (command == "withdraw") {
      announcer.Withdraw();
    } else {
      std::cerr << "unknown command: " << line << std::endl;
      return 2;
    }
  }
  return 0;
}
