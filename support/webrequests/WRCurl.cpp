#include "support/webrequests/WRCurl.h"

#include <array>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace webrequests {
namespace {

std::once_flag initialised;
CURLSH* shareHandle = nullptr;
std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

// Handles given back, for the next transfers; a few are enough for the requests that run at
// once. A plain array: it is never destroyed, so a handle given back late in the program's
// exit finds it whole, and the handles kept at exit stay reachable rather than lost.
constexpr std::size_t kKeptHandles = 8;
std::mutex handlesMutex;
std::array<CURL*, kKeptHandles> keptHandles{};
std::size_t keptCount = 0;

std::mutex socketsMutex;
std::map<curl_socket_t, std::uint64_t> liveSockets;
std::uint64_t nextGeneration = 1;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    shareLocks[static_cast<std::size_t>(data)].lock();
}

void unlockShare(CURL*, curl_lock_data data, void*) {
    shareLocks[static_cast<std::size_t>(data)].unlock();
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t s =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD) {
        const std::lock_guard lock(socketsMutex);
        liveSockets[s] = nextGeneration++;
    }
    return s;
}

int closeSocket(void*, curl_socket_t s) {
    // Closed under the lock, so that a shutdown never reaches a number already handed out
    // again.
    const std::lock_guard lock(socketsMutex);
    liveSockets.erase(s);
    return ::close(s);
}

} // namespace

void WRCurl::ensureInitialised() {
    std::call_once(initialised, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        shareHandle = curl_share_init();
        curl_share_setopt(shareHandle, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(shareHandle, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(shareHandle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(shareHandle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(shareHandle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    });
}

CURLSH* WRCurl::share() {
    ensureInitialised();
    return shareHandle;
}

void WRCurl::prepare(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, share());
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
}

CURL* WRCurl::takeHandle() {
    {
        const std::lock_guard lock(handlesMutex);
        if (keptCount > 0) {
            return keptHandles[--keptCount];
        }
    }
    ensureInitialised();
    return curl_easy_init();
}

void WRCurl::giveBackHandle(CURL* easy) {
    if (easy == nullptr) {
        return;
    }
    // The last system error stays in a handle through a reset and through later transfers
    // that succeed; a failure of the next transfer would report it as its own.
    long systemError = 0;
    if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &systemError) == CURLE_OK && systemError == 0) {
        curl_easy_reset(easy);
        const std::lock_guard lock(handlesMutex);
        if (keptCount < kKeptHandles) {
            keptHandles[keptCount++] = easy;
            return;
        }
    }
    curl_easy_cleanup(easy);
}

std::optional<WRCurl::SocketId> WRCurl::identify(curl_socket_t socket) {
    const std::lock_guard lock(socketsMutex);
    const auto found = liveSockets.find(socket);
    if (found == liveSockets.end()) {
        return std::nullopt;
    }
    return SocketId{socket, found->second};
}

void WRCurl::shutdown(const SocketId& id) {
    const std::lock_guard lock(socketsMutex);
    const auto found = liveSockets.find(id.socket);
    if (found != liveSockets.end() && found->second == id.generation) {
        ::shutdown(id.socket, SHUT_RDWR);
    }
}

std::size_t WRCurl::openSockets() {
    const std::lock_guard lock(socketsMutex);
    return liveSockets.size();
}

} // namespace webrequests
