// kb_mktemplate <source folder Empty/> <output folder>: builds the template
// firm and Empty\NewData\ from their CSV sources (template_build.h).

#include <cstdio>
#include <exception>
#include <filesystem>

#include "Empty/tool/template_build.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kb_mktemplate <source folder> <output folder>\n");
        return 2;
    }
    try {
        const auto summary = kb::tmpl::buildTemplate(argv[1], argv[2]);
        std::printf("kb_mktemplate: %d tables, %ld rows in %s\n", summary.tables, summary.rows, argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
