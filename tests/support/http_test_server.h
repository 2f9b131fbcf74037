#pragma once

// A loopback HTTP server for tests: GET of a path answers the body set for it,
// any other path 404. One connection at a time on a thread of its own; the
// port is chosen by the system.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kb::testing {

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;
    void serve(const std::string& path, std::string body);
    // The paths asked for, in order.
    std::vector<std::string> requests() const;

private:
    void run();

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_bodies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace kb::testing
