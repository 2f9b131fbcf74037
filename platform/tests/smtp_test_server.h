#pragma once

// The local SMTP server of smtp_server.py (python3-aiosmtpd), started for one
// test and ended with it. Debian's Python is used: the first python3 on PATH
// may lack Debian's modules.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace kb::testing {

class SmtpTestServer {
public:
    explicit SmtpTestServer(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
        int out[2], in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0)
            return;
        const std::string script = std::string(KB_SOURCE_DIR) + "/platform/tests/smtp_server.py";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl("/usr/bin/python3", "python3", script.c_str(), m_folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        m_port = line.empty() ? 0 : std::stoi(line);
    }
    ~SmtpTestServer()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0) {
            int status = 0;
            for (int i = 0; i < 50 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGTERM);
                ::waitpid(m_pid, &status, 0);
            }
        }
    }
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int port() const { return m_port; }

    struct Mail {
        std::string content;    // as received
        std::string recipients; // one a line
    };
    // The messages received so far, in their order.
    std::vector<Mail> mails() const
    {
        std::vector<Mail> list;
        for (int i = 1;; ++i) {
            const auto eml = m_folder / (std::to_string(i) + ".eml");
            if (!std::filesystem::exists(eml))
                return list;
            list.push_back({read(eml), read(m_folder / (std::to_string(i) + ".rcpt"))});
        }
    }

    // What Python's own mail parser reads in a received message: the
    // subject, the recipients, then each part's type, charset, file name and
    // decoded text, one a line.
    std::string parsed(const Mail& mail) const
    {
        const auto file = m_folder / "parsed.eml";
        std::ofstream(file, std::ios::binary) << mail.content;
        process::Options o;
        o.captureOutput = true;
        return process::run("/usr/bin/python3",
                            {"-c",
                             "import sys, email\n"
                             "from email import policy\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)\n"
                             "print('subject:', m['subject'])\n"
                             "print('to:', m['to'])\n"
                             "for p in m.walk():\n"
                             "    if p.is_multipart(): print('multipart:', p.get_content_type()); continue\n"
                             "    b = p.get_payload(decode=True)\n"
                             "    print(p.get_content_type(), p.get_content_charset(), p.get_filename(), "
                             "b.decode('utf-8', 'replace'))\n",
                             file.string()},
                            o)
            .output;
    }

private:
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

} // namespace kb::testing
