/*
 * Shows a modal dialog in which the user moves one unit's month to another unit or starts the
 * chain anew. The constructor reads the units, lets transferOpening decide what each list offers,
 * and connects the signals last. Both actions go through finish, which runs the payroll step and
 * closes the dialog with NewIzch set when the step reports success. A refusal or an error leaves
 * the dialog open and NewIzch false.
 */
#include "payroll/ui/trn_doo_dod.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "frame/prompter.h"
#include "frame/zformc.h"
#include "payroll/unit_transfer.h"

namespace kb::payroll::ui {

namespace {

QString u(std::string_view s)
{
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void fill(QComboBox* box, const std::vector<TransferUnit>& units)
{
    for (const TransferUnit& unit : units)
        box->addItem(u(unit.name), u(unit.key));
    // Qt selects the first entry when items enter an empty box; clearing that forces a deliberate
    // choice of unit.
    box->setCurrentIndex(-1);
}

QPushButton* button(const char* caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(u(caption), parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so without this Enter could start a transfer or
    // a reset.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TrnDooDod::TrnDooDod(frame::ZFormc& zformc, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_z(&zformc)
{
    setObjectName("trn_doo_dod");
    setWindowTitle(u(Caption));
    setModal(true);

    const TransferOpening o = transferOpening(transferUnits(zformc));
    CboOt = new QComboBox(this);
    CboOt->setObjectName("CboOt");
    CboKam = new QComboBox(this);
    CboKam->setObjectName("CboKam");
    for (QComboBox* c : {CboOt, CboKam})
        c->setMinimumWidth(260);
    fill(CboOt, o.sources);
    fill(CboKam, o.targets);
    // The fixed source is the first entry of o.sources, hence index 0. The signals are not
    // connected yet, so CmdTrn stays disabled until a target is picked.
    if (o.sourceFixed) {
        CboOt->setCurrentIndex(0);
        CboOt->setEnabled(false);
    }
    CmdTrn = button("Трансфер", "CmdTrn", this);
    CmdNul = button("Нулиране", "CmdNul", this);
    CmdCancel = button("Отказ", "CmdCancel", this);
    CmdTrn->setEnabled(false);
    CmdNul->setEnabled(o.resetOn);

    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(u("от звено:"), this), 0, 0, Qt::AlignRight);
    g->addWidget(CboOt, 0, 1, 1, 3);
    g->addWidget(new QLabel(u("към звено:"), this), 1, 0, Qt::AlignRight);
    g->addWidget(CboKam, 1, 1, 1, 3);
    g->addWidget(CmdTrn, 2, 1);
    g->addWidget(CmdNul, 2, 2);
    g->addWidget(CmdCancel, 2, 3);
    g->setSizeConstraint(QLayout::SetFixedSize);

    connect(CboOt, &QComboBox::currentIndexChanged, this, &TrnDooDod::selectionChanged);
    connect(CboKam, &QComboBox::currentIndexChanged, this, &TrnDooDod::selectionChanged);
    connect(CmdTrn, &QPushButton::clicked, this, &TrnDooDod::transfer);
    connect(CmdNul, &QPushButton::clicked, this, &TrnDooDod::reset);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TrnDooDod::selectionChanged()
{
    const QString from = CboOt->currentData().toString(), to = CboKam->currentData().toString();
    // Index -1 means no choice. Equal keys are refused because a unit would otherwise receive its
    // own month as another employer's data.
    CmdTrn->setEnabled(CboOt->currentIndex() >= 0 && CboKam->currentIndex() >= 0 && from != to);
}

void TrnDooDod::transfer()
{
    finish([this] {
        return transferUnit(*m_z, CboOt->currentData().toString().toStdString(),
                            CboKam->currentData().toString().toStdString());
    });
}

void TrnDooDod::reset()
{
    finish([this] { return resetTransfers(*m_z); });
}

void TrnDooDod::finish(const std::function<bool()>& step)
{
    try {
        // False means the step was declined or stopped and the months are unchanged, so the user
        // can choose again.
        if (!step())
            return;
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
        return;
    }
    NewIzch = true;
    accept();
}

} // namespace kb::payroll::ui
