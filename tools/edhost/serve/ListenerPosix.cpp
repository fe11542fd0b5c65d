// The thread serve's sockets run on, on POSIX: SIGINT and SIGTERM kept from it.
#include <pthread.h>

#include <csignal>

#include "tools/edhost/serve/Listener.h"

namespace edhost::serve {

std::thread signalFreeThread(std::function<void()> body) {
  sigset_t signals;
  sigset_t before;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The new thread inherits the mask from its start: no signal can reach it in between.
  pthread_sigmask(SIG_BLOCK, &signals, &before);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace edhost::serve
