/*
 * Holds the state behind the form that archives a firm or restores it, with m_job.action choosing
 * restore. The constructor settles folders and names and fills the list through leaveFolder; later
 * folder changes go through leaveFolder too, which ends in setListOrder and select, so rows, order
 * and selection move together. act() hands folder and name to Make_Arxiv or Make_Restore and keeps
 * the outcome in m_successful, which runSaveJob reads after the form was shown or act() was called
 * directly.
 */
#include "monthcycle/save_form.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include "frame/folder_chooser.h"
#include "frame/prompter.h"
#include "monthcycle/restore.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

std::string two(int n)
{
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

// The local calendar day of the last change, or an empty Date when the file cannot be read. tm
// counts years from 1900 and months from 0, so tm_year 115 and tm_mon 3 give April 2015.
Date dayOf(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return {};
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    return Date::fromYmd(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday))
        .value_or(Date{});
}

} // namespace

SaveForm::SaveForm(const SaveJob& job, const ArchiveEnv& env, Services services)
    : m_job(job), m_env(env), m_services(services)
{
    // Made before the folderExists tests below, which may fall back to these folders. One that
    // cannot be made does not stop the form from being built.
    for (std::string_view sub : {ArchiveFolder, BackupFolder, SecondCopyFolder}) {
        try {
            paths::makeFolders(m_env.firm, sub);
        } catch (const paths::PathError&) {
        }
    }
    m_job.path_arx = folderExists(m_job.path_arx) ? detail::ensureBackslash(m_job.path_arx) : std::string(ArchiveFolder);
    m_job.path_backup =
        folderExists(m_job.path_backup) ? detail::ensureBackslash(m_job.path_backup) : std::string(BackupFolder);
    if (m_job.email < 0 || m_job.email > 2)
        m_job.email = 1;
    // Taken before the stamp is appended, so a default label carries the plain name.
    if (m_job.cdlabel.empty())
        m_job.cdlabel = m_job.name_arx;
    // On 7 April 2015 at 9:05:33 an archive name gains "_07_04_15"; for a restore, where name_arx
    // names the backup, "_09_05_33" follows.
    if (!m_job.noimegen) {
        const LocalTime t = m_env.clock();
        m_job.name_arx += "_" + two(t.day) + "_" + two(t.month) + "_" + two(t.year % 100);
        if (m_job.action)
            m_job.name_arx += "_" + two(t.hour) + "_" + two(t.minute) + "_" + two(t.second);
    }
    // Must be known before leaveFolder, which lists ARJ files only when this is set.
    m_arj = archiverFound(m_env);
    m_folder = m_job.path_arx;
    // For a restore the name is left to select(), which takes it from the list.
    if (!m_job.action)
        m_name = m_job.name_arx;
    leaveFolder();
}

std::string SaveForm::caption() const
{
    return m_job.action ? "Възстановяване" : "Архивиране";
}

std::string SaveForm::heading() const
{
    return m_job.action ? "ще възстановява от" : "ще архивирам в";
}

std::string SaveForm::actionCaption() const
{
    return m_job.action ? "Възстанови" : "Архивирай";
}

// Ignored for a restore, whose name can come only from a listed row.
void SaveForm::setNameText(std::string name)
{
    if (!m_job.action)
        m_name = std::string(text::trimRight(text::trimLeft(name)));
}

bool SaveForm::folderExists(const std::string& text) const
{
    if (text.empty())
        return false;
    // An unresolvable text gives an empty path and counts as missing, as does a folder the system
    // cannot query.
    const fs::path p = detail::resolveFolder(m_env.firm, text);
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

fs::path SaveForm::folderPath() const
{
    return detail::resolveFolder(m_env.firm, m_folder);
}

// Accepts a typed folder, offering to create a missing one only when archiving. On false m_folder
// keeps the missing folder, while the rows still belong to the one listed before.
bool SaveForm::checkFolder(const std::string& typed)
{
    std::string folder = typed.empty() ? m_job.path_arx : detail::ensureBackslash(typed);
    if (!folderExists(folder)) {
        const std::string missing = "Папка " + folder + " не съществува!";
        if (!m_job.action) {
            if (m_services.prompter->ask(missing + "\nДа създам ли папката?", frame::Answer::No, frame::Icon::Information,
                                         TitleFolderProblem) == frame::Answer::Yes) {
                try {
                    paths::makeFolders(m_env.firm, folder);
                } catch (const paths::PathError& e) {
                    m_services.prompter->message(e.what(), frame::Icon::Stop, TitleFolderProblem);
                }
            } else {
                folder = m_job.path_arx;
            }
        } else {
            m_services.prompter->message(missing, frame::Icon::Information, TitleFolderProblem);
        }
    }
    m_folder = folder;
    if (!folderExists(m_folder))
        return false;
    leaveFolder();
    return true;
}

void SaveForm::leaveFolder()
{
    if (!folderExists(m_folder))
        m_folder = std::string(ArchiveFolder);
    m_folder = detail::ensureBackslash(m_folder);
    const fs::path full = folderPath();
    // An unchanged folder keeps its rows and selection and is not read again, so act() has to
    // update the row of a new archive itself.
    if (full == m_listed)
        return;
    m_rows.clear();
    auto add = [&](std::string_view mask) {
        for (const fs::path& p : paths::glob(full, mask)) {
            std::error_code ec;
            if (!fs::is_regular_file(p, ec))
                continue;
            m_rows.push_back({text::toUpper(p.filename().string()), fs::file_size(p, ec), dayOf(p)});
        }
    };
    add("*.ZIP");
    if (m_arj)
        add("*.ARJ");
    m_listed = full;
    setListOrder(0);
}

void SaveForm::chooseFolder()
{
    if (!m_job.usrchoice || !m_services.chooser)
        return;
    const auto picked =
        m_services.chooser->choose(folderPath(), FolderDialogText, caption(), !m_job.action);
    // Cancelling goes back to the job's folder, not to the one shown before the dialog.
    if (!picked) {
        m_folder = m_job.path_arx;
    } else {
        std::string text = picked->string();
        m_folder = detail::ensureBackslash(text);
    }
    leaveFolder();
}

void SaveForm::select(std::size_t row)
{
    if (row >= m_rows.size())
        return;
    m_selected = row;
    if (m_job.action)
        m_name = m_rows[row].flname;
}

// Order 1 to 3 picks a column, and picking the current one again flips the direction; 0 sorts
// again as before. From column 1, order 3 gives dates ascending, a second 3 descending, and a
// following 0 keeps them descending. With fewer than two rows the choice is not stored.
void SaveForm::setListOrder(int order)
{
    if (order < 0 || order > 3)
        return;
    if (m_rows.size() > 1) {
        const int column = order == 0 ? m_order : order;
        if (order != 0)
            m_descending = column == m_order ? !m_descending : false;
        auto key = [column](const ArxRow& a, const ArxRow& b) {
            switch (column) {
            case 2: return a.flsize < b.flsize;
            case 3: return a.fldate < b.fldate;
            default: return a.flname < b.flname;
            }
        };
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const ArxRow& a, const ArxRow& b) {
            // Descending swaps the arguments instead of negating the result: negation would call
            // equal rows "less" both ways, which a sort comparison must not do.
            return m_descending ? key(b, a) : key(a, b);
        });
        m_order = column;
    }
    // Row indexes are stale after sorting, so the last row is selected anew; by ascending date
    // that is the newest archive.
    m_selected.reset();
    if (!m_rows.empty())
        select(m_rows.size() - 1);
    else if (m_job.action)
        m_name.clear();
}

