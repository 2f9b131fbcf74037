/*
 * Builds a MIME message in memory and hands it to libcurl as an SMTP upload. send splits the
 * recipients, makes a random tag, has compose build the whole text, and lets readUpload feed that
 * text to the transfer. The recipients travel twice: joined in the To header, and singly in the
 * envelope that the server delivers by. A bad address or an unreadable attachment is found before
 * any connection is made and ends in a MailError, as a failed transfer does.
 */
#include "platform/mail.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>

namespace kb::mail {

namespace {

// Turns three bytes into four characters, with missing bytes taken as 0 and shown as '='. "Ma"
// (77, 97) gives the indexes 19, 22 and 4 and one pad: "TWE=".
std::string base64(std::string_view in, bool wrap)
{
    static constexpr char T[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(in.size() * 4 / 3 + in.size() / 38 + 8);
    std::size_t col = 0;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const unsigned a = static_cast<unsigned char>(in[i]);
        const unsigned b = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        const unsigned c = i + 2 < in.size() ? static_cast<unsigned char>(in[i + 2]) : 0;
        out += T[a >> 2];
        out += T[((a & 3) << 4) | (b >> 4)];
        out += i + 1 < in.size() ? T[((b & 15) << 2) | (c >> 6)] : '=';
        out += i + 2 < in.size() ? T[c & 63] : '=';
        // Breaks after 76 characters (57 input bytes), but only when more input follows: 57 bytes
        // give one line without a break, 58 give a break and four more characters. The caller adds
        // the last line end.
        if (wrap && (col += 4) == 76 && i + 3 < in.size()) {
            out += "\r\n";
            col = 0;
        }
    }
    return out;
}

bool ascii(std::string_view s)
{
    // Without the cast a signed char would be negative from 0x80 up and the test would never hold.
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A header value without line breaks; non-ASCII text as RFC 2047 words.
std::string headerText(std::string_view s)
{
    // Line breaks go first, in plain and encoded text alike, so a value cannot start a header line
    // of its own: CR LF becomes two spaces.
    std::string flat;
    for (const char c : s)
        flat += c == '\r' || c == '\n' ? ' ' : c;
    if (ascii(flat))
        return flat;
    // Unwrapped, because a CR LF from base64 would split the header.
    return "=?UTF-8?B?" + base64(flat, false) + "?=";
}

// Strips spaces and tabs only; a line break stays, so that recipients can refuse the address.
std::string trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// Yields the part's own headers, the blank line that ends them and the body; the closing CR LF
// lets a boundary line follow directly.
std::string bodyPart(std::string_view type, std::string_view body)
{
    return "Content-Type: " + std::string(type) + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(body, true) + "\r\n";
}

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A read position in a text it does not own; the text must outlive the transfer.
struct Upload {
    const std::string* data;
    std::size_t pos = 0;
};

// Called by libcurl until it returns 0, which marks the end. With a 65536-byte buffer, a text of
// 100000 bytes goes out as 65536, 34464 and then 0.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* u = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, u->data->size() - u->pos);
    std::memcpy(buffer, u->data->data() + u->pos, n);
    u->pos += n;
    return n;
}

// gmtime_r gives UTC, which the fixed +0000 in the format relies on.
std::string rfc5322Date()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// Three 32-bit numbers as 24 hex digits, zero-padded so that the length is constant.
std::string randomTag()
{
    std::random_device rd;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x%08x%08x", rd(), rd(), rd());
    return buf;
}

} // namespace

std::vector<std::string> recipients(std::string_view to)
{
    std::vector<std::string> list;
    std::size_t b = 0;
    // Runs one step past the end so that the last address is closed like the others. "a; ,b" gives
    // "a", a blank that is trimmed away and dropped, and "b".
    for (std::size_t i = 0; i <= to.size(); ++i) {
        if (i < to.size() && to[i] != ';' && to[i] != ',')
            continue;
        std::string a = trim(to.substr(b, i - b));
        b = i + 1;
        if (a.empty())
            continue;
        if (a.find_first_of("\r\n<>") != std::string::npos)
            throw MailError("Недопустим адрес на получател: " + headerText(a));
        list.push_back(std::move(a));
    }
    return list;
}

std::string urlFor(const SmtpSettings& smtp)
{
    return std::string(smtp.port == 465 ? "smtps://" : "smtp://") + smtp.server + ":" + std::to_string(smtp.port);
}

// Works from the inside out: `body` opens with its own Content-Type, so it can either continue the
// message headers directly or stand as the first part of a multipart/mixed. The bodies are base64,
// whose alphabet has no '-', so no line of them can pass for a boundary.
std::string compose(const Message& m, std::string_view boundary, std::string_view date, std::string_view messageId)
{
    const std::string b(boundary);
    std::string to;
    for (const std::string& a : recipients(m.to))
        to += (to.empty() ? "" : ", ") + a;
    // The sender goes into the header as it stands and into angle brackets in send, so these
    // characters would break either.
    if (m.from.find_first_of("\r\n<>") != std::string::npos)
        throw MailError("Недопустим адрес на подателя.");

    std::string s;
    s += "Date: " + std::string(date) + "\r\n";
    s += "From: " + m.from + "\r\n";
    s += "To: " + to + "\r\n";
    s += "Subject: " + headerText(m.subject) + "\r\n";
    s += "Message-ID: <" + std::string(messageId) + ">\r\n";
    s += "MIME-Version: 1.0\r\n";

    std::string body;
    if (m.html.empty()) {
        body = bodyPart("text/plain", m.text);
    } else {
        // The prefixes "alt-" and "mix-" keep the nested boundaries apart although both use one
        // tag. Plain text precedes HTML because mail programs prefer the last alternative they can
        // show.
        body = "Content-Type: multipart/alternative; boundary=\"alt-" + b + "\"\r\n\r\n";
        body += "--alt-" + b + "\r\n" + bodyPart("text/plain", m.text);
        body += "--alt-" + b + "\r\n" + bodyPart("text/html", m.html);
        body += "--alt-" + b + "--\r\n";
    }
    if (m.attachment.empty())
        return s + body;

    std::ifstream in(m.attachment, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that did not open leaves `in` failed. An empty file does not: only `bytes` takes the
    // fail state, and the attachment goes out empty.
    if (!in)
        throw MailError("Прикаченият файл " + m.attachment.string() + " не може да се прочете.");
    const std::string name = m.attachment.filename().string();
    s += "Content-Type: multipart/mixed; boundary=\"mix-" + b + "\"\r\n\r\n";
    s += "--mix-" + b + "\r\n" + body;
    s += "--mix-" + b + "\r\n";
    const std::string type = m.attachment.extension() == ".pdf" || m.attachment.extension() == ".PDF"
                                 ? "application/pdf"
                                 : "application/octet-stream";
    s += "Content-Type: " + type + "; name=\"" + headerText(name) + "\"\r\n";
    s += "Content-Transfer-Encoding: base64\r\n";
    s += "Content-Disposition: attachment; filename=\"" + headerText(name) + "\"\r\n\r\n";
    s += base64(bytes.str(), true) + "\r\n";
    s += "--mix-" + b + "--\r\n";
    return s;
}

void send(const SmtpSettings& smtp, const Message& message)
{
    initCurl();
    const std::vector<std::string> to = recipients(message.to);
    if (to.empty())
        throw MailError("Няма адрес на получател.");
    const std::string tag = randomTag();
    // The domain after '@' becomes the right side of the Message-ID; without '@' the whole sender
    // is taken, and an empty result falls back to "localhost".
    const std::string host = message.from.substr(message.from.find('@') == std::string::npos ? 0 : message.from.find('@') + 1);
    const std::string text = compose(message, tag, rfc5322Date(), tag + "@" + (host.empty() ? "localhost" : host));

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw MailError("Пощата не може да се подготви.");
    CURL* c = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* rcpt = nullptr;
    // recipients has refused addresses holding brackets, so the pair added here is the only one.
    // libcurl does not copy this list, hence the guard that frees it after the transfer.
    for (const std::string& a : to)
        rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcptGuard(rcpt, curl_slist_free_all);
    Upload upload{&text};
    const std::string url = urlFor(smtp);
    const std::string from = "<" + message.from + ">";

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, smtp.timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!smtp.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, smtp.caFile.c_str());
    if (smtp.ssl && smtp.port != 465)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!smtp.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, smtp.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, smtp.password.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    // libcurl may leave the error buffer empty, in which case the general text for the code is
    // used.
    if (rc != CURLE_OK)
        throw MailError("Пощата до " + message.to + " не е изпратена: " +
                        (error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))));
}

} // namespace kb::mail
