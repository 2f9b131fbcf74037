/*
 * Keeps one process-wide previewer in a function-local static that starts empty; installing
 * replaces it, and without one a list is reported as not shown.
 */
#include "report/list_preview.h"

namespace kb::report {

namespace {

ListPreviewer& installed()
{
    static ListPreviewer previewer;
    return previewer;
}

} // namespace

void setListPreviewer(ListPreviewer previewer)
{
    installed() = std::move(previewer);
}

bool previewList(frame::ZFormc& z, const ListReport& report, const RowSource& rows)
{
    const ListPreviewer& p = installed();
    return p ? p(z, report, rows) : false;
}

} // namespace kb::report
