// The address apply on a real server: normalising, binding, rolling back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/integer_text.h"
#include "server_fixture.h"

namespace vantrel::testing {
namespace {

// The tests compare whole status lines for equality, so each space and each = counts. kChanged
// heads the three-line block of an apply that binds and kError the four-line block of a rejected
// one; kNowhere stands alone when nothing listens afterwards.
const std::string kChanged = "==================Binding Changed====================";
const std::string kError = "==================Binding Error!=====================";
const std::string kNowhere = "Binding  :keine, Vantrel empfängt nichts bis zur nächsten gültigen Angabe";

// Keeps a loopback port taken while it lives; port 0 takes a free one.
class TPortHolder {
 public:
  explicit TPortHolder(int port) {
    FDescriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // When the port is held elsewhere already, it is just as taken.
    if (::bind(FDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ::listen(FDescriptor, 1);
    }
    // getsockname turns port 0 into the number the system picked. After a failed bind the socket
    // has no port and Port reads 0, so only holders made with port 0 have theirs read.
    socklen_t length = sizeof address;
    ::getsockname(FDescriptor, reinterpret_cast<sockaddr*>(&address), &length);
    Port = ntohs(address.sin_port);
  }
  ~TPortHolder() { ::close(FDescriptor); }
  int Port = 0;

 private:
  int FDescriptor = -1;
};

// Only an orderly close of an empty job counts as accepting; another ending or a
// std::runtime_error out of SendJob gives false.
bool Accepts(int port) {
  try {
    return SendJob("127.0.0.1", port, "") == TEnding::Closed;
  } catch (const std::runtime_error&) {
    return false;
  }
}

TEST_F(ServerTest, ApplyNormalisesTheAddressAndListensOnlyOnTheNewBinding) {
  const int first_port = Listen();
  ASSERT_TRUE(Accepts(first_port));

  FSettings.Write(TSetting::Address, "");
  FSettings.Write(TSetting::Port, "   0  ");
  FServer->ApplyBinding();
  EXPECT_EQ(FSettings.Read(TSetting::Address), "  0.  0.  0.  0");
  const auto log = FWindow.StatusLines();
  ASSERT_GE(log.size(), 3U);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{kChanged, "IP       :  0.  0.  0.  0", "Port     :0"}));

  const int second_port = FServer->Port();
  EXPECT_TRUE(Accepts(second_port));
  // The system may hand out the same number twice; the old port is then the new one and rightly
  // accepts.
  if (second_port != first_port) {
    EXPECT_FALSE(Accepts(first_port));
  }
}

TEST_F(ServerTest, PortTextThatIsNoIntegerLeavesTheServerInactiveAndSaysSo) {
  Listen();
  // The whole log is compared at the end, so each failed apply must add exactly one line,
  // kNowhere, and no error block.
  auto expected = FWindow.StatusLines();
  // Trim takes only the outer blanks: " 12 34 " appears in the message as '12 34', and the seven
  // blanks as ''.
  for (const std::string port_text : {"       ", "  abc  ", " 12 34 "}) {
    FSettings.Write(TSetting::Address, "10.1");
    FSettings.Write(TSetting::Port, port_text);
    try {
      FServer->ApplyBinding();
      ADD_FAILURE() << "no error for '" << port_text << "'";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.what(), "'" + Trim(port_text) + "' ist kein gültiger Integerwert");
    }
    EXPECT_FALSE(FServer->Active());
    EXPECT_EQ(FSettings.Read(TSetting::Address), " 10.  1.  0.  0");
    expected.push_back(kNowhere);
  }
  EXPECT_EQ(FWindow.StatusLines(), expected);
  // The next valid apply listens again, as its block says.
  FSettings.Write(TSetting::Address, "127.0.0.1");
  FSettings.Write(TSetting::Port, "0");
  FServer->ApplyBinding();
  EXPECT_TRUE(FServer->Active());
  // expected.size() is the index of the first line after those already compared, where the new
  // block must begin.
  EXPECT_EQ(FWindow.StatusLines().at(expected.size()), kChanged);
}

// Bindings no socket can take, each with the system's reason in German. 192.0.2.1 is a
// documentation address, none of this host's: only the bind is tried. A port beyond 65535 fits
// the field's seven digits but no socket.
struct TRejected {
  std::string Address;
  int Port;
  // The normalised form, as it appears in the log and in the address setting after a failed apply
  // that raises.
  std::string LoggedAddress;
  int ErrorNumber;
  std::string Reason;
};

// taken_port must belong to a TPortHolder that is still alive, or the first case could bind. Port
// 70000 cut to 16 bits would be 4464, a valid port; expecting EINVAL makes sure it isn't cut.
std::vector<TRejected> RejectedBindings(int taken_port) {
  return {{"127.0.0.1", taken_port, "127.  0.  0.  1", EADDRINUSE, "Adresse und Port sind bereits belegt"},
          {"192.0.2.1", 0, "192.  0.  2.  1", EADDRNOTAVAIL, "Adresse auf diesem Rechner nicht vorhanden"},
          {"127.0.0.1", 70000, "127.  0.  0.  1", EINVAL, "Ungültiger Wert"}};
}

