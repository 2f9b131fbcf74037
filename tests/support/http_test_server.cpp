/*
 * Answers GET requests from a table of prepared replies on one background thread. The test's
 * thread fills the table through the serve calls and reads the request log, while the worker looks
 * replies up and logs paths; both sides hold m_mutex for it. A path has to be registered before
 * the client asks for it, or it gets a 404. The worker waits for clients in short polls, so it
 * notices the stop flag that the destructor sets before joining.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace kb::testing {

HttpTestServer::HttpTestServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // Listening starts before the constructor returns, so a client connecting at once waits in the
    // queue even if the thread is not yet accepting.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 8) != 0)
        std::abort();
    // Port 0 let the system pick a free one; the number is known only by asking the bound socket.
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

HttpTestServer::~HttpTestServer()
{
    m_stop = true;
    // The join comes before the close because the thread still polls m_listen until it ends.
    m_thread.join();
    ::close(m_listen);
}

std::string HttpTestServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void HttpTestServer::serve(const std::string& path, std::string body)
{
    std::lock_guard lock(m_mutex);
    // Replaces an earlier reply for the same path.
    m_bodies[path] = Reply{std::move(body)};
}

void HttpTestServer::serveCut(const std::string& path, std::string body, std::size_t sent)
{
    std::lock_guard lock(m_mutex);
    // With a body of 10 bytes and `sent` 4, the header says 10 and 4 bytes follow.
    m_bodies[path] = Reply{std::move(body), sent};
}

void HttpTestServer::serveStalled(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_bodies[path] = Reply{{}, 0, true};
}

std::vector<std::string> HttpTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void HttpTestServer::run()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept(m_listen, nullptr, nullptr);
        if (c < 0)
            continue;
        std::string request;
        char buf[4096];
        // The headers may arrive in several pieces; the blank line marks their end.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::string path;
        // "GET /a HTTP/1.1" has its second space at 6, so 6 - 4 = 2 characters give "/a". Any
        // other method leaves the path empty, and it is logged that way.
        if (request.rfind("GET ", 0) == 0)
            path = request.substr(4, request.find(' ', 4) - 4);
        std::string response;
        bool stall = false;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(path);
            const auto it = m_bodies.find(path);
            if (it == m_bodies.end()) {
                response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                const Reply& r = it->second;
                stall = r.stall;
                // The default `sent` is the largest size_t, which substr cuts down to the whole
                // body.
                response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + r.body.substr(0, r.sent);
            }
        }
        if (stall) {
            // until the client gives up (closes) or the server stops
            while (!m_stop) {
                pollfd w{c, POLLIN, 0};
                if (::poll(&w, 1, 20) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0)
                    break;
            }
            ::close(c);
            continue;
        }
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return; a SIGPIPE would end the test process.
        for (std::size_t sent = 0; sent < response.size();) {
            const ssize_t n = ::send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(c);
    }
}

} // namespace kb::testing
