/*
 * Answers questions from a queue and keeps a record of each box for the test to compare. Timed and
 * untimed questions take from the front of the same queue, so answers must be scripted in the
 * order in which the questions come. An empty entry stands for a timeout. Misuse is reported with
 * ADD_FAILURE, which does not stop the code under test.
 */
#include "tests/support/recording_prompter.h"

#include <gtest/gtest.h>

namespace kb::test {

namespace {

const char* iconName(frame::Icon icon)
{
    switch (icon) {
    case frame::Icon::None: return "none";
    case frame::Icon::Stop: return "stop";
    case frame::Icon::Exclamation: return "exclamation";
    case frame::Icon::Information: return "information";
    case frame::Icon::Question: return "question";
    }
    // Reached only with a value that matches no enumerator.
    return "?";
}

const char* answerName(frame::Answer a)
{
    return a == frame::Answer::Yes ? "Yes" : "No";
}

class RecordingProgress final : public frame::Progress {
public:
    explicit RecordingProgress(std::shared_ptr<ProgressLog> log)
        : m_log(std::move(log))
    {
    }
    // Destroying the handle is what marks the window closed.
    ~RecordingProgress() override { m_log->closed = true; }

protected:
    void showCaption(std::string_view text) override { m_log->captions.emplace_back(text); }
    void showValue(int percent) override { m_log->values.push_back(percent); }

private:
    // Shared with the recorder, so the log can be read after the window is gone, and an open
    // window can still write to it after clear().
    std::shared_ptr<ProgressLog> m_log;
};

} // namespace

// GoogleTest finds this by its name and argument type and uses it to describe a box when a
// comparison fails.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << (s.kind == Shown::Kind::Message ? "message" : "question") << " [" << s.title << "] \"" << s.text
        << "\" icon " << iconName(s.icon);
    if (s.defaultAnswer)
        *os << " default " << answerName(*s.defaultAnswer);
    if (s.answer)
        *os << " answered " << answerName(*s.answer);
}

RecordingPrompter::~RecordingPrompter()
{
    if (!m_answers.empty())
        ADD_FAILURE() << m_answers.size() << " scripted answer(s) never used: a question was not asked";
}

void RecordingPrompter::script(std::initializer_list<frame::Answer> answers)
{
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

void RecordingPrompter::scriptTimeout()
{
    m_answers.push_back(std::nullopt);
}

// An empty queue and a scripted timeout both give No with timedOut set, but only the empty queue
// fails the test. A scripted Yes gives Yes with timedOut false.
frame::Answer RecordingPrompter::askYesNoTimed(std::string_view text, std::string_view title, frame::Icon icon,
                                               int seconds)
{
    Shown s{Shown::Kind::Question, std::string(title), std::string(text), icon, frame::Answer::No, frame::Answer::No, {}, false};
    s.closesAfter = seconds;
    if (m_answers.empty()) {
        ADD_FAILURE() << "unscripted timed question [" << title << "] \"" << text << "\"; it times out";
        s.timedOut = true;
    } else {
        // Both reads of the front entry must come before pop_front(), which destroys it.
        s.timedOut = !m_answers.front();
        s.answer = m_answers.front().value_or(frame::Answer::No);
        m_answers.pop_front();
    }
    m_shown.push_back(s);
    return *s.answer;
}

void RecordingPrompter::showMessageTimed(std::string_view text, std::string_view title, frame::Icon icon, int seconds)
{
    Shown s{Shown::Kind::Message, std::string(title), std::string(text), icon, {}, {}, {}, false};
    s.closesAfter = seconds;
    m_shown.push_back(s);
}

// The reference points into m_shown, so the next box or clear() can invalidate it; copy the record
// to keep it longer.
const Shown& RecordingPrompter::last() const
{
    // Static, so the reference returned for an empty list outlives the call.
    static const Shown none;
    if (m_shown.empty()) {
        ADD_FAILURE() << "no message box was shown";
        return none;
    }
    return m_shown.back();
}

// Copies each log as it stands now; later changes in an open window do not reach the copy.
std::vector<ProgressLog> RecordingPrompter::progresses() const
{
    std::vector<ProgressLog> out;
    for (const auto& p : m_progresses)
        out.push_back(*p);
    return out;
}

// Leaves the scripted answers in place, so they must still be used up before the recorder is
// destroyed.
void RecordingPrompter::clear()
{
    m_shown.clear();
    m_progresses.clear();
}

void RecordingPrompter::showMessage(std::string_view text, std::string_view title, frame::Icon icon)
{
    m_shown.push_back(Shown{Shown::Kind::Message, std::string(title), std::string(text), icon, {}, {}, {}, false});
}

frame::Answer RecordingPrompter::askYesNo(std::string_view text, std::string_view title, frame::Icon icon,
                                          frame::Answer defaultAnswer)
{
    frame::Answer answer = defaultAnswer;
    if (m_answers.empty()) {
        ADD_FAILURE() << "unscripted question [" << title << "] \"" << text << "\"; answered with its default "
                      << answerName(defaultAnswer);
    } else {
        // A scripted timeout fails the test here, yet its entry is still consumed, so the answers
        // after it stay matched to their questions.
        if (!m_answers.front())
            ADD_FAILURE() << "question [" << title << "] \"" << text << "\" cannot time out";
        answer = m_answers.front().value_or(defaultAnswer);
        m_answers.pop_front();
    }
    m_shown.push_back(Shown{Shown::Kind::Question, std::string(title), std::string(text), icon, defaultAnswer, answer, {}, false});
    return answer;
}

std::unique_ptr<frame::Progress> RecordingPrompter::openProgress(std::string_view caption)
{
    auto log = std::make_shared<ProgressLog>();
    log->captions.emplace_back(caption);
    // Stored before the move below, which leaves the local pointer empty.
    m_progresses.push_back(log);
    return std::make_unique<RecordingProgress>(std::move(log));
}

} // namespace kb::test
