// The listening socket and its clients, the same on every platform: one poll
// loop, every socket non-blocking, so that no client can hold up another.
#include "tools/edhost/serve/Listener.h"

#include <stdexcept>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/protocol/Mbap.h"
#include "tools/edhost/transport/Socket.h"

namespace edhost::serve {
namespace {

using Clock = std::chrono::steady_clock;
using sockets::Fault;
using std::chrono::milliseconds;
namespace mbap = protocol::mbap;

// How often the loop looks for a signal and for idle clients.
constexpr milliseconds kLoopWait{100};
// How long a client may leave an answer untaken before it is dropped.
constexpr milliseconds kSendWait{1000};
constexpr int kBacklog = 16;

// Holds its socket as a plain handle with no destructor to close it: State::drop or ~Listener does
// that. Erasing a Client in any other way would leak the socket.
struct Client {
  sockets::Handle socket = sockets::kNoSocket;
  std::string name;            // "ADDRESS:PORT"
  std::vector<uint8_t> bytes;  // what came and is no whole frame yet
  // When bytes last came, or when the client was accepted; closeIdle measures from here.
  Clock::time_point heard;
};

// The whole answer, or false when the client does not take it in time.
bool sendAll(sockets::Handle socket, std::span<const uint8_t> bytes) {
  // A non-blocking send may take part of the bytes. Of 300 bytes with 200 sent, the span shrinks
  // to the last 100 and the loop goes on.
  while (!bytes.empty()) {
    const std::ptrdiff_t sent = sockets::sendSome(socket, bytes);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    // A send of 0 bytes sets no error to ask for; it counts as kOther and ends in false below.
    const Fault fault = sent < 0 ? sockets::lastError().fault : Fault::kOther;
    if (fault == Fault::kInterrupted) continue;
    if (fault != Fault::kWouldBlock) return false;
    // The socket's buffer is full: wait until it takes more. Both a timeout and a failed wait give
    // up on the client.
    sockets::Wait writable{socket, true};
    if (sockets::waitFor(std::span(&writable, 1), kSendWait) <= 0) return false;
  }
  return true;
}

}  // namespace

// Splits at the last ':', so "[::1]:1502" gives host "[::1]" and port 1502. A text without a colon
// is all port and leaves the default host in place.
ListenAddress listenAddressOf(const std::string& text) {
  ListenAddress address;
  const std::size_t colon = text.rfind(':');
  std::string port = text;
  if (colon != std::string::npos) {
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (address.host.empty()) throw InputError("--listen " + text + ": no host before the ':'");
  }
  // At most five digits get through, so std::stoul below can neither fail nor overflow; 99999
  // passes here and is refused by the range check.
  const bool digits = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(port) > 65535) {
    throw InputError("--listen " + text + ": the port is a number from 0 to 65535");
  }
  address.port = static_cast<uint16_t>(std::stoul(port));
  return address;
}

// The listening socket and the clients in the order they were accepted. Clients are known by their
// index, which holds until an earlier one is dropped.
struct Listener::State {
  sockets::Handle socket = sockets::kNoSocket;
  std::string name;
  ClientLimits limits;
  std::vector<Client> clients;

  // The note comes first because the erase destroys the name. The erase also moves later clients
  // down by one and ends any reference to this one, so callers walk from the last index and do not
  // touch the client afterwards.
  void drop(std::size_t index, const std::string& why, const ConnectionNote& note) {
    note("client " + clients[index].name + " " + why);
    sockets::closeSocket(clients[index].socket);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(index));
  }

  // One ready report can stand for several waiting clients, so this accepts until none is left.
  void acceptAll(const ConnectionNote& note) {
    for (;;) {
      std::string peerName;
      const sockets::Handle client = sockets::acceptClient(socket, peerName);
      if (client == sockets::kNoSocket) return;
      // A client over the limit is accepted and closed at once, so it learns of the refusal
      // instead of waiting in the backlog.
      if (clients.size() >= limits.maxClients) {
        note("client " + peerName + " refused: " + counted(limits.maxClients, "client") +
             " connected already (--max-clients)");
        sockets::closeSocket(client);
        continue;
      }
      clients.push_back({client, peerName, {}, Clock::now()});
      note("client " + peerName + " connected");
    }
  }

  // What client `index` sent: each whole frame answered in turn; a header no Modbus
  // frame has drops the client.
  void take(std::size_t index, const FrameHandler& handle, const ConnectionNote& note) {
    // This reference dies with drop(), which is why every drop below is followed by a return or is
    // the last step.
    Client& client = clients[index];
    // One read per round: what does not fit stays in the socket and makes it ready again, so the
    // other clients get their turn.
    uint8_t room[mbap::kMaxFrame];
    const std::ptrdiff_t got = sockets::receiveSome(client.socket, room);
    // 0 bytes means the peer has closed its side; the start of a frame still in bytes is discarded
    // with the client.
    if (got == 0) return drop(index, "closed the connection", note);
    if (got < 0) {
      const sockets::Error error = sockets::lastError();
      // Nothing was lost in these two cases; the next round tries again.
      if (error.fault == Fault::kWouldBlock || error.fault == Fault::kInterrupted) return;
      return drop(index, "dropped: " + error.text(), note);
    }
    client.heard = Clock::now();
    // TCP keeps no frame borders: a read may bring half a request or several, so the bytes are
    // joined to what was left over before they are cut.
    client.bytes.insert(client.bytes.end(), room, room + got);
    const StreamFrames taken = takeFrames(client.bytes);
    for (const std::vector<uint8_t>& request : taken.frames) {
      const std::vector<uint8_t> answer = handle(request, client.name);
      // An empty answer sends nothing and keeps the connection. If a send fails, the frames after
      // it are not handled.
      if (!answer.empty() && !sendAll(client.socket, answer)) {
        return drop(index, "disconnected: it did not take its answer", note);
      }
    }
    // Comes after the loop, so the whole frames that preceded the bad header have been answered.
    if (!taken.fault.empty()) drop(index, "disconnected: it sent " + taken.fault, note);
  }

  void closeIdle(const ConnectionNote& note) {
    const auto now = Clock::now();
    // Counts down for drop's sake; the test before the decrement keeps the unsigned index from
    // wrapping at 0.
    for (std::size_t i = clients.size(); i-- > 0;) {
      if (now - clients[i].heard >= limits.idle) {
        drop(i, "closed: idle for " + std::to_string(limits.idle.count()) + " ms (--idle-timeout)",
             note);
      }
    }
  }
};

