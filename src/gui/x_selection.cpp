// The clipboard selection's owner on a connection of its own: the claim with a server
// timestamp, the answers to TARGETS, TIMESTAMP and the text targets, and transfers in
// increments (ICCCM 2.5, 2.7), each piece made when the requestor has taken the one before.
#include "gui/x_selection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/errors.h"

namespace vantrel {

namespace {

// Pieces written at once: large enough that the round trips per piece cost little, small enough
// that the X server holds little and each write is quick.
constexpr std::size_t kMostChunk = std::size_t{1} << 20;
// A requestor that has not taken a piece for this long has gone away or given up.
constexpr auto kTransferPatience = std::chrono::seconds(10);
// The claim is one round trip; a server that does not answer in this time is not there.
constexpr auto kClaimPatience = std::chrono::seconds(5);
// Making pieces yields to the window: on a busy machine the GUI thread comes first.
constexpr int kServingNice = 10;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <typename TReply>
using TReplyPointer = std::unique_ptr<TReply, decltype(&std::free)>;

std::uint32_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  const TReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  if (!reply) {
    throw Exception("X-Anzeige antwortet nicht");
  }
  return reply->atom;
}

}  // namespace

TXSelection::TXSelection(const std::string& display) {
  int screen_number = 0;
  FConnection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  if (xcb_connection_has_error(FConnection) != 0) {
    xcb_disconnect(FConnection);
    throw Exception("X-Anzeige nicht erreichbar");
  }
  try {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int skip = 0; skip < screen_number && screens.rem > 0; ++skip) {
      xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
      throw Exception("X-Anzeige ohne Bildschirm");
    }
    FAtoms = {.Clipboard = InternAtom(FConnection, "CLIPBOARD"),
              .Targets = InternAtom(FConnection, "TARGETS"),
              .Timestamp = InternAtom(FConnection, "TIMESTAMP"),
              .Incr = InternAtom(FConnection, "INCR"),
              .Utf8String = InternAtom(FConnection, "UTF8_STRING"),
              .Text = InternAtom(FConnection, "TEXT"),
              .TextPlain = InternAtom(FConnection, "text/plain"),
              .TextPlainUtf8 = InternAtom(FConnection, "text/plain;charset=utf-8"),
              .Claim = InternAtom(FConnection, "_VANTREL_SELECTION_TIME")};
    // A property change request carries 24 bytes besides its data.
    const std::size_t most_request = std::size_t{xcb_get_maximum_request_length(FConnection)} * 4;
    FChunk = std::min(kMostChunk, most_request - 24);
    // An unmapped window of our own: the selection's owner, and where a claim's timestamp comes
    // from (a property change's notification carries the server's time).
    FWindow = xcb_generate_id(FConnection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(FConnection);
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd < 0) {
      throw Exception("Zwischenablage ohne Ereignis-Deskriptor");
    }
  } catch (...) {
    xcb_disconnect(FConnection);
    throw;
  }
  FThread = std::thread([this] { Run(); });
}

