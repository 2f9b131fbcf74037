/*
 * Connects the archive and restore commands to the monthly operations. Each registered operation
 * builds a WindowHost for that one call and passes it to its command, which reaches the window's
 * callbacks, folder chooser and mailer through it. The command's result goes back unchanged.
 */
#include "monthcycle/ui/archive_ops.h"

#include "frame/ui/qt_folder_chooser.h"
#include "frame/zformc.h"
#include "monthcycle/archive_commands.h"
#include "monthcycle/month_ops.h"
#include "monthcycle/save_form.h"
#include "monthcycle/ui/my_save_form.h"

namespace kb::monthcycle::ui {

namespace {

// Callbacks the window left unset are skipped, so a partly filled ArchiveWindow works too.
class WindowHost final : public ArchiveHost {
public:
    WindowHost(const ArchiveWindow& w, frame::ZFormc& z) : m_w(w), m_z(z), m_chooser(w.parent) {}
    void setToolbar(bool on) override
    {
        if (m_w.setToolbar)
            m_w.setToolbar(on);
    }
    void prepareFirm() override
    {
        if (m_w.prepareFirm)
            m_w.prepareFirm();
    }
    void reopenFirm() override
    {
        if (m_w.reopenFirm)
            m_w.reopenFirm();
    }
    void enableMonthClosing() override
    {
        if (m_w.enableMonthClosing)
            m_w.enableMonthClosing();
    }
    SaveResult runSaveForm(const SaveJob& job, const ArchiveEnv& env) override
    {
        // The mail address is asked for at each run, not kept from registration; a missing mailer
        // is passed on as null.
        return Func_Saving(job, env,
                           {&m_z.prompter(), &m_chooser, m_w.mailer.get(),
                            m_w.archiveMailAddress ? m_w.archiveMailAddress() : std::string()},
                           m_w.parent);
    }

private:
    const ArchiveWindow& m_w;
    frame::ZFormc& m_z;
    frame::QtFolderChooser m_chooser;
};

} // namespace

void registerArchiveOps(ArchiveWindow window)
{
    // Captured by value: each operation keeps its own copy, and the host's reference to it is used
    // only during the call.
    registerMonthOp(MonthOp::Archive, [window](frame::ZFormc& z, std::string_view) {
        WindowHost host(window, z);
        return archiveCommand(z, host);
    });
    registerMonthOp(MonthOp::Restore, [window](frame::ZFormc& z, std::string_view) {
        WindowHost host(window, z);
        return restoreCommand(z, host);
    });
}

} // namespace kb::monthcycle::ui
