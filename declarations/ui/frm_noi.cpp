/*
 * Shows a transfer message and collects three texts naming the authorising and authorised persons,
 * plus two print choices. The constructor fills the inputs from PPIS07.MEM or from a blank form
 * text, finish() writes them back and accepts, and letterWanted() and d6Wanted() give the choices.
 * For years before 2007 the texts are hidden and the file is neither read nor written.
 */
#include "declarations/ui/frm_noi.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/settings_file.h"

namespace kb::declarations::ui {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

} // namespace

// The constructor derives the other two default texts by cutting characters off the front, so this
// one has to begin with "1.".
std::string FrmNoi::defaultU1()
{
    return "1. ........................................................, гражданин на ........................, с "
           "постоянен адрес: гр./с. .............................,"
           " ул./ж.к...................................№/бл., вх., ап......, община ...................., област "
           "....................., притежаващ ЛК №"
           " ..............., издадена на ............, от ........................., ЕГН ................";
}

FrmNoi::FrmNoi(const std::string& message, const std::filesystem::path& firmFolder, int year, QWidget* parent)
    : QDialog(parent), m_folder(firmFolder), m_year(year)
{
    setWindowTitle(q("Трансфер към програмата на НОИ"));
    setModal(true);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setPlainText(q(message));
    m_text->setMinimumSize(560, 300);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_text, 0, 0, 1, 2);
    auto* letterData = new QLabel(q("Данни за протокола:"), this);
    grid->addWidget(letterData, 1, 0, 1, 2);
    auto* authorising = new QLabel(q("Упълномощители:"), this);
    grid->addWidget(authorising, 2, 0, 1, 2);
    const char* labels[] = {"1.", "2.", "Упълномощен:"};
    // Kept so that the labels can be hidden together with their boxes for the years before 2007.
    QLabel* personLabels[3] = {};
    for (int i = 0; i < 3; ++i) {
        personLabels[i] = new QLabel(q(labels[i]), this);
        grid->addWidget(personLabels[i], 3 + i, 0);
        m_u[i] = new QLineEdit(this);
        grid->addWidget(m_u[i], 3 + i, 1);
    }
    m_letter = new QCheckBox(q("Разпечатка на придружително писмо"), this);
    m_d6 = new QCheckBox(q("Разпечатка и файл на декларация образец 6"), this);
    grid->addWidget(m_letter, 6, 0, 1, 2);
    grid->addWidget(m_d6, 7, 0, 1, 2);
    auto* ok = new QPushButton(q("Край"), this);
    grid->addWidget(ok, 8, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, [this] { finish(); });

    // Set before the early return below, so both choices start ticked for the older years too.
    m_letter->setChecked(true);
    m_d6->setChecked(true);
    if (year < 2007) {
        for (QWidget* w : std::initializer_list<QWidget*>{letterData, authorising, m_u[0], m_u[1], m_u[2],
                                                          personLabels[0], personLabels[1], personLabels[2]})
            w->hide();
        return;
    }
    SettingsFile mem;
    try {
        // When the read fails, mem stays empty and each value below takes its default.
        mem = SettingsFile::read(firmFolder / "PPIS07.MEM");
    } catch (const std::exception&) {
    }
    const QString u1 = q(defaultU1());
    m_u[0]->setText(q(mem.text("cPrPis_U1", u1.toStdString())));
    // mid(1) drops the "1" and keeps the dot, giving "2. ....". The third text drops "1." whole
    // and starts with "Име " instead.
    m_u[1]->setText(q(mem.text("cPrPis_U2", ("2" + u1.mid(1)).toStdString())));
    m_u[2]->setText(q(mem.text("cPrPis_U3", ("Име " + u1.mid(2)).toStdString())));
    // Ticks are stored as numbers: 0 is off, anything else is on, and a missing value counts as
    // on.
    m_letter->setChecked(mem.number("cPrPis_U_PPD1", 1) != 0);
    m_d6->setChecked(mem.number("cPrPis_U_PPD6", 1) != 0);
    // setText() leaves the cursor at the end, which would scroll these long texts; moving it back
    // shows their beginning.
    for (QLineEdit* e : m_u)
        e->setCursorPosition(0);
}

bool FrmNoi::letterWanted() const { return m_letter->isChecked(); }
// isHidden() tells whether the box itself was hidden, so the answer still holds once the dialog is
// closed, when isVisible() would be false.
bool FrmNoi::d6Wanted() const { return m_d6->isChecked() && !m_d6->isHidden(); }

void FrmNoi::finish()
{
    if (m_year >= 2007) {
        // A hidden Declaration 6 box is no choice of the user: it is unticked and nothing is
        // saved, which leaves the remembered values as they were.
        if (m_d6->isHidden()) {
            m_d6->setChecked(false);
        } else {
            SettingsFile mem;
            try {
                // Read first so that other values in the file survive the write; a failed read
                // starts a new set.
                mem = SettingsFile::read(m_folder / "PPIS07.MEM");
            } catch (const std::exception&) {
            }
            for (int i = 0; i < 3; ++i)
                mem.set("cPrPis_U" + std::to_string(i + 1), Scalar(m_u[i]->text().toStdString()));
            mem.set("cPrPis_U_PPD1", Scalar(m_letter->isChecked() ? 1.0 : 0.0));
            mem.set("cPrPis_U_PPD6", Scalar(m_d6->isChecked() ? 1.0 : 0.0));
            mem.write(m_folder / "PPIS07.MEM");
        }
    }
    accept();
}

} // namespace kb::declarations::ui