TXSelection::~TXSelection() {
  {
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  Wake();
  FThread.join();
  ::close(FWakeFd);
  xcb_disconnect(FConnection);
}

void TXSelection::Wake() {
  const std::uint64_t one = 1;
  // The counter only saturates; a wake-up already pending does as well.
  [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
}

bool TXSelection::Offer(std::shared_ptr<const TSelectionText> text) {
  std::unique_lock lock(FMutex);
  if (FBroken) {
    return false;
  }
  const std::uint64_t number = ++FOfferNumber;
  FOffered = std::move(text);
  lock.unlock();
  Wake();
  lock.lock();
  const bool answered =
      FClaimed.wait_for(lock, kClaimPatience, [&] { return FAnsweredNumber >= number || FBroken || FStop; });
  if (!answered) {
    // Too late now: the thread must not make this the selection after all.
    ++FOfferNumber;
    FOffered.reset();
    return false;
  }
  return FAnsweredNumber == number && FAnsweredOwned;
}

void TXSelection::Run() {
  // Only this thread's priority: a thread's nice value is its own on Linux. Raising it is
  // always allowed, and a refusal would leave it as it was.
  [[maybe_unused]] const int lowered = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kServingNice);
  std::array<pollfd, 2> watched{{{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FWakeFd, POLLIN, 0}}};
  for (;;) {
    // A handler that waits for a reply may queue events read meanwhile: poll only once none
    // is left.
    while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
      Handle(event);
      std::free(event);
    }
    if (xcb_connection_has_error(FConnection) != 0) {
      const std::lock_guard lock(FMutex);
      FBroken = true;
      FClaimed.notify_all();
      break;
    }
    {
      std::unique_lock lock(FMutex);
      if (FStop) {
        break;
      }
      if (FOffered) {
        FClaiming = std::move(FOffered);
        FClaimNumber = FOfferNumber;
        lock.unlock();
        // Its notification brings the timestamp the claim is made with.
        xcb_change_property(FConnection, XCB_PROP_MODE_APPEND, FWindow, FAtoms.Claim, XCB_ATOM_STRING, 8, 0, nullptr);
      }
    }
    DropExpired();
    xcb_flush(FConnection);
    int timeout = -1;
    for (const auto& [key, transfer] : FTransfers) {
      const std::int64_t left = std::max<std::int64_t>(transfer.Deadline - NowMs(), 0);
      timeout = static_cast<int>(timeout < 0 ? left : std::min<std::int64_t>(timeout, left));
    }
    if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
      const std::lock_guard lock(FMutex);
      FBroken = true;
      FClaimed.notify_all();
      break;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(FWakeFd, &count, sizeof count);
    }
  }
}

void TXSelection::Handle(const void* event) {
  const auto* generic = static_cast<const xcb_generic_event_t*>(event);
  switch (generic->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
      const auto& notify = *static_cast<const xcb_property_notify_event_t*>(event);
      if (notify.window == FWindow && notify.atom == FAtoms.Claim) {
        Claim(notify.time);
      } else {
        Continue(notify);
      }
      break;
    }
    case XCB_SELECTION_REQUEST:
      Serve(*static_cast<const xcb_selection_request_event_t*>(event));
      break;
    case XCB_SELECTION_CLEAR: {
      const auto& clear = *static_cast<const xcb_selection_clear_event_t*>(event);
      if (clear.selection == FAtoms.Clipboard && clear.owner == FWindow) {
        // Pastes under way go on with the text they started with.
        FText.reset();
      }
      break;
    }
    default:
      // Errors among them: a requestor's window gone while we wrote to it. Its transfer
      // runs out of patience.
      break;
  }
}

void TXSelection::Claim(std::uint32_t time) {
  std::shared_ptr<const TSelectionText> text = std::move(FClaiming);
  {
    const std::lock_guard lock(FMutex);
    if (!text || FClaimNumber != FOfferNumber) {
      return;
    }
  }
  xcb_set_selection_owner(FConnection, FWindow, FAtoms.Clipboard, time);
  const TReplyPointer<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FAtoms.Clipboard), nullptr),
      &std::free);
  const bool owned = reply && reply->owner == FWindow;
  if (owned) {
    FText = std::move(text);
    FOwnedSince = time;
  } else {
    FText.reset();
  }
  const std::lock_guard lock(FMutex);
  FAnsweredNumber = FClaimNumber;
  FAnsweredOwned = owned;
  FClaimed.notify_all();
}

void TXSelection::Serve(const xcb_selection_request_event_t& request) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = XCB_NONE;
  // A requestor that names no property is an old one: the target is its property.
  const std::uint32_t property = request.property != XCB_NONE ? request.property : request.target;
  const bool current = request.time == XCB_CURRENT_TIME || request.time >= FOwnedSince;
  if (request.selection == FAtoms.Clipboard && FText && current) {
    notify.property = Answer(request, property);
  }
  std::array<char, 32> sent{};
  static_assert(sizeof notify <= sizeof sent);
  std::memcpy(sent.data(), &notify, sizeof notify);
  xcb_send_event(FConnection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, sent.data());
}

