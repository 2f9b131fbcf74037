/*
 * Asks the user for one existing folder in a modal QFileDialog and returns its path, or nullopt
 * when the dialog is dismissed or leaves nothing selected.
 */
#include "frame/ui/qt_folder_chooser.h"

#include <QFileDialog>

namespace kb::frame {

std::optional<std::filesystem::path> QtFolderChooser::choose(const std::filesystem::path& start,
                                                             std::string_view text, std::string_view title,
                                                             bool allowCreate)
{
    QFileDialog dialog(m_parent.data(), QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                       QString::fromStdString(start.string()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // ReadOnly is what takes creating and renaming folders out of the dialog, so it is the inverse
    // of allowCreate.
    dialog.setOption(QFileDialog::ReadOnly, !allowCreate);
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

} // namespace kb::frame
