#pragma once

// A FolderChooser for tests: answers from a script (a folder, or nothing for
// Cancel) and keeps every call. An unscripted call cancels.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/folder_chooser.h"

namespace kb::test {

class RecordingFolderChooser final : public frame::FolderChooser {
public:
    struct Call {
        std::filesystem::path start;
        std::string text;
        std::string title;
        bool allowCreate = false;
    };

    void script(std::optional<std::filesystem::path> answer) { m_answers.push_back(std::move(answer)); }
    const std::vector<Call>& calls() const { return m_calls; }

    std::optional<std::filesystem::path> choose(const std::filesystem::path& start, std::string_view text,
                                                std::string_view title, bool allowCreate) override
    {
        m_calls.push_back({start, std::string(text), std::string(title), allowCreate});
        if (m_answers.empty())
            return std::nullopt;
        auto a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

private:
    std::deque<std::optional<std::filesystem::path>> m_answers;
    std::vector<Call> m_calls;
};

} // namespace kb::test
