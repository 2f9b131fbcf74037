#pragma once

// The system's folder dialog (QFileDialog) behind the core's FolderChooser.

#include <QPointer>
#include <QWidget>

#include "frame/folder_chooser.h"

namespace kb::frame {

class QtFolderChooser final : public FolderChooser {
public:
    explicit QtFolderChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    std::optional<std::filesystem::path> choose(const std::filesystem::path& start, std::string_view text,
                                                std::string_view title, bool allowCreate) override;

private:
    QPointer<QWidget> m_parent; // not owned
};

} // namespace kb::frame
