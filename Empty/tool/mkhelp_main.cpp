// kb_mkhelp <source CSV> <output DBF>: builds the help link table
// Hlp\<program file>_HTML.DBF from its CSV source (the rules of the
// template's sources, template_build.h), a row per help number.

#include <cstdio>
#include <exception>
#include <filesystem>

#include "Empty/tool/csv_reader.h"
#include "Empty/tool/template_build.h"
#include "monthcycle/help.h"
#include "platform/dbf/table.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kb_mkhelp <source CSV> <output DBF>\n");
        return 2;
    }
    try {
        const std::filesystem::path source = argv[1], out = argv[2];
        kb::data::TableDef def;
        def.name = out.stem().string();
        def.fileName = out.filename().string();
        def.fields = kb::monthcycle::helpTableFields();
        const auto csv = kb::tmpl::readCsv(source, source.filename().string());
        const auto rows = kb::tmpl::rowsFor(csv, def, kb::tmpl::encodingFor(def));
        std::filesystem::create_directories(out.parent_path());
        kb::dbf::CreateOptions options;
        options.overwrite = true;
        kb::dbf::Table table = kb::dbf::Table::create(out, def.fields, options);
        table.appendMany(rows);
        table.close();
        std::printf("kb_mkhelp: %zu rows in %s\n", rows.size(), argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
