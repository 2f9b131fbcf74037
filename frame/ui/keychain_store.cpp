/*
 * Turns QtKeychain's asynchronous jobs into blocking calls of the credential store interface. Each
 * method builds a job on the stack, gives it the key, passes it to run() and then judges the job's
 * error code. A missing entry is an ordinary answer for get and remove; other errors are thrown
 * through fail(). makeCredentialStore probes the desktop's store once and settles on the encrypted
 * file when it does not answer.
 */
#include "frame/ui/keychain_store.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace kb::frame::ui {

namespace {

// The key under which available() looks; never written.
const QString ProbeKey = QStringLiteral("kbpayroll-probe");

QString qKey(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

void run(QKeychain::Job& job)
{
    // The job belongs to the caller's stack frame, so QtKeychain must not delete it when it
    // finishes, as it would by default; the caller also still reads its error and data. While the
    // local loop waits, other events of the program are handled too.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

[[noreturn]] void fail(const QKeychain::Job& job)
{
    throw platform::CredentialError("Хранилището на паролите не отговаря: " + job.errorString().toStdString());
}

} // namespace

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

std::optional<std::string> KeychainStore::get(std::string_view key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(qKey(key));
    run(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job);
    // The length comes from the data, not from a terminator, so a secret with zero bytes comes
    // back whole and an empty one is an empty string, not nothing.
    const QByteArray data = job.binaryData();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void KeychainStore::set(std::string_view key, std::string_view secret)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(qKey(key));
    job.setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
    run(job);
    if (job.error() != QKeychain::NoError)
        fail(job);
}

void KeychainStore::remove(std::string_view key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(qKey(key));
    run(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}

bool KeychainStore::available()
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(ProbeKey);
    run(job);
    // A missing probe entry is the expected answer: it proves that the store was reached.
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

std::unique_ptr<platform::CredentialStore> makeCredentialStore(const std::filesystem::path& fallbackFolder)
{
    auto desktop = std::make_unique<KeychainStore>();
    if (desktop->available())
        return desktop;
    return std::make_unique<platform::EncryptedFileStore>(fallbackFolder);
}

} // namespace kb::frame::ui
