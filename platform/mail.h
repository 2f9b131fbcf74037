#pragma once

// Mail over SMTP with libcurl. Port 465 speaks TLS from the first byte; on
// any other port, with SSL on, the connection must be upgraded by STARTTLS
// or the send fails; with SSL off it stays plain (a local relay). Server
// certificates are always verified. Messages are UTF-8: a text body, an
// optional HTML alternative and at most one attachment.
//
// The password is handed to libcurl for the one connection and never
// logged; error messages carry the server's reason, not the credentials.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::mail {

class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SmtpSettings {
    std::string server;
    int port = 465;
    bool ssl = true;
    std::string user; // empty: no login
    std::string password;
    std::filesystem::path caFile; // extra trusted certificates; empty: the system's
    long timeoutSeconds = 60;
};

struct Message {
    std::string from;
    std::string to; // one or more addresses separated by ';' or ','
    std::string subject;
    std::string text;
    std::string html; // empty: a text mail
    std::filesystem::path attachment; // empty: none
};

// The addresses of a recipients text, trimmed, empty ones left out. Throws
// MailError for an address that holds a line break or angle brackets.
std::vector<std::string> recipients(std::string_view to);

// The URL libcurl connects to: smtps:// for port 465, else smtp://.
std::string urlFor(const SmtpSettings& smtp);

// The whole message as sent (headers, CR LF line ends). `boundary` and
// `date` are given by the caller so tests see fixed bytes. Throws MailError
// when the attachment cannot be read.
std::string compose(const Message& message, std::string_view boundary, std::string_view date,
                    std::string_view messageId);

// Sends the message. Throws MailError when it is not accepted.
void send(const SmtpSettings& smtp, const Message& message);

} // namespace kb::mail
