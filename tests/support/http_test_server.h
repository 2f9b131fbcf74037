#pragma once

// A loopback HTTP server for tests: GET of a path answers the body set for it,
// any other path 404. A path may also be served cut off (the header promises
// the whole body, the connection closes after a part) or stalled (the request
// is read and never answered). One connection at a
// time on a thread of its own; the port is chosen by the system.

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
    // The whole body's length in the header, only its first `sent` bytes sent.
    void serveCut(const std::string& path, std::string body, std::size_t sent);
    // No answer: the connection is held open until the client closes it.
    void serveStalled(const std::string& path);
    // The paths asked for, in order.
    std::vector<std::string> requests() const;

private:
    struct Reply {
        std::string body;
        std::size_t sent = static_cast<std::size_t>(-1); // all of it
        bool stall = false;
    };
    void run();

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_bodies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace kb::testing
