/*
 * Shows a modal list of years, with a box that can be ticked only for the years the caller's
 * predicate accepts. Each change of row asks the predicate again, so the box follows the
 * selection. The outcome is read from lRet, year() and dosError().
 */
#include "declarations/ui/frm_noi_god.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kb::declarations::ui {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
} // namespace

FrmNoiGod::FrmNoiGod(const std::vector<std::string>& years, std::function<bool(const std::string&)> dosErrorOffered,
                     QWidget* parent)
    : QDialog(parent), m_offered(std::move(dosErrorOffered))
{
    setWindowTitle(q("Избор на година"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_years = new QListWidget(this);
    for (const std::string& y : years)
        m_years->addItem(q(y));
    m_dos = new QCheckBox(q("Грешка в ДОС"), this);
    m_dos->setEnabled(false);
    auto* ok = new QPushButton(q("Край"), this);
    auto* cancel = new QPushButton(q("Отказ"), this);
    layout->addWidget(m_years);
    layout->addWidget(m_dos);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    connect(m_years, &QListWidget::currentRowChanged, this, [this] { selected(); });
    connect(ok, &QPushButton::clicked, this, [this] { finish(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        lRet = false;
        reject();
    });
    // The signal is already connected, so choosing the first row runs selected() and sets the box
    // for that year; an empty list leaves it disabled.
    if (m_years->count() > 0)
        m_years->setCurrentRow(0);
    resize(200, 220);
}

std::string FrmNoiGod::year() const
{
    const QListWidgetItem* item = m_years->currentItem();
    // Without a current item the year is an empty string, which selected() treats as not offered.
    return item ? item->text().toStdString() : std::string();
}

bool FrmNoiGod::dosError() const { return m_dos->isEnabled() && m_dos->isChecked(); }

void FrmNoiGod::selected()
{
    const bool offered = m_offered && !year().empty() && m_offered(year());
    m_dos->setEnabled(offered);
    // Unticking here stops a tick from returning after a detour through a year that does not offer
    // it.
    if (!offered)
        m_dos->setChecked(false);
}

void FrmNoiGod::finish()
{
    lRet = true;
    accept();
}

} // namespace kb::declarations::ui
