/*
 * Keeps one pair of dialog functions for the whole program; registering replaces both, and until
 * then both are empty.
 */
#include "report/certificate_dialogs.h"

namespace kb::report {

namespace {

CertificateDialogs& dialogs()
{
    static CertificateDialogs d;
    return d;
}

} // namespace

void registerCertificateDialogs(CertificateKindDialog kind, CertificateInputsDialog inputs)
{
    dialogs() = {std::move(kind), std::move(inputs)};
}

const CertificateDialogs& certificateDialogs()
{
    return dialogs();
}

} // namespace kb::report
