// kb_mkdemo <template folder> <demo sources> <program folder>
//     makes the demo installation in a new (or empty) program folder from the
//     built template firm and the demo's sources (demo_build.h);
// kb_mkdemo --password <program folder>
//     gives the demo user of an existing demo installation a new password.
// The password is KB_DEMO_PASSWORD when that is set, otherwise a fresh one;
// either way it is printed once here and stored only as its hash.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "Empty/tool/demo_build.h"

namespace {

void printUser(const kb::tmpl::DemoUser& user, const std::string& password)
{
    std::printf("Потребител: %s %s\nПарола: %s\n", user.number.c_str(), user.name.c_str(), password.c_str());
}

int usage()
{
    std::fprintf(stderr,
                 "usage: kb_mkdemo <template folder> <demo sources> <program folder>\n"
                 "       kb_mkdemo --password <program folder>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string password =
            kb::tmpl::demoPassword(std::getenv(std::string(kb::tmpl::DemoPasswordVariable).c_str()));
        if (argc == 3 && std::string_view(argv[1]) == "--password") {
            const auto user = kb::tmpl::setDemoPassword(argv[2], password);
            std::printf("kb_mkdemo: нова парола в %s\n", argv[2]);
            printUser(user, password);
            return 0;
        }
        if (argc != 4)
            return usage();
        const auto summary = kb::tmpl::buildDemo(argv[1], argv[2], argv[3], password);
        std::printf("kb_mkdemo: демо инсталация в %s: фирма %s, %d назначения, %d пера\n",
                    summary.programFolder.string().c_str(), summary.firmName.c_str(), summary.employments,
                    summary.items);
        printUser(summary.user, password);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kb_mkdemo: %s\n", e.what());
        return 1;
    }
}