std::vector<std::string> ErrorBlock(const TRejected& rejected) {
  return {kError, "IP       :" + rejected.LoggedAddress, "Port     :" + std::to_string(rejected.Port),
          "Grund    :" + rejected.Reason};
}

TEST_F(ServerTest, RejectedBindingRollsBackToTheBoundOne) {
  const int port = Listen();
  TPortHolder taken(0);
  // Each round starts from the binding the round before rolled back to, so the same port must
  // survive all three rejections.
  for (const TRejected& rejected : RejectedBindings(taken.Port)) {
    SCOPED_TRACE(rejected.Address + ":" + std::to_string(rejected.Port));
    FSettings.Write(TSetting::Address, rejected.Address);
    FSettings.Write(TSetting::Port, std::to_string(rejected.Port));
    FServer->ApplyBinding(TBindingFailure::RollBack);
    const auto log = FWindow.StatusLines();
    auto expected = ErrorBlock(rejected);
    expected.push_back("Binding  :Vantrel empfängt stattdessen auf 127.  0.  0.  1, Port " + std::to_string(port));
    // Five lines: the four of the error block, then the one naming the binding in use instead.
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()), expected);
    // The same form as after an apply that binds, not the socket's plain one.
    EXPECT_EQ(FSettings.Read(TSetting::Address), "127.  0.  0.  1");
    EXPECT_EQ(Trim(FSettings.Read(TSetting::Port)), std::to_string(port));
    EXPECT_TRUE(Accepts(port));
  }
}

TEST_F(ServerTest, RejectedBindingWithoutRollbackRaisesAndListensNowhere) {
  const int port = Listen();
  TPortHolder taken(0);
  // The server listens only before the first round; the later ones apply to a server that is
  // already inactive and must raise just the same.
  for (const TRejected& rejected : RejectedBindings(taken.Port)) {
    SCOPED_TRACE(rejected.Address + ":" + std::to_string(rejected.Port));
    FSettings.Write(TSetting::Address, rejected.Address);
    FSettings.Write(TSetting::Port, std::to_string(rejected.Port));
    try {
      FServer->ApplyBinding(TBindingFailure::Raise);
      ADD_FAILURE() << "no error";
    } catch (const EIdActivationError& error) {
      EXPECT_EQ(error.LastError, rejected.ErrorNumber);
    }
    const auto log = FWindow.StatusLines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), ErrorBlock(rejected));
    EXPECT_FALSE(FServer->Active());
    // Unlike after a rollback, the setting keeps the rejected address, only normalised.
    EXPECT_EQ(FSettings.Read(TSetting::Address), rejected.LoggedAddress);
    EXPECT_FALSE(Accepts(port));
  }
}

// What the DNS-SD announcement follows: where the server listens after every apply, a
// rollback included, and nothing once it stops.
TEST_F(ServerTest, ListeningEventsFollowEveryApply) {
  const int port = Listen();
  std::vector<std::string> events;
  FServer->SetListeningEvents(
      [&events](const std::string& address, int bound) { events.push_back(address + ":" + std::to_string(bound)); },
      [&events] { events.push_back("stopping"); });
  // Setting the handlers while the server listens reports the current binding at once, with the
  // address in plain form, without padding.
  EXPECT_EQ(events, std::vector<std::string>{"127.0.0.1:" + std::to_string(port)});

  events.clear();
  FSettings.Write(TSetting::Address, "0.0.0.0");
  FSettings.Write(TSetting::Port, "0");
  FServer->ApplyBinding();
  EXPECT_EQ(events, (std::vector<std::string>{"stopping", "0.0.0.0:" + std::to_string(FServer->Port())}));

  events.clear();
  TPortHolder taken(0);
  // Read before the rejected apply: the rollback must return to this very port, not ask the system
  // for a new one through port 0.
  const int bound = FServer->Port();
  FSettings.Write(TSetting::Address, "127.0.0.1");
  FSettings.Write(TSetting::Port, std::to_string(taken.Port));
  FServer->ApplyBinding(TBindingFailure::RollBack);
  EXPECT_EQ(events, (std::vector<std::string>{"stopping", "0.0.0.0:" + std::to_string(bound)}));

  events.clear();
  FServer->Deactivate();
  EXPECT_EQ(events, std::vector<std::string>{"stopping"});
}

TEST_F(ServerTest, RollbackThatFailsTooRaisesAndSaysNothingListens) {
  // The first apply falls back to 127.0.0.1:9100; held here, or elsewhere, it cannot bind.
  TPortHolder fallback(9100);
  TPortHolder taken(0);
  FSettings.Write(TSetting::Address, "127.0.0.1");
  FSettings.Write(TSetting::Port, std::to_string(taken.Port));
  EXPECT_THROW(FServer->ApplyBinding(), EIdCouldNotBindSocket);
  // This is the whole log: neither the rejected binding nor the failed fallback leaves an error
  // block.
  EXPECT_EQ(FWindow.StatusLines(), std::vector<std::string>{kNowhere});
  EXPECT_FALSE(FServer->Active());
  EXPECT_EQ(FSettings.Read(TSetting::Address), "127.  0.  0.  1");
  // The settings end on the fallback that was tried last, not on the port entered.
  EXPECT_EQ(Trim(FSettings.Read(TSetting::Port)), "9100");
}

}  // namespace
}  // namespace vantrel::testing
