/*
 * Runs the modal dialog in which a declarant's children and the child relief declaration are
 * entered, looked up, stored and deleted through ChildRelief. Init resets the boxes, loads the
 * kind of declaration chosen by Check9 and shows the last child; editing then goes through
 * childChanged, which enables saveChild when kordete finds the child complete. That enabled button
 * also serves as the mark of unsaved changes, which navigation and saveDeclaration test before
 * going on. nPoz is the position shown and BrDeca the number of children, including one being
 * entered but not yet stored. Saving the declaration closes the dialog and then hands the data to
 * makeDocument if it is set.
 */
#include "annual/ui/frm_deca.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFocusEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/typed_fields.h"
#include "personnel/checks.h"
#include "platform/typed_input.h"

namespace kb::annual::ui {

namespace {

QString qs(std::string_view s)
{
    // The length is passed along, so the view need not end in a zero byte.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string str(const QLineEdit* e)
{
    // Trimming makes a box holding only blanks count as empty in the checks below.
    return e->text().trimmed().toStdString();
}

constexpr std::string_view Title = "ВНИМАНИЕ!";

// A look-up in the firm's tables; one that fails is said and finds nothing.
template <class F>
auto lookUp(frame::Prompter& prompter, F find) -> decltype(find())
{
    // The look-up must return an optional, since a failure leaves through the same return type as
    // nullopt. Callers therefore treat an error like a miss, after the user has seen its message.
    try {
        return find();
    } catch (const std::exception& e) {
        prompter.message(e.what(), frame::Icon::Stop, Title);
        return std::nullopt;
    }
}

// VidRoditel in code order.
std::vector<std::pair<std::string, std::string>> relationKinds(const std::filesystem::path& templates)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Without the table the three relation lists stay empty; cleardete and Init then select index
    // -1.
    if (!data::tableExists(templates, "VidRoditel"))
        return out;
    auto t = data::openTable(templates, "VidRoditel", frame::readOnlyOpen());
    for (const data::Row& r : data::readRows(t))
        out.emplace_back(frame::trimmedOf(r.record, "Kod"), frame::trimmedOf(r.record, "Ime"));
    // Pairs compare by their first member, so the code decides the order and the name matters only
    // between equal codes.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The order matters: createBoxes makes the fields that the parts lay out, the parts make the check
// boxes and buttons that the connect functions need, and Init touches nearly all of them, so it
// comes last. The core and the prompter are kept as pointers and must outlive the dialog.
FrmDeca::FrmDeca(ChildRelief& core, int taxYear, const std::filesystem::path& templates, frame::Prompter& prompter,
                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_core(&core),
      m_prompter(&prompter), m_year(taxYear)
{
    setWindowTitle(qs(Caption));
    setModal(true);
    createBoxes(templates);
    auto* v = new QVBoxLayout(this);
    v->addWidget(declarantPart());
    v->addWidget(childrenPart());
    v->addWidget(documentsPart());
    v->addWidget(otherParentPart());
    v->addLayout(buttonRow());
    connectChildBoxes();
    connectChildNavigation();
    connectChildButtons();
    connectDeclarationButtons();
    Init(true);
}

// The boxes, the lists and their entries; the parts place them.
void FrmDeca::createBoxes(const std::filesystem::path& templates)
{
    // Numbering starts at 1 so that an index matches the object name; Text[0] is not created here
    // and must not be used.
    for (int i = 1; i < 20; ++i) {
        Text[i] = new QLineEdit(this);
        Text[i]->setObjectName(QStringLiteral("Text%1").arg(i));
    }
    auto combo = [this] {
        auto* c = new QComboBox(this);
        return c;
    };
    Combo1 = combo();
    Combo2 = combo();
    Combo3 = combo();
    Combo4 = combo();
    Combo5 = combo();
    Combo6 = combo();
    // The stored kind of identifier is the list index plus 1, so the order of IdentifierKinds must
    // not change.
    for (QComboBox* c : {Combo2, Combo4, Combo5})
        for (const char* k : IdentifierKinds)
            c->addItem(qs(k));
    // One table feeds three lists, with codes compared as text. Code "01" enters all three, "04"
    // enters Combo1 and Combo3, and "75" enters Combo6 alone. The code travels as item data, so
    // later look-ups do not depend on positions.
    for (const auto& [kod, ime] : relationKinds(templates)) {
        if (kod < "10")
            Combo1->addItem(qs(ime), qs(kod));
        if (kod == "01" || kod == "02" || kod == "04")
            Combo3->addItem(qs(ime), qs(kod));
        if (kod == "01" || kod > "69")
            Combo6->addItem(qs(ime), qs(kod));
    }
    for (int i : {4, 13, 14})
        Text[i]->setMaxLength(10);
    // A masked box keeps its dots when blank, so its text is never empty; whether a date was
    // entered is found by parsing it.
    for (int i : {5, 9, 15})
        Text[i]->setInputMask(QStringLiteral("99.99.9999"));
    // Both dates of the declarations have the caption "Дата:".
    Text[9]->setProperty("caption", qs("Дата на декларацията"));
    Text[15]->setProperty("caption", qs("Дата на декларацията от другия родител"));
    for (int i : {5, 9, 15, 16, 17, 18, 19})
        frame::ui::keepShownText(*Text[i]);
}

QGroupBox* FrmDeca::declarantPart()
{
    auto* p1 = new QGroupBox(qs("Част І - Данни за декларатора"), this);
    auto* g1 = new QHBoxLayout(p1);
    Check1 = new QCheckBox(qs("Декларацията се представя на работодателя"), p1);
    Check2 = new QCheckBox(qs("Местно лице България"), p1);
    // Chooses between the two declarations: loading, deleting, the limit on children and the box
    // for Text[16] all follow it.
    Check9 = new QCheckBox(qs("чл. 22г от ЗДДФЛ"), p1);
    g1->addWidget(Check1);
    g1->addWidget(Check2);
    g1->addWidget(Check9);
    return p1;
}

// The child shown, its other parent and the moves between children.
QGroupBox* FrmDeca::childrenPart()
{
    auto* p2 = new QGroupBox(
        qs("Част II - Обстоятелства и условия за ползване на облекчението за деца по чл. 22в/г от ЗДДФЛ"), this);
    auto* g2 = new QGridLayout(p2);
    g2->addWidget(new QLabel(qs("Данни за децата"), p2), 0, 0, 1, 2);
    // The boxes were created under the dialog; adding them to this group's layout makes the group
    // their parent.
    g2->addWidget(Combo1, 0, 2, 1, 2);
    g2->addWidget(new QLabel(qs("Име:"), p2), 1, 0);
    g2->addWidget(Text[1], 1, 1);
    g2->addWidget(new QLabel(qs("Презиме:"), p2), 1, 2);
    g2->addWidget(Text[2], 1, 3);
    g2->addWidget(new QLabel(qs("Фамилия:"), p2), 2, 0);
    g2->addWidget(Text[3], 2, 1);
    g2->addWidget(Combo2, 2, 2);
    g2->addWidget(Text[4], 2, 3);
    g2->addWidget(new QLabel(qs("Дата раждане:"), p2), 3, 0);
    g2->addWidget(Text[5], 3, 1);
    Check3 = new QCheckBox(qs("Местно лице България"), p2);
    Check4 = new QCheckBox(qs("не e на държавна издръжка"), p2);
    Check5 = new QCheckBox(qs("дете с увреждане"), p2);
    auto* checks = new QHBoxLayout;
    checks->addWidget(Check3);
    checks->addWidget(Check4);
    checks->addWidget(Check5);
    g2->addLayout(checks, 4, 0, 1, 4);
    g2->addWidget(new QLabel(qs("Друг родител"), p2), 5, 0);
    g2->addWidget(Combo6, 5, 1, 1, 3);
    g2->addWidget(new QLabel(qs("Име:"), p2), 6, 0);
    g2->addWidget(Text[6], 6, 1);
    g2->addWidget(new QLabel(qs("Презиме:"), p2), 6, 2);
    g2->addWidget(Text[7], 6, 3);
    g2->addWidget(new QLabel(qs("Фамилия:"), p2), 7, 0);
    g2->addWidget(Text[8], 7, 1);
    g2->addWidget(Combo5, 7, 2);
    g2->addWidget(Text[14], 7, 3);
    // Command2 steps back and Command1 steps forward, the reverse of their numbers.
    Command2 = new QPushButton(qs("<<"), p2);
    Command1 = new QPushButton(qs(">>"), p2);
    Label19 = new QLabel(QStringLiteral("0/0"), p2);
    saveChild = new QPushButton(qs("Запис дете"), p2);
    deleteChild = new QPushButton(qs("Изтриване дете"), p2);
    auto* nav = new QHBoxLayout;
    nav->addWidget(Command2);
    nav->addWidget(Label19);
    nav->addWidget(Command1);
    nav->addStretch();
    nav->addWidget(saveChild);
    nav->addWidget(deleteChild);
    g2->addLayout(nav, 8, 0, 1, 4);
    return p2;
}

QGroupBox* FrmDeca::documentsPart()
{
    auto* p3 = new QGroupBox(qs("Част III - Документи, приложени към декларацията"), this);
    auto* g3 = new QGridLayout(p3);
    g3->addWidget(new QLabel(qs("Брой"), p3), 0, 1);
    // The first value is the index in Text, so the lines follow the order of the form and not of
    // the boxes. The last one is a date, not a count.
    const std::pair<int, const char*> docs[] = {
        {16, "Копие на валидно решение на ТЕЛК/НЕЛК"},
        {17, "Декларация от другия родител, че няма да ползва данъчното облекчение по чл. 22в от ЗДДФЛ"},
        {19, "Копия на официални документи, доказващи наличието на условията за ползване на данъчното облекчение"},
        {18, "Списък с допълнителни редове (попълва се, ако деклараторът има повече от две/три деца)"},
        {9, "Дата:"}};
    int row = 1;
    for (const auto& [box, caption] : docs) {
        auto* l = new QLabel(qs(caption), p3);
        l->setWordWrap(true);
        g3->addWidget(l, row, 0);
        g3->addWidget(Text[box], row++, 1);
        Text[box]->setMaximumWidth(100);
        if (box == 16) {
            // The label follows Check9 through this connection, while Init shows or hides the box
            // itself. Check9 must exist by now, which is why declarantPart is built before this
            // part.
            l->setVisible(false); // art. 22г only
            connect(Check9, &QCheckBox::toggled, l, &QLabel::setVisible);
        }
    }
    return p3;
}

// The declaration of the other parent (or whoever stands for one).
QGroupBox* FrmDeca::otherParentPart()
{
    auto* p4 = new QGroupBox(
        qs("ДЕКЛАРАЦИЯ от другия родител (приемен родител, член на семейство на роднини или близки)"), this);
    auto* g4 = new QGridLayout(p4);
    // These boxes are separate from the other parent kept with each child (Text 6 to 8 and 14).
    // Values are copied from there when this part has no number yet.
    g4->addWidget(Combo3, 0, 0, 1, 4);
    g4->addWidget(new QLabel(qs("Име:"), p4), 1, 0);
    g4->addWidget(Text[10], 1, 1);
    g4->addWidget(new QLabel(qs("Презиме:"), p4), 1, 2);
    g4->addWidget(Text[11], 1, 3);
    g4->addWidget(new QLabel(qs("Фамилия:"), p4), 2, 0);
    g4->addWidget(Text[12], 2, 1);
    g4->addWidget(Combo4, 2, 2);
    g4->addWidget(Text[13], 2, 3);
    g4->addWidget(new QLabel(qs("Дата:"), p4), 3, 0);
    g4->addWidget(Text[15], 3, 1);
    return p4;
}

QHBoxLayout* FrmDeca::buttonRow()
{
    btnSave = new QPushButton(qs("Запис"), this);
    btnDelete = new QPushButton(qs("Изтриване"), this);
    btnCancel = new QPushButton(qs("Отказ"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnCancel);
    return buttons;
}

// Typing into the child's boxes enables "Запис дете" once the child is complete.
void FrmDeca::connectChildBoxes()
{
    // textEdited comes from typing and not from setText, so filling the boxes in code does not
    // mark the child as changed. Boxes 4 and 14 have handlers of their own below.
    for (int i : {1, 2, 3, 5, 6, 7, 8})
        connect(Text[i], &QLineEdit::textEdited, this, [this] { childChanged(); });
    for (QComboBox* c : {Combo2, Combo5, Combo6})
        connect(c, &QComboBox::activated, this, [this] {
            otherParentBySituation();
            childChanged();
        });
    for (QCheckBox* c : {Check3, Check4})
        connect(c, &QCheckBox::clicked, this, [this] { childChanged(); });
    // Clearing the mark under Check9 brings only the reminder and leaves saveChild as it was;
    // storing a child in that mode sets the mark again.
    connect(Check5, &QCheckBox::clicked, this, [this](bool on) {
        if (!on && Check9->isChecked())
            m_prompter->message("Ако сте направили декларация по чл.22г не забравяйте да я изтриете!",
                                frame::Icon::None, Title);
        else
            childChanged();
    });
    connect(Text[4], &QLineEdit::textEdited, this, [this] { lookUpChild(); });
    connect(Text[4], &QLineEdit::editingFinished, this, [this] { childChanged(); });
    // The staff look-up runs first because it may fill in the names that childChanged then checks.
    connect(Text[14], &QLineEdit::textEdited, this, [this] {
        lookUpStaff();
        childChanged();
    });
    // Text[4] is left out, since its number is judged together with the kind in Combo2 by kordete.
    for (int i : {5, 13, 14})
        Text[i]->installEventFilter(this);
}

void FrmDeca::connectChildNavigation()
{
    connect(Command1, &QPushButton::clicked, this, [this] {
        // An enabled saveChild means there is a complete but unsaved change, which showing another
        // child would overwrite.
        if (saveChild->isEnabled()) {
            m_prompter->message("Не сте записали направенит промени!", frame::Icon::Stop, Title);
            return;
        }
        if (str(Text[4]).empty())
            return;
        // With 2 stored children, position 1 moves on to 2. At position 2 the user is asked about
        // a new child; Yes clears the boxes and makes the label 3/3 while the core still holds 2.
        if (nPoz < static_cast<int>(m_core->children().size())) {
            showChild(nPoz + 1);
        } else if (m_prompter->ask("Желаете ли да въведете дете?", frame::Answer::Yes, frame::Icon::Question, Title) ==
                   frame::Answer::Yes) {
            cleardete();
            // No moving or deleting while the new child is blank; childChanged enables saving once
            // it is complete, and a successful save goes through Init, which restores the others.
            for (QPushButton* b : {Command1, Command2, saveChild, deleteChild})
                b->setEnabled(false);
            ++BrDeca;
            ++nPoz;
        }
        updateLabel();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (saveChild->isEnabled()) {
            m_prompter->message("Не сте записали направенит промени!", frame::Icon::Stop, Title);
            return;
        }
        if (nPoz > 1)
            showChild(nPoz - 1);
        updateLabel();
    });
}

void FrmDeca::connectChildButtons()
{
    connect(saveChild, &QPushButton::clicked, this, [this] {
        // Checked again with the message allowed, since the quiet check behind the button says
        // nothing about a wrong number.
        if (!kordete(false))
            return;
        Child c = shownChild();
        // A child stored under Check9 must carry the disability mark, so it is set here in the
        // copy to be stored and the user is told.
        if (Check9->isChecked() && !c.telk) {
            c.telk = true;
            m_prompter->message("Правите декларация за обезщетение на дете с увреждане. Автоматично е маркирано "
                                "увреждане на детето.",
                                frame::Icon::Exclamation, Title);
        }
        // Without a number no other parent is passed on; situations 75 and 76 end up here because
        // their boxes have been cleared.
        std::optional<OtherParent> parent;
        if (!c.egn2.empty())
            parent = OtherParent{c.egn2, Combo5->currentIndex() + 1, str(Text[6]), str(Text[7]), str(Text[8])};
        // On failure the handler leaves before Init, so what the user typed stays in the boxes.
        try {
            m_core->saveChild(c, parent);
        } catch (const std::exception& e) {
            m_prompter->message(e.what(), frame::Icon::Stop, Title);
            return;
        }
        // This must precede Init, which shows the last child of the list and may put a different
        // parent in these boxes. A number already entered in the declaration part is kept.
        if (parent && str(Text[13]).empty()) {
            Combo4->setCurrentIndex(Combo5->currentIndex());
            Text[13]->setText(Text[14]->text());
            Text[10]->setText(Text[6]->text());
            Text[11]->setText(Text[7]->text());
            Text[12]->setText(Text[8]->text());
        }
        Init(false);
    });
    connect(deleteChild, &QPushButton::clicked, this, [this] {
        if (m_prompter->ask("Сигурни ли сте, че желаете изтриване на детето?", frame::Answer::No,
                            frame::Icon::Question, Title) != frame::Answer::Yes)
            return;
        m_core->deleteChild(str(Text[4]));
        Init(false);
    });
    connect(Check9, &QCheckBox::clicked, this, [this](bool on) {
        // Init comes first because it may replace Text[16] with a stored count. Only a zero or
        // unreadable count then becomes 1.
        Init(false);
        if (on && typed::parseAmount(Text[16]->text().toStdString(), 0).value_or(0) == 0)
            Text[16]->setText(QStringLiteral("1"));
    });
}

void FrmDeca::connectDeclarationButtons()
{
    connect(btnSave, &QPushButton::clicked, this, [this] { saveDeclaration(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        if (m_prompter->ask("Сигурни ли сте, че желаете изтриване на декларацията?", frame::Answer::No,
                            frame::Icon::Question, Title) != frame::Answer::Yes)
            return;
        m_core->deleteDeclaration(Check9->isChecked());
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (m_prompter->ask("Наистина ли се отказвате от въвеждането?", frame::Answer::No, frame::Icon::Question,
                            Title) == frame::Answer::Yes)
            QDialog::reject();
    });
}


// Resets the child's boxes but neither nPoz nor BrDeca; the callers set those. Index -1 selects
// nothing when the relation list is empty, and the disability mark starts out equal to Check9.
void FrmDeca::cleardete()
{
    Combo1->setCurrentIndex(Combo1->count() ? 0 : -1);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 14})
        Text[i]->clear();
    Check3->setChecked(true);
    Check4->setChecked(true);
    Check5->setChecked(Check9->isChecked());
}

// Also serves as the reload after each stored or deleted child and after a change of Check9.
// Defaults are set before loading, so whatever the stored declaration does not supply keeps a
// starting value; Text[9], for one, gets today's date each time.
void FrmDeca::Init(bool opening)
{
    cleardete();
    const QString today = qs(Date::today().toText());
    Text[9]->setText(today);
    Check1->setChecked(true);
    Check2->setChecked(true);
    Combo3->setCurrentIndex(Combo3->count() ? 0 : -1);
    Combo6->setCurrentIndex(Combo6->count() ? 0 : -1);
    otherParentBySituation();
    Text[15]->setText(today);
    Text[17]->setText(QStringLiteral("1"));
    Text[16]->setVisible(Check9->isChecked());
    for (QPushButton* b : {Command1, Command2, btnDelete, saveChild, deleteChild})
        b->setEnabled(false);
    // The counters restart at zero and rise again only if the core holds children. A load error is
    // shown and the function goes on with the list the core then has.
    BrDeca = nPoz = 0;
    try {
        m_core->load(Check9->isChecked(), opening);
    } catch (const std::exception& e) {
        m_prompter->message(e.what(), frame::Icon::Stop, Title);
    }
    btnDelete->setEnabled(m_core->declared());
    const int n = static_cast<int>(m_core->children().size());
    if (n > 0) {
        // The newest position is opened: with 3 children the label reads 3/3.
        showChild(n);
        if (const auto& d = m_core->declaration()) {
            Check1->setChecked(d->zaRab);
            Check2->setChecked(d->mlr);
            Text[16]->setText(QString::number(d->brTelk));
            Text[17]->setText(QString::number(d->brDekDR));
            Text[19]->setText(QString::number(d->brOfDc));
            const int limit = Check9->isChecked() ? Cl22gChildren : Cl22vChildren;
            // Extra rows are needed only above the limit of the chosen declaration. A count equal
            // to the limit shows 0; one more shows the whole count, not the excess.
            Text[18]->setText(QString::number(d->deca4R > limit ? d->deca4R : 0));
            Text[13]->setText(qs(d->egnDR));
            Text[15]->setText(qs(d->dkDt.toText()));
            // findData gives -1 for a code not in the list, which max turns into the first entry.
            Combo3->setCurrentIndex(std::max(0, Combo3->findData(qs(d->vidDR))));
            if (const auto p = m_core->findParent(d->egnDR)) {
                Text[10]->setText(qs(p->ime));
                Text[11]->setText(qs(p->prez));
                Text[12]->setText(qs(p->fam));
                Combo4->setCurrentIndex(p->kind - 1);
            }
        } else if (!str(Text[14]).empty() && str(Text[13]).empty()) {
            // With no stored declaration, the other parent of the child shown is proposed for the
            // declaration, provided that its number is still blank.
            Combo4->setCurrentIndex(Combo5->currentIndex());
            Text[13]->setText(Text[14]->text());
            Text[10]->setText(Text[6]->text());
            Text[11]->setText(Text[7]->text());
            Text[12]->setText(Text[8]->text());
        }
        BrDeca = n;
    }
    updateLabel();
}

// Positions count from 1 and the list from 0, so the argument must lie between 1 and the number of
// children; it is not checked here. Saving is switched off after filling, as the boxes now match
// the stored child.
void FrmDeca::showChild(int position)
{
    const ListedChild& l = m_core->children()[position - 1];
    showChildData(l.child, l.parent);
    nPoz = position;
    saveChild->setEnabled(false);
    deleteChild->setEnabled(true);
    Command1->setEnabled(true);
    Command2->setEnabled(nPoz > 1);
}

// Only fills boxes and leaves nPoz alone, so lookUpChild can use it for a child that is not in the
// list.
void FrmDeca::showChildData(const Child& c, const std::optional<OtherParent>& parent)
{
    Text[1]->setText(qs(c.imeD));
    Text[2]->setText(qs(c.prezD));
    Text[3]->setText(qs(c.famD));
    Text[4]->setText(qs(c.egnD));
    Text[5]->setText(qs(c.rd.toText()));
    // Kinds run from 1 to 4 and the list from 0. A stored 0 is raised to 1 and gives index 0, and
    // a 7 is lowered to 4 and gives index 3.
    Combo2->setCurrentIndex(std::clamp(c.egnTypD, 1, 4) - 1);
    Check3->setChecked(c.mld);
    Check4->setChecked(c.priRod);
    Check5->setChecked(c.telk);
    Text[14]->setText(qs(c.egn2));
    Combo1->setCurrentIndex(std::max(0, Combo1->findData(qs(c.typR))));
    Combo6->setCurrentIndex(std::max(0, Combo6->findData(qs(c.drVid))));
    Combo5->setCurrentIndex(parent ? std::clamp(parent->kind, 1, 4) - 1 : 0);
    Text[6]->setText(parent ? qs(parent->ime) : QString());
    Text[7]->setText(parent ? qs(parent->prez) : QString());
    Text[8]->setText(parent ? qs(parent->fam) : QString());
    // Runs last because it reads the situation set above and, for 75 or 76, clears and locks the
    // parent's boxes.
    otherParentBySituation();
}

Child FrmDeca::shownChild() const
{
    Child c;
    c.egnD = str(Text[4]);
    c.egnTypD = Combo2->currentIndex() + 1;
    c.imeD = str(Text[1]);
    c.prezD = str(Text[2]);
    c.famD = str(Text[3]);
    // An unreadable or blank date becomes an empty Date, which kordete then rejects.
    c.rd = typed::parseDate(Text[5]->text().toStdString()).value_or(Date());
    c.mld = Check3->isChecked();
    c.priRod = Check4->isChecked();
    c.egn2 = str(Text[14]);
    c.typR = Combo1->currentData().toString().toStdString();
    c.drVid = Combo6->currentData().toString().toStdString();
    c.telk = Check5->isChecked();
    return c;
}

// Decides whether the child shown can be stored. The quiet form is for calls during typing, where
// a message at each key would get in the way.
bool FrmDeca::kordete(bool quiet) const
{
    const Child c = shownChild();
    if (c.egnD.empty() || c.imeD.empty() || c.famD.empty() || c.rd.isEmpty())
        return false;
    // Only the first kind of identifier is held to the ЕГН check; the other kinds need just some
    // text.
    if (c.egnTypD == 1 && !personnel::ValEgn(c.egnD)) {
        if (!quiet)
            m_prompter->message("Грешно въведено ЕГН! Отстранете проблема!", frame::Icon::Stop, Title);
        return false;
    }
    // Situations 75 and 76 have no other parent to check, so the child's own data is enough.
    if (c.drVid == "75" || c.drVid == "76")
        return true;
    return !str(Text[6]).empty() && !str(Text[7]).empty() && str(Text[14]).size() == 10 &&
           personnel::ValEgn(str(Text[14]));
}

void FrmDeca::otherParentBySituation()
{
    const QString code = Combo6->currentData().toString();
    const bool none = code == "75" || code == "76";
    if (none) {
        // The boxes are emptied as well as disabled, so shownChild reads no leftover number and no
        // parent is stored.
        Combo5->setCurrentIndex(0);
        for (int i : {6, 7, 8, 14})
            Text[i]->clear();
    }
    Combo5->setEnabled(!none);
    for (int i : {6, 7, 8, 14})
        Text[i]->setEnabled(!none);
}

void FrmDeca::childChanged()
{
    // The button goes off again when an edit makes the child incomplete, so a disabled button
    // alone does not prove that nothing is pending.
    saveChild->setEnabled(kordete(true));
}

void FrmDeca::updateLabel()
{
    Label19->setText(QStringLiteral("%1/%2").arg(nPoz).arg(BrDeca));
}

void FrmDeca::saveDeclaration()
{
    // Three signs of an unsaved child: a complete change waiting, a shown child that is
    // incomplete, and a child begun but not stored. The last catches blank boxes after "new
    // child", such as BrDeca 3 against 2 stored.
    if (saveChild->isEnabled() || (!str(Text[4]).empty() && !kordete(true)) ||
        BrDeca > static_cast<int>(m_core->children().size())) {
        m_prompter->message("Има незаписани данни за дете. Запишете данните и опитайте пак.", frame::Icon::None,
                            Title);
        return;
    }
    // The faults are gathered so that one message names them together.
    std::string errors;
    if (BrDeca < 1)
        errors += "- нява въведени деца\n";
    if (str(Text[13]).empty() || !personnel::ValEgn(str(Text[13])) || str(Text[12]).empty() ||
        str(Text[10]).empty())
        errors += "- некоректно попълнени данни за другия работодател\n";
    if (!errors.empty()) {
        m_prompter->message("Открити са следните грешки:\n" + errors + "Отстранете проблемите и опитайте пак!",
                            frame::Icon::Stop, Title);
        if (m_prompter->ask("Желаете ли да прекратите въвеждането?", frame::Answer::No,
                            frame::Icon::Exclamation, Title) == frame::Answer::Yes)
            accept();
        return;
    }
    // The counts and dates are read before anything is stored.
    const auto count = [this](int box) { return frame::ui::readAmount(*Text[box], 0, *m_prompter); };
    std::optional<double> telk, otherDeclarations, officialCopies, extraRows;
    std::optional<Date> otherParentDate, declarationDate;
    // The chain stops at the first box that cannot be read, so the user deals with one box at a
    // time and nothing has been stored yet.
    if (!(telk = count(16)) || !(otherDeclarations = count(17)) || !(officialCopies = count(19)) ||
        !(extraRows = count(18)) || !(otherParentDate = frame::ui::readDate(*Text[15], *m_prompter)) ||
        !(declarationDate = frame::ui::readDate(*Text[9], *m_prompter)))
        return;
    if (m_prompter->ask("Желаете ли запис на декларацията и разпечатване?", frame::Answer::Yes,
                        frame::Icon::Question, Title) != frame::Answer::Yes)
        return;
    Declaration d;
    d.cl22g = Check9->isChecked();
    d.zaRab = Check1->isChecked();
    d.mlr = Check2->isChecked();
    d.egnDR = str(Text[13]);
    d.vidDR = Combo3->currentData().toString().toStdString();
    d.brTelk = static_cast<int>(*telk);
    d.brDekDR = static_cast<int>(*otherDeclarations);
    d.brOfDc = static_cast<int>(*officialCopies);
    // Text[15] is the date stored with the declaration; the date in Text[9] and the extra rows go
    // only into the form below.
    d.dkDt = *otherParentDate;
    try {
        m_core->saveDeclaration(
            d, {d.egnDR, Combo4->currentIndex() + 1, str(Text[10]), str(Text[11]), str(Text[12])});
    } catch (const std::exception& e) {
        m_prompter->message(e.what(), frame::Icon::Stop, Title);
        return;
    }
    // Closing hides the dialog but does not destroy its boxes, so they can still be read for the
    // form.
    accept();
    if (!makeDocument)
        return;
    try {
        // The list is read again after saving so that the form is built from stored data. If this
        // fails, the declaration stays saved and no document is made.
        m_core->load(d.cl22g, false);
    } catch (const std::exception& e) {
        m_prompter->message(e.what(), frame::Icon::Stop, Title);
        return;
    }
    DeclarationForm form;
    form.year = m_year;
    form.declaration = d;
    // The form takes its number of children from the reloaded list, as d was filled without one.
    form.declaration.deca4R = static_cast<int>(m_core->children().size());
    form.extraRows = static_cast<int>(*extraRows);
    // A blank date is accepted when read and stands for today.
    form.date = declarationDate->isEmpty() ? Date::today() : *declarationDate;
    form.declaring = {d.egnDR, Combo4->currentIndex() + 1, str(Text[10]), str(Text[11]), str(Text[12])};
    // The role is the position in Combo3, not the code: with 01, 02 and 04 all listed, 04 gives
    // role 3.
    form.declaringRole = Combo3->currentIndex() + 1;
    makeDocument(form, m_core->children());
}

void FrmDeca::placeOn(const QWidget* mainWindow, int toolbarHeight)
{
    if (mainWindow)
        frame::ui::placeDialog(*this, *mainWindow, toolbarHeight);
}

void FrmDeca::lookUpChild()
{
    const std::string egn = str(Text[4]);
    // This runs at each key, so an unfinished or wrong number is passed over silently.
    if (egn.size() != 10 || !personnel::ValEgn(egn))
        return;
    const std::optional<Child> found = lookUp(*m_prompter, [&] { return m_core->findChild(egn); });
    if (found) { // whoever declared it: saving it moves it to this declarant
        std::optional<OtherParent> parent;
        if (!found->egn2.empty())
            parent = m_core->findParent(found->egn2);
        showChildData(*found, parent);
        if (ofAge(found->rd, m_year))
            m_prompter->message("Лицето е пълнолетно! Отстранете проблема!", frame::Icon::Exclamation, Title);
        deleteChild->setEnabled(true);
        Command1->setEnabled(true);
        return;
    }
    // The birth date is derived only for the first kind of identifier and only into a blank box,
    // so a date already entered is not overwritten. A failed look-up also gets this far.
    if (Combo2->currentIndex() != 0 || !typed::parseDate(Text[5]->text().toStdString()).value_or(Date()).isEmpty())
        return;
    const Date born = childBirthDate(egn);
    if (born.isEmpty()) {
        m_prompter->message("Грешно ЕГН! Отстранете проблема!", frame::Icon::Exclamation, Title);
        return;
    }
    Text[5]->setText(qs(born.toText()));
    if (ofAge(born, m_year))
        m_prompter->message("Лицето което въвеждате е пълнолетно! Отстранете проблема!", frame::Icon::Exclamation,
                            Title);
}

void FrmDeca::lookUpStaff()
{
    const std::string egn = str(Text[14]);
    // Only the length is tested before the search, and a miss leaves the typed names as they are.
    if (egn.size() != 10)
        return;
    const std::optional<StaffMember> p = lookUp(*m_prompter, [&] { return m_core->findStaff(egn); });
    if (!p)
        return;
    Text[6]->setText(qs(p->ime));
    Text[7]->setText(qs(p->prez));
    Text[8]->setText(qs(p->fam));
    // Index 2 is the third kind of identifier, used for foreigners; other staff get the first.
    Combo5->setCurrentIndex(p->foreigner ? 2 : 0);
}

bool FrmDeca::identifierLeft(QLineEdit* box)
{
    const std::string egn = str(box);
    // A blank box may be left, since the number may be filled in later; kordete and
    // saveDeclaration check again before storing.
    if (egn.empty() || personnel::ValEgn(egn))
        return true;
    // The message takes the focus and may cause another FocusOut; the flag keeps eventFilter from
    // checking again while it is open.
    m_refusing = true;
    m_prompter->message("Грешно въведено ЕГН! Отстранете проблема!", frame::Icon::Stop, Title);
    m_refusing = false;
    // The focus goes back only after the current focus change has finished, otherwise that change
    // would take it away again. With the box as context, the call lapses if the box is destroyed.
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
    return false;
}

// The birth date is read on leaving, as it decides whether the child can be
// stored.
bool FrmDeca::birthDateLeft()
{
    m_refusing = true;
    const bool read = frame::ui::readDate(*Text[5], *m_prompter).has_value();
    m_refusing = false;
    // After a refused date the save button is set again from what the box now holds.
    if (!read)
        childChanged();
    return read;
}

bool FrmDeca::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut && !m_refusing &&
        (watched == Text[5] || watched == Text[13] || watched == Text[14])) {
        // Switching windows or opening a menu does not leave the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == Text[5])
                birthDateLeft();
            else
                identifierLeft(static_cast<QLineEdit*>(watched));
        }
    }
    // The event is passed on even after a refusal, so the box still does its own work on losing
    // the focus.
    return QDialog::eventFilter(watched, e);
}

} // namespace kb::annual::ui