std::uint32_t TXSelection::Answer(const xcb_selection_request_event_t& request, std::uint32_t property) {
  const std::uint32_t target = request.target;
  if (target == FAtoms.Targets) {
    const std::array<std::uint32_t, 6> targets{FAtoms.Targets,   FAtoms.Timestamp,     FAtoms.Utf8String,
                                               FAtoms.TextPlain, FAtoms.TextPlainUtf8, FAtoms.Text};
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        targets.size(), targets.data());
    return property;
  }
  if (target == FAtoms.Timestamp) {
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                        &FOwnedSince);
    return property;
  }
  if (target != FAtoms.Utf8String && target != FAtoms.TextPlain && target != FAtoms.TextPlainUtf8 &&
      target != FAtoms.Text) {
    return XCB_NONE;
  }
  // TEXT leaves the encoding to the owner.
  TTransfer transfer;
  transfer.Text = FText;
  transfer.Type = target == FAtoms.Text ? FAtoms.Utf8String : target;
  std::string first = NextChunk(transfer);
  if (transfer.Drained && transfer.Pending.empty()) {
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, request.requestor, property, transfer.Type, 8,
                        static_cast<std::uint32_t>(first.size()), first.data());
    return property;
  }
  transfer.Pending.insert(0, first);
  transfer.Deadline = NowMs() + std::chrono::milliseconds(kTransferPatience).count();
  // The requestor's deletions of the property are what ask for the next piece.
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(FConnection, request.requestor, XCB_CW_EVENT_MASK, &events);
  const auto least = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(transfer.Text->LeastBytes(), std::numeric_limits<std::uint32_t>::max()));
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, request.requestor, property, FAtoms.Incr, 32, 1, &least);
  FTransfers.insert_or_assign({request.requestor, property}, std::move(transfer));
  return property;
}

void TXSelection::Continue(const xcb_property_notify_event_t& event) {
  if (event.state != XCB_PROPERTY_DELETE) {
    return;
  }
  const auto found = FTransfers.find({event.window, event.atom});
  if (found == FTransfers.end()) {
    return;
  }
  TTransfer& transfer = found->second;
  const std::string chunk = NextChunk(transfer);
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, event.window, event.atom, transfer.Type, 8,
                      static_cast<std::uint32_t>(chunk.size()), chunk.data());
  if (chunk.empty()) {
    // The empty piece ends the transfer.
    ForgetTransfer(found);
  } else {
    transfer.Deadline = NowMs() + std::chrono::milliseconds(kTransferPatience).count();
  }
}

std::string TXSelection::NextChunk(TTransfer& transfer) const {
  while (transfer.Pending.size() < FChunk && !transfer.Drained) {
    const std::string piece = transfer.Text->Piece(transfer.At);
    if (piece.empty()) {
      transfer.Drained = true;
    } else {
      transfer.Pending += piece;
    }
  }
  const std::size_t size = std::min(FChunk, transfer.Pending.size());
  std::string chunk = transfer.Pending.substr(0, size);
  transfer.Pending.erase(0, size);
  return chunk;
}

void TXSelection::ForgetTransfer(std::map<TTransferKey, TTransfer>::iterator at) {
  const std::uint32_t window = at->first.first;
  FTransfers.erase(at);
  const bool window_in_use = std::any_of(FTransfers.begin(), FTransfers.end(),
                                         [window](const auto& entry) { return entry.first.first == window; });
  if (!window_in_use) {
    const std::uint32_t events = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(FConnection, window, XCB_CW_EVENT_MASK, &events);
  }
}

void TXSelection::DropExpired() {
  const std::int64_t now = NowMs();
  for (auto at = FTransfers.begin(); at != FTransfers.end();) {
    const auto next = std::next(at);
    if (at->second.Deadline <= now) {
      ForgetTransfer(at);
    }
    at = next;
  }
}

}  // namespace vantrel
