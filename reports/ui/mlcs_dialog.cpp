/*
 * Shows a mail form and hands the completed mail to one of two delivery routes. `sendmail` settles
 * the text and the route first, builds the dialog from them, lets `show` run it, and then reads
 * the answers straight from the widgets, so the dialog must outlive that reading. The dialog
 * delivers nothing itself: its `Send` flag only tells a confirmed mail from a cancelled one. The
 * feedback contacts come from the firm's folder and are written back there before delivery.
 */
#include "reports/ui/mlcs_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "frame/prompter.h"
#include "report/ui/qt_text.h"
#include "platform/text.h"

namespace kb::reports::ui {

using report::qs;

namespace {

// The result is copied into a string of its own while the temporary UTF-8 text is still alive, so
// callers hold nothing that depends on the widget.
std::string trimmed(const QString& s)
{
    return std::string(text::trim(s.toStdString()));
}

} // namespace

MlcsDialog::MlcsDialog(const SendmailArgs& args, const std::string& sender,
                       const std::vector<std::string>& officeAddresses, const FeedbackInfo& feedback,
                       frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter)
{
    setWindowTitle(qs("Изпращане на електронна поща"));
    setModal(true);
    // Qt honours the removal of the close button only together with `CustomizeWindowHint`. Escape
    // still rejects the dialog, which leaves `Send` false and so counts as a cancel.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    To = new QLineEdit(this);
    To->setReadOnly(true);
    btnClear = new QToolButton(this);
    btnClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(To, 1);
    toRow->addWidget(btnClear);
    form->addRow(qs("До:"), toRow);
    Addresses = new QListWidget(this);
    for (const std::string& a : officeAddresses)
        Addresses->addItem(qs(a));
    Addresses->setMaximumHeight(70);
    form->addRow(QString(), Addresses);
    From = new QLineEdit(qs(sender), this);
    From->setReadOnly(true);
    form->addRow(qs("От:"), From);
    Subject = new QLineEdit(qs(args.cSubj), this);
    form->addRow(qs("Тема:"), Subject);
    Text = new QPlainTextEdit(qs(args.cText), this);
    form->addRow(qs("Текст:"), Text);
    Attachment = new QLineEdit(args.cAtach ? qs(args.cAtach->string()) : QString(), this);
    Attachment->setReadOnly(true);
    form->addRow(qs("Прикачен файл:"), Attachment);
    FeedbackMail = new QLineEdit(qs(feedback.mail), this);
    form->addRow(qs("E-mail адрес за обратна връзка:"), FeedbackMail);
    FeedbackPhone = new QLineEdit(qs(feedback.phone), this);
    form->addRow(qs("Телефон за обратна връзка:"), FeedbackPhone);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSend = new QPushButton(qs("Изпрати"), this);
    btnCancel = new QPushButton(qs("Отказ"), this);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    // Each recipient in `To` ends with a semicolon, the last one too; `addAddress` relies on this
    // when it appends. A preset recipient A is therefore held as "A;".
    To->setText(args.cAdrTo.empty() ? QString() : qs(args.cAdrTo) + ";");
    btnSend->setEnabled(!args.cAdrTo.empty());
    connect(Addresses, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { addAddress(i->text()); });
    connect(btnClear, &QToolButton::clicked, this, [this] {
        To->clear();
        btnSend->setEnabled(false);
    });
    // The trimmed contacts are put back into their fields before the check, so the user sees the
    // values that are judged. A refusal leaves the form open with `Send` still false.
    connect(btnSend, &QPushButton::clicked, this, [this] {
        FeedbackMail->setText(qs(trimmed(FeedbackMail->text())));
        FeedbackPhone->setText(qs(trimmed(FeedbackPhone->text())));
        if (!feedbackAccepted(FeedbackMail->text().toStdString(), FeedbackPhone->text().toStdString(), m_prompter))
            return;
        Send = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Appends an address unless the list already holds the same text: "A;" and B give "A;B;", while A
// again changes nothing. The field is read-only to the user, so the Send button needs updating
// only here and where the list is cleared.
void MlcsDialog::addAddress(const QString& address)
{
    const QStringList held = To->text().split(';', Qt::SkipEmptyParts);
    if (!held.contains(address))
        To->setText(To->text() + address + ";");
    btnSend->setEnabled(!To->text().isEmpty());
}

bool sendmail(const SendmailArgs& args, const std::filesystem::path& firmFolder, const std::string& firmName,
              const SenderAccount& account, const std::vector<std::string>& officeAddresses, Mlcs& mlcs,
              frame::Prompter& prompter, const std::function<void(MlcsDialog&)>& show, QWidget* parent)
{
    bool lRet = true;
    SendmailArgs a = args;
    // The firm line is added when the text is empty or doesn't mention the firm, compared without
    // regard to case. An empty firm name is found in any non-empty text, which then stays as it
    // is.
    if (!(!a.cText.empty() && text::toUpper(a.cText).find(text::toUpper(firmName)) != std::string::npos))
        a.cText = withFirmLine(a.cText, firmName);
    // Only the presence of the flag picks the route: a flag holding false still means the
    // composer, and its value is just passed on. The sender field stays blank on that route, as
    // the account is not used.
    const bool systemMail = a.lShow.has_value();
    MlcsDialog dialog(a, systemMail ? std::string() : account.address, officeAddresses, readMailInfo(firmFolder),
                      prompter, parent);
    show(dialog);
    // A cancel returns true, so callers can't tell it from a successful send; nothing is stored in
    // this case.
    if (!dialog.Send)
        return lRet;
    const FeedbackInfo feedback{trimmed(dialog.FeedbackMail->text()), trimmed(dialog.FeedbackPhone->text())};
    // Failing to store the contacts is reported but doesn't stop the mail, which uses the values
    // read from the dialog.
    try {
        writeMailInfo(firmFolder, feedback);
    } catch (const std::exception& e) {
        prompter.message(e.what(), frame::Icon::Exclamation);
    }
    const std::string to = trimmed(dialog.To->text());
    const std::string subject = trimmed(dialog.Subject->text());
    // The editor's plain text separates lines with a bare "\n"; the mail bodies are built from
    // text with "\r\n".
    const std::string text = dialog.Text->toPlainText().replace('\n', QStringLiteral("\r\n")).toStdString();
    const std::filesystem::path attach = a.cAtach.value_or(std::filesystem::path());
    if (systemMail)
        return mlcs.sendmapi(*a.lShow, to, subject, plainBody(text, feedback.mail, feedback.phone), attach);
    // SMTP delivery gets the same text and contacts twice, as a plain and as an HTML body, whereas
    // the composer above gets the plain one only. An empty path stands for no attachment on both
    // routes.
    lRet = mlcs.sendcdo(to, subject, plainBody(text, feedback.mail, feedback.phone),
                        htmlBody(text, feedback.mail, feedback.phone), attach, account.address, account.password,
                        account.server, account.port, account.ssl);
    return lRet;
}

} // namespace kb::reports::ui
