/*
 * Keeps one user name and password per protection space in the system keychain. Reading, writing
 * and deleting build the same key text with keyFor and hand a job to runJob, which blocks in a
 * local event loop until the job ends. A secret that cannot be read or split comes back as no
 * credential.
 */
#include "support/webrequests/WRKeychainCredentialStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace webrequests {
namespace {

const QString kService = QStringLiteral("quorvane-http");

// Runs a keychain job to its end on the calling thread.
bool runJob(QKeychain::Job& job) {
    // The secret service answers through the event loop, which needs an application.
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    // The callers keep their jobs on the stack, so a job must not delete itself when done.
    job.setAutoDelete(false);
    QEventLoop loop;
    // Connected before the start, so that the job's end cannot be missed and leave the loop
    // running.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

} // namespace

std::string WRKeychainCredentialStore::keyFor(const WRProtectionSpace& space) {
    return std::string(space.proxy ? "proxy " : "server ") + space.protocol + "://" + space.host +
           ":" + std::to_string(space.port) + " " + space.realm;
}

std::optional<WRStoredCredential>
WRKeychainCredentialStore::defaultCredential(const WRProtectionSpace& space) {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(QString::fromStdString(keyFor(space)));
    if (!runJob(job)) {
        return std::nullopt;
    }
    // The secret holds the user name, a zero byte and the password.
    const QByteArray secret = job.binaryData();
    const qsizetype split = secret.indexOf('\0');
    if (split < 0) {
        return std::nullopt;
    }
    // For ab, a zero byte and cd, split is 2, so left(2) gives ab and mid(3) gives cd. A password
    // may hold further zero bytes.
    return WRStoredCredential{secret.left(split).toStdString(),
                              secret.mid(split + 1).toStdString()};
}

void WRKeychainCredentialStore::setDefaultCredential(const WRStoredCredential& credential,
                                                     const WRProtectionSpace& space) {
    QKeychain::WritePasswordJob job(kService);
    job.setKey(QString::fromStdString(keyFor(space)));
    QByteArray secret = QByteArray::fromStdString(credential.user);
    secret.append('\0');
    secret.append(QByteArray::fromStdString(credential.password));
    job.setBinaryData(secret);
    (void)runJob(job);
}

void WRKeychainCredentialStore::removeDefaultCredential(const WRProtectionSpace& space) {
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(QString::fromStdString(keyFor(space)));
    (void)runJob(job);
}

} // namespace webrequests