// Sets m_successful to 0 when folder or name is missing, 1 on success and 2 on failure or when an
// ARJ archive has no archiver. The returned value is not the outcome: past the checks it depends
// on noclosefrm alone, so a failed run can return true.
bool SaveForm::act()
{
    m_successful = 0;
    frame::Prompter& p = *m_services.prompter;
    if (m_folder.empty()) {
        p.message(MsgGiveFolder, frame::Icon::Stop, caption());
        return false;
    }
    if (m_name.empty()) {
        p.message(MsgGiveName, frame::Icon::Stop, caption());
        return false;
    }
    const bool arjArchive = m_job.action && text::toUpper(fs::path(m_name).extension().string()) == ".ARJ";
    if (arjArchive && !m_arj) {
        p.message(MsgNoArchiver, frame::Icon::Stop, caption());
        m_successful = 2;
        return false;
    }
    bool ok = false;
    if (!m_job.action)
        ok = Make_Arxiv(m_env, m_folder, m_job.who_arx, m_name, m_job.noarxivy, m_job.cdlabel, m_job.nopath);
    else
        ok = Make_Restore(m_env, m_folder, m_name, m_job.path_backup, m_job.who_arx, m_job.name_arx, m_job.nopath);
    m_successful = ok ? 1 : 2;
    if (ok && !m_job.action) {
        // Rows hold upper-case names, so the new name is raised too; otherwise overwriting an
        // archive would add a second row instead of replacing the first.
        const std::string name = text::toUpper(withZipExtension(m_name));
        const std::vector<fs::path> found = paths::glob(folderPath(), name);
        if (found.size() == 1) {
            std::error_code ec;
            ArxRow row{name, fs::file_size(found.front(), ec), dayOf(found.front())};
            auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const ArxRow& r) { return r.flname == name; });
            if (it != m_rows.end())
                *it = row;
            else
                m_rows.push_back(row);
            setListOrder(0);
            // Sorting has selected the last row, which need not be the new archive, so it is found
            // again by name.
            for (std::size_t i = 0; i < m_rows.size(); ++i)
                if (m_rows[i].flname == name)
                    select(i);
        }
    }
    return !m_job.noclosefrm;
}

void SaveForm::mailSelected()
{
    if (!mailAllowed() || !m_selected)
        return;
    const fs::path file = folderPath() / m_rows[*m_selected].flname;
    // The listed name is upper-case, so the real path is looked up; a file gone since the listing
    // ends the call silently.
    const auto existing = paths::findFile(folderPath(), m_rows[*m_selected].flname);
    if (!existing)
        return;
    frame::Prompter& p = *m_services.prompter;
    const std::string question =
        "Изпрати " + existing->string() + " на " + m_services.archiveMailAddress;
    if (p.askTimed(question, MailQuestionSeconds, frame::Icon::Question, TitleMail) != frame::Answer::Yes)
        return;
    // Without a mailer nothing is sent, and the user gets the same message as for a failed
    // sending.
    const bool sent =
        m_services.mailer && m_services.mailer->sendmail(m_services.archiveMailAddress, "Arxiv", "Архив", *existing);
    if (!sent)
        p.messageTimed(MsgMailNotSent, MailQuestionSeconds, frame::Icon::Information, caption());
}

SaveResult runSaveJob(SaveForm& form, const std::function<void(SaveForm&)>& show)
{
    // With no form shown, what act() returns has no use here; the outcome is read from the form in
    // both cases.
    if (form.job().noshowform)
        form.act();
    else
        show(form);
    return {form.successful(), form.folderText()};
}

} // namespace kb::monthcycle
