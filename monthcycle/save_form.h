#pragma once

// The archive form My_SaveForm without its widgets: the job's settings, the
// folder box and its checks, the list of archives curListArx and its
// sorting, the action that runs the engine, and the mailing of an archive.
// The Qt form (monthcycle/ui/my_save_form.h) shows this state and calls it;
// tests drive it with the recording Prompter and folder chooser.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "monthcycle/archive_commands.h"
#include "platform/date.h"

namespace kb::frame {
class FolderChooser;
class Prompter;
} // namespace kb::frame

namespace kb::monthcycle {

inline constexpr std::string_view MsgGiveFolder = "Посочете пътя на архива";
inline constexpr std::string_view MsgGiveName = "Посочете името на архива";
inline constexpr std::string_view MsgNoArchiver = "Обработката е невъзможна, поради липса на архивираща програма";
inline constexpr std::string_view TitleFolderProblem = "Проблем с пътя на архива";
inline constexpr std::string_view FolderDialogText = "Път на архива";
inline constexpr std::string_view MsgMailNotSent = "e-Mail не е изпращан";
inline constexpr std::string_view TitleMail = "e-mail";
inline constexpr int MailQuestionSeconds = 10;

// Mails an archive to the maker's office (sendmail of the e-mail form,
// through the sender account). False when it was not sent.
class ArchiveMailer {
public:
    virtual ~ArchiveMailer() = default;
    virtual bool sendmail(const std::string& to, const std::string& subject, const std::string& body,
                          const std::filesystem::path& attachment) = 0;
};

// One row of curListArx.
struct ArxRow {
    std::string flname; // the file name in capitals
    std::uintmax_t flsize = 0;
    Date fldate;
};

class SaveForm {
public:
    struct Services {
        frame::Prompter* prompter = nullptr;       // required
        frame::FolderChooser* chooser = nullptr;   // none: the folder button does nothing
        ArchiveMailer* mailer = nullptr;           // none: a mail is never sent
        std::string archiveMailAddress;            // the maker's office (a setting)
    };

    // Opening: the three sub-folders, the settings, the name with the date,
    // the archiver, the list of the folder, ordered by name, the last row selected.
    SaveForm(const SaveJob& job, const ArchiveEnv& env, Services services);

    const SaveJob& job() const { return m_job; }
    bool restoreMode() const { return m_job.action; }
    std::string caption() const;
    std::string heading() const;
    std::string actionCaption() const;
    bool folderEditable() const { return m_job.usrchoice; }
    bool mailButtonShown() const { return m_job.email == 2; }

    // v_Dir and v_File.
    const std::string& folderText() const { return m_folder; }
    const std::string& nameText() const { return m_name; }
    void setNameText(std::string name); // archive mode; trimmed

    // The check of a typed folder on leaving the box: false keeps the focus there.
    bool checkFolder(const std::string& typed);
    // Leaving the box: a missing folder becomes ARXIVY\, the list is read again
    // when the folder changed.
    void leaveFolder();
    // The folder button or a double-click on the box.
    void chooseFolder();

    const std::vector<ArxRow>& rows() const { return m_rows; }
    std::optional<std::size_t> selected() const { return m_selected; }
    void select(std::size_t row);
    // ListOrder: 1 name, 2 size, 3 date, 0 again by the present column.
    void setListOrder(int order);
    int listOrder() const { return m_order; }
    bool descending() const { return m_descending; }

    // Act_Button: runs the job; `successful` afterwards. True when the form is to close.
    bool act();
    int successful() const { return m_successful; }
    // eMail_Button, or a double-click on a row when email is 1 or 2.
    void mailSelected();
    bool mailAllowed() const { return m_job.email != 0; }

    void setProgress(ArchiveProgress* progress) { m_env.progress = progress; }
    std::filesystem::path folderPath() const;

private:
    void fillList();
    bool folderExists(const std::string& text) const;

    SaveJob m_job;
    ArchiveEnv m_env;
    Services m_services;
    std::string m_folder;
    std::string m_name;
    std::filesystem::path m_listed;
    bool m_arj = false;
    std::vector<ArxRow> m_rows;
    std::optional<std::size_t> m_selected;
    int m_order = 1;
    bool m_descending = false;
    int m_successful = 0;
};

// Func_Saving with the form at hand: shows nothing when noshowform and runs
// the action at once. `show` runs the form modally and returns when it closes.
SaveResult runSaveJob(SaveForm& form, const std::function<void(SaveForm&)>& show);

} // namespace kb::monthcycle
