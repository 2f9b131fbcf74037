/*
 * Holds one set of services for the whole process, empty until registered; callers get a reference
 * to that shared object.
 */
#include "report/pension_certificate.h"

namespace kb::report {

namespace {

PensionCertificate& handler()
{
    static PensionCertificate h;
    return h;
}

} // namespace

void registerPensionCertificate(PensionCertificate services)
{
    handler() = std::move(services);
}

const PensionCertificate& pensionCertificate()
{
    return handler();
}

} // namespace kb::report
