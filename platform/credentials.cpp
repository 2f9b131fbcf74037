/*
 * Keeps named secrets in one encrypted file, with the random key in a second file beside it. Only
 * the folder path stays in memory: each lookup or change decrypts the whole data file into a map,
 * and a change encrypts the whole map again and replaces the file. The data file holds the magic
 * text, then the nonce, then the ciphertext with its authentication tag. The key is made the first
 * time it is needed, together with the folder. Failures to read, write or decrypt are thrown as
 * CredentialError.
 */
#include "platform/credentials.h"

#include <sodium.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kb::platform {

namespace {

constexpr const char* KeyFile = "credentials.key";
constexpr const char* DataFile = "credentials.dat";
constexpr std::string_view Magic = "KBCRED1\n";

void initSodium()
{
    // A second call returns 1, not an error, so several stores can be constructed in one process;
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw CredentialError("Не може да се инициализира криптографската библиотека.");
}

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        throw CredentialError("Не може да се прочете " + p.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Write with mode 0600 through a temporary file renamed over the target.
void writePrivate(const std::filesystem::path& p, std::string_view bytes)
{
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and replaces the old file in a single step.
    const std::filesystem::path tmp = p.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw CredentialError("Не може да се запише " + p.string());
    std::size_t done = 0;
    // write() may take fewer bytes than it was offered, so the loop goes on from the count already
    // written.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            throw CredentialError("Не може да се запише " + p.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // The bytes must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), p.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw CredentialError("Не може да се запише " + p.string());
    }
}

// Appends a four-byte length, lowest byte first, and then the bytes: "abc" becomes 03 00 00 00 61
// 62 63. No separator is needed, so a name or secret may contain any byte.
void putLen(std::string& out, std::string_view s)
{
    const auto n = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out.append(s);
}

// Reads one item written by putLen and moves `pos` past it. False means that the length or the
// bytes it announces run beyond the end of `in`.
bool getLen(std::string_view in, std::size_t& pos, std::string& out)
{
    if (pos + 4 > in.size())
        return false;
    std::uint32_t n = 0;
    // Without the cast to unsigned char, a byte above 0x7F could be sign-extended and set the
    // higher bits of the length.
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    if (pos + n > in.size())
        return false;
    out.assign(in.substr(pos, n));
    pos += n;
    return true;
}

} // namespace

EncryptedFileStore::EncryptedFileStore(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    initSodium();
}

std::filesystem::path EncryptedFileStore::defaultFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kbpayroll";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "kbpayroll";
}

std::string EncryptedFileStore::key()
{
    const auto path = m_folder / KeyFile;
    if (std::filesystem::exists(path)) {
        std::string k = readFile(path);
        // The cipher reads a fixed number of key bytes through a bare pointer, so a shorter key
        // would be read past its end.
        if (k.size() != crypto_secretbox_KEYBYTES)
            throw CredentialError("Повреден ключ на хранилището за пароли: " + path.string());
        return k;
    }
    std::filesystem::create_directories(m_folder);
    ::chmod(m_folder.c_str(), 0700);
    std::string k(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(k.data()));
    writePrivate(path, k);
    return k;
}

std::map<std::string, std::string, std::less<>> EncryptedFileStore::load()
{
    std::map<std::string, std::string, std::less<>> entries;
    const auto path = m_folder / DataFile;
    if (!std::filesystem::exists(path))
        return entries;
    const std::string blob = readFile(path);
    const std::size_t head = Magic.size() + crypto_secretbox_NONCEBYTES;
    // The size test also keeps the subtraction below from wrapping. The smallest valid file is 8 +
    // 24 + 16 = 48 bytes, which is what an empty map gives.
    if (blob.size() < head + crypto_secretbox_MACBYTES || blob.compare(0, Magic.size(), Magic) != 0)
        throw CredentialError("Повредено хранилище за пароли: " + path.string());
    const std::string k = key();
    std::string plain(blob.size() - head - crypto_secretbox_MACBYTES, '\0');
    // The tag is checked as part of decryption, so a changed byte or a different key ends here and
    // `plain` is not parsed.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   reinterpret_cast<const unsigned char*>(blob.data() + head),
                                   blob.size() - head,
                                   reinterpret_cast<const unsigned char*>(blob.data() + Magic.size()),
                                   reinterpret_cast<const unsigned char*>(k.data())) != 0)
        throw CredentialError("Хранилището за пароли не може да бъде разчетено: " + path.string());
    std::size_t pos = 0;
    while (pos < plain.size()) {
        std::string name, secret;
        if (!getLen(plain, pos, name) || !getLen(plain, pos, secret))
            throw CredentialError("Повредено хранилище за пароли: " + path.string());
        entries.emplace(std::move(name), std::move(secret));
    }
    sodium_memzero(plain.data(), plain.size());
    return entries;
}

void EncryptedFileStore::save(const std::map<std::string, std::string, std::less<>>& entries)
{
    std::string plain;
    for (const auto& [name, secret] : entries) {
        putLen(plain, name);
        putLen(plain, secret);
    }
    // Asking for the key also creates the folder on first use, so this must come before the data
    // file is written.
    const std::string k = key();
    std::string blob(Magic);
    std::string nonce(crypto_secretbox_NONCEBYTES, '\0');
    // The key is the same for every save, so each needs a fresh nonce: repeating one would expose
    // how two contents differ. It is stored in clear because decryption needs it.
    randombytes_buf(nonce.data(), nonce.size());
    blob += nonce;
    std::string cipher(plain.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(cipher.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          reinterpret_cast<const unsigned char*>(nonce.data()),
                          reinterpret_cast<const unsigned char*>(k.data()));
    sodium_memzero(plain.data(), plain.size());
    blob += cipher;
    writePrivate(m_folder / DataFile, blob);
}

std::optional<std::string> EncryptedFileStore::get(std::string_view name)
{
    auto entries = load();
    auto it = entries.find(name);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

void EncryptedFileStore::set(std::string_view name, std::string_view secret)
{
    auto entries = load();
    entries[std::string(name)] = std::string(secret);
    save(entries);
}

void EncryptedFileStore::remove(std::string_view name)
{
    auto entries = load();
    // An unknown name erases nothing, and the file is then left as it is.
    if (entries.erase(std::string(name)) > 0)
        save(entries);
}

} // namespace kb::platform