// Throws before a handle is stored in State when the host does not resolve or the address cannot
// be listened on.
Listener::Listener(const ListenAddress& address, const ClientLimits& limits)
    : state_(std::make_unique<State>()) {
  state_->limits = limits;
  const std::string asked = address.host + ":" + std::to_string(address.port);
  const sockets::Opened opened = sockets::listenOn(address.host, address.port, kBacklog);
  if (!opened.unresolved.empty()) throw InputError("--listen " + asked + ": " + opened.unresolved);
  if (opened.handle == sockets::kNoSocket) {
    throw InputError("--listen " + asked + ": cannot listen there: " + opened.error.text());
  }
  state_->socket = opened.handle;
  // Asked of the bound socket rather than taken from the address, so a port of 0 shows as the real
  // one.
  state_->name = sockets::boundName(opened.handle);
}

Listener::~Listener() {
  for (const Client& client : state_->clients) sockets::closeSocket(client.socket);
  if (state_->socket != sockets::kNoSocket) sockets::closeSocket(state_->socket);
}

std::string Listener::name() const { return state_->name; }

void Listener::run(const FrameHandler& handle, const ConnectionNote& note,
                   const std::atomic<bool>& ending) {
  State& state = *state_;
  while (!ending) {
    // Slot 0 is the listening socket and client i has slot i + 1. The list is built anew each
    // round, as clients come and go.
    std::vector<sockets::Wait> ready{{state.socket}};
    for (const Client& client : state.clients) ready.push_back({client.socket});
    // A wait that times out also goes on below, so `ending` and idle clients are looked at about
    // every 100 ms without traffic.
    if (sockets::waitFor(ready, kLoopWait) < 0) {
      const sockets::Error error = sockets::lastError();
      if (error.fault != Fault::kInterrupted) {
        throw std::runtime_error("--listen: poll: " + error.text());
      }
    }
    // From the last: dropping a client leaves the ones before it where they were.
    for (std::size_t i = state.clients.size(); i-- > 0;) {
      if (ready[i + 1].ready) state.take(i, handle, note);
    }
    // After the reads, so a client that has just sent something is not idle. New clients are
    // accepted last: they have no slot in `ready`, and they can use the places freed in this
    // round.
    state.closeIdle(note);
    if (ready[0].ready) state.acceptAll(note);
  }
}

// Cuts frames from the front until no whole one is left. With a 12-byte request and 5 bytes of the
// next, one frame is returned and the 5 bytes stay for the next call.
StreamFrames takeFrames(std::vector<uint8_t>& bytes) {
  StreamFrames taken;
  std::size_t at = 0;
  for (;;) {
    const std::span<const uint8_t> rest = std::span<const uint8_t>(bytes).subspan(at);
    const std::size_t length = mbap::wholeFrameLength(rest);
    if (length == 0) {
      // No whole frame means either too few bytes or a bad header. It can be judged once the
      // header is complete; a good one leaves the fault empty, and its rest is awaited.
      if (rest.size() >= mbap::kHeader) taken.fault = mbap::headerFault(mbap::headerOf(rest));
      break;
    }
    taken.frames.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    at += length;
  }
  // Removed once, after the loop, so the remaining bytes move a single time however many frames
  // came.
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return taken;
}

}  // namespace edhost::serve
