#include "engine/transfer/transfer_session.h"

#include <array>
#include <mutex>
#include <stdexcept>

#include <curl/curl.h>
#include <fmt/format.h>

namespace vireth {

namespace {

// libcurl locks each kind of shared data on its own; transfers on several threads (the
// update question beside an install) take turns at each.
class SharedState {
public:
    SharedState() : _share(curl_share_init()) {
        if (!_share) {
            throw std::runtime_error("libcurl could not create its shared connection cache");
        }
        curl_share_setopt(_share, CURLSHOPT_LOCKFUNC, &SharedState::lock);
        curl_share_setopt(_share, CURLSHOPT_UNLOCKFUNC, &SharedState::unlock);
        curl_share_setopt(_share, CURLSHOPT_USERDATA, this);
        for (const curl_lock_data data :
             {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
            const CURLSHcode code = curl_share_setopt(_share, CURLSHOPT_SHARE, data);
            if (code != CURLSHE_OK) {
                throw std::runtime_error(fmt::format("libcurl cannot share its connections: {}",
                                                     curl_share_strerror(code)));
            }
        }
    }
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    CURLSH* share() const { return _share; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedState*>(self)->mutex_of(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedState*>(self)->mutex_of(data).unlock();
    }
    std::mutex& mutex_of(curl_lock_data data) {
        const auto index = static_cast<std::size_t>(data);
        return _mutexes[index < _mutexes.size() ? index : 0];
    }

    CURLSH* _share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> _mutexes;
};

}  // namespace

void share_transfer_state(void* handle) {
    // Never destroyed: a worker's transfer may still run while the process ends, and the
    // system takes back the connections then anyway.
    static SharedState* const state = new SharedState;
    const CURLcode code =
        curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_SHARE, state->share());
    if (code != CURLE_OK) {
        throw std::runtime_error(
            fmt::format("libcurl cannot share its connections: {}", curl_easy_strerror(code)));
    }
}

}  // namespace vireth
