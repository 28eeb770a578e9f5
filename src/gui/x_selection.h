// The X display's clipboard selection, owned through a connection and a thread of our own:
// a large copy is served to whoever pastes it in pieces made as the paste asks for them, so
// that neither the GUI thread nor memory holds the whole text.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

struct xcb_connection_t;
struct xcb_property_notify_event_t;
struct xcb_selection_request_event_t;

namespace vantrel {

// What a paste reads, in pieces of a bounded size. Read only on the selection's thread.
class TSelectionText {
 public:
  virtual ~TSelectionText() = default;
  // The text's bytes are at least this many: what a transfer in increments announces.
  virtual std::uint64_t LeastBytes() const = 0;
  // The bytes that follow the place at, which moves past them; none at the end.
  virtual std::string Piece(std::uint64_t& at) const = 0;
};

class TXSelection {
 public:
  // Connects to the display named (empty: $DISPLAY); raises Exception when it cannot.
  explicit TXSelection(const std::string& display = {});
  // Pastes under way are cut off.
  ~TXSelection();
  TXSelection(const TXSelection&) = delete;
  TXSelection& operator=(const TXSelection&) = delete;

  // Makes text what the clipboard selection holds, once the X server has made us its owner;
  // false when it did not (someone took the selection at the same moment, the display is
  // gone). Waits for the selection's thread to claim it: one round trip to the X server.
  bool Offer(std::shared_ptr<const TSelectionText> text);

 private:
  // One paste in increments: the requestor deletes the property, we write the next piece.
  struct TTransfer {
    std::shared_ptr<const TSelectionText> Text;
    std::uint32_t Type = 0;  // the target it answers, as the property's type
    std::uint64_t At = 0;
    std::string Pending;        // made but not yet written
    bool Drained = false;       // the text has no more pieces
    std::int64_t Deadline = 0;  // steady clock, ms
  };
  using TTransferKey = std::pair<std::uint32_t, std::uint32_t>;  // requestor window, property

  void Run();
  void Handle(const void* event);
  void Claim(std::uint32_t time);
  void Serve(const xcb_selection_request_event_t& request);
  // Writes the answer to one target; the property written, or none (0) when refused.
  std::uint32_t Answer(const xcb_selection_request_event_t& request, std::uint32_t property);
  void Continue(const xcb_property_notify_event_t& event);
  // The next piece of at most FChunk bytes, made as far as needed.
  std::string NextChunk(TTransfer& transfer) const;
  void ForgetTransfer(std::map<TTransferKey, TTransfer>::iterator at);
  void DropExpired();
  void Wake();

  xcb_connection_t* FConnection = nullptr;
  std::uint32_t FWindow = 0;
  int FWakeFd = -1;
  std::size_t FChunk = 0;
  struct {
    std::uint32_t Clipboard, Targets, Timestamp, Incr, Utf8String, Text, TextPlain, TextPlainUtf8, Claim;
  } FAtoms{};

  mutable std::mutex FMutex;
  std::condition_variable FClaimed;
  bool FStop = false;
  bool FBroken = false;  // the connection failed: nothing is served any more
  // An offer waiting to be claimed (Offer's number), and the last one the thread answered.
  std::shared_ptr<const TSelectionText> FOffered;
  std::uint64_t FOfferNumber = 0;
  std::uint64_t FAnsweredNumber = 0;
  bool FAnsweredOwned = false;

  // The selection's thread only.
  std::shared_ptr<const TSelectionText> FText;
  std::uint64_t FClaimNumber = 0;  // the offer whose claim is under way
  std::shared_ptr<const TSelectionText> FClaiming;
  std::uint32_t FOwnedSince = 0;
  std::map<TTransferKey, TTransfer> FTransfers;

  std::thread FThread;
};

}  // namespace vantrel
