// frmSchadensNr: claim-number dialog.
#include "print/frmSchadensNr.h"

#include "toolkit/SettingsStore.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <limits>

frmSchadensNr::frmSchadensNr(ClaimNumberSettings& claim, SettingsStore& store, const QString& appTitle,
                             TodayFunction today, QWidget* parent)
    : QDialog(parent), m_claim(claim), m_before(claim), m_store(store), m_appTitle(appTitle),
      m_today(std::move(today))
{
    setObjectName("frmSchadensNr");
    // A fixed tool window: close button only, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(twips::toPxX(4665), twips::toPxY(2895));
    // The controls are sized for a small 8-point dialog face.
    QFont face("Arial");
    face.setStyleHint(QFont::SansSerif);
    face.setPointSize(8);
    setFont(face);
    createControls();

    // Centred on the screen.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    connect(txtSchadensNr, &QLineEdit::textChanged, this, &frmSchadensNr::txtSchadensNrChange);
    connect(txtTrennzeichen, &QLineEdit::textChanged, this, &frmSchadensNr::txtTrennzeichenChange);
    // toggled fires for the user's click and for a value set from code alike.
    connect(ChkDatum, &QCheckBox::toggled, this, &frmSchadensNr::ChkDatumClick);
    connect(chkSNRdrucken, &QCheckBox::toggled, this, &frmSchadensNr::chkSNRdruckenClick);
    connect(cmdOK, &QPushButton::clicked, this, &frmSchadensNr::cmdOKClick);
    connect(cmdSave, &QPushButton::clicked, this, &frmSchadensNr::cmdSaveClick);

    loadHandler();
    // Typing goes straight into the number; Enter is OK.
    txtSchadensNr->setFocus(Qt::OtherFocusReason);
}

void frmSchadensNr::reject()
{
    // Esc and the close box cancel: the settings are as they were before the
    // dialog opened (or when they were last stored from it).
    m_claim = m_before;
    QDialog::reject();
}

void frmSchadensNr::createControls()
{
    using twips::toPx;
    // The frame sits 75 twips above the client area, so its top line is hidden.
    FrameSNR = new QGroupBox(this);
    FrameSNR->setObjectName("FrameSNR");
    FrameSNR->setGeometry(toPx(0, -75, 4650, 2970));

    chkSNRdrucken = new QCheckBox("Schadensnummer. drucken", FrameSNR);
    chkSNRdrucken->setObjectName("chkSNRdrucken");
    chkSNRdrucken->setAccessibleDescription("Die Schadensnummer oben auf die Seite drucken");
    chkSNRdrucken->setGeometry(toPx(240, 300, 2715, 285));

    ChkDatum = new QCheckBox("Datum in Schadensnummer", FrameSNR);
    ChkDatum->setObjectName("ChkDatum");
    ChkDatum->setAccessibleDescription(
        QString::fromUtf8("Das heutige Datum hinter die Schadensnummer setzen"));
    ChkDatum->setGeometry(toPx(240, 675, 2295, 285));
    // Where the desktop writes light on dark (high contrast) the style draws the
    // boxes dark on dark: an outline in the text colour, filled when ticked.
    if (palette().color(QPalette::Window).lightness() < 128)
        for (QCheckBox* box : {chkSNRdrucken, ChkDatum})
            box->setStyleSheet(
                QStringLiteral("QCheckBox::indicator { width: 10px; height: 10px; "
                               "border: 2px solid palette(window-text); }"
                               "QCheckBox::indicator:checked { background: palette(highlight); }"));

    // This system's face may run a little wider than the designed box: let the
    // date box take what it needs up to the separator's label.
    if (ChkDatum->sizeHint().width() > ChkDatum->width())
        ChkDatum->resize(qMin(ChkDatum->sizeHint().width(), twips::toPxX(3015 - 240)), ChkDatum->height());

    Label1 = new QLabel("Trennzeichen:", FrameSNR);
    Label1->setObjectName("Label1");
    Label1->setGeometry(toPx(3015, 720, 1065, 255));

    txtTrennzeichen = new QLineEdit(".", FrameSNR);
    txtTrennzeichen->setObjectName("txtTrennzeichen");
    txtTrennzeichen->setGeometry(toPx(4140, 675, 315, 285));
    txtTrennzeichen->setMaxLength(1);
    txtTrennzeichen->setAccessibleName("Trennzeichen");
    txtTrennzeichen->setAccessibleDescription(
        QString::fromUtf8("Zeichen zwischen Tag, Monat und Jahr des Datums"));
    Label1->setBuddy(txtTrennzeichen);
    txtTrennzeichen->setEnabled(false);
    setSeparatorBackground(disabledSeparatorColor());

    lblSchadensNr = new QLabel("Schadensnummer:", FrameSNR);
    lblSchadensNr->setObjectName("lblSchadensNr");
    lblSchadensNr->setGeometry(toPx(225, 1095, 3255, 225));

    lblSNR = new QLabel(FrameSNR);
    lblSNR->setObjectName("lblSNR");
    lblSNR->setAccessibleName("Vorschau der Schadensnummer");
    lblSNR->setGeometry(toPx(210, 1335, 4230, 345));
    lblSNR->setFrameShape(QFrame::Box);
    lblSNR->setFrameShadow(QFrame::Plain);
    lblSNR->setAutoFillBackground(true);
    QPalette pal = lblSNR->palette();
    pal.setColor(QPalette::Window, previewColor());
    // Dark on the light preview, whatever the desktop's colours.
    pal.setColor(QPalette::WindowText, Qt::black);
    lblSNR->setPalette(pal);

    txtSchadensNr = new QLineEdit(FrameSNR);
    txtSchadensNr->setObjectName("txtSchadensNr");
    txtSchadensNr->setGeometry(toPx(210, 1815, 4230, 345));
    txtSchadensNr->setMaxLength(std::numeric_limits<int>::max());
    txtSchadensNr->setAccessibleName("Schadensnummer");
    lblSchadensNr->setBuddy(txtSchadensNr);

    cmdOK = new QPushButton("O&K", FrameSNR);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(toPx(210, 2340, 1890, 405));
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(true); // Enter in the dialog presses OK
    cmdOK->setAccessibleDescription(QString::fromUtf8("Schadensnummer übernehmen und den Dialog schließen"));

    cmdSave = new QPushButton("Einstellung &speichern ...", FrameSNR);
    cmdSave->setObjectName("cmdSave");
    cmdSave->setGeometry(toPx(2565, 2340, 1890, 405));
    cmdSave->setAutoDefault(false);
    cmdSave->setAccessibleDescription(
        "Die Einstellungen der Schadensnummer dauerhaft speichern; der Dialog bleibt offen");
}

void frmSchadensNr::setSeparatorBackground(const QColor& color)
{
    QPalette pal = txtTrennzeichen->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, color);
    // Both backgrounds are light: the separator stays dark on them also where
    // the desktop writes light on dark (high contrast).
    pal.setColor(QPalette::Active, QPalette::Text, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::Text, Qt::black);
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(80, 80, 80));
    txtTrennzeichen->setPalette(pal);
}

QString frmSchadensNr::dateText() const
{
    return GetDateText(txtTrennzeichen->text(), Today(m_today));
}

QString frmSchadensNr::withDate(const QString& number) const
{
    return composeClaimText(number, true, txtTrennzeichen->text(), Today(m_today));
}

void frmSchadensNr::loadHandler()
{
    setWindowTitle("Schadensnummer eingeben ...");
    if (!m_claim.SNRText.isEmpty())
        lblSNR->setText(m_claim.SNRText);
    if (!m_claim.SNR.isEmpty())
        txtSchadensNr->setText(m_claim.SNR);
    if (!m_claim.Trennzeichen.isEmpty())
        txtTrennzeichen->setText(m_claim.Trennzeichen);
    lblSNR->setText(m_claim.SNR);
    if (m_claim.bolSNR)
        chkSNRdrucken->setChecked(true);
    if (m_claim.bolDate)
        ChkDatum->setChecked(true);
}

void frmSchadensNr::txtSchadensNrChange()
{
    m_claim.SNR = txtSchadensNr->text();
    lblSNR->setText(ChkDatum->isChecked() ? withDate(m_claim.SNR) : m_claim.SNR);
}

void frmSchadensNr::txtTrennzeichenChange()
{
    lblSNR->setText(ChkDatum->isChecked() ? withDate(txtSchadensNr->text()) : txtSchadensNr->text());
    m_claim.Trennzeichen = txtTrennzeichen->text();
}

void frmSchadensNr::ChkDatumClick()
{
    if (ChkDatum->isChecked()) {
        m_claim.SNRText = withDate(m_claim.SNR);
        txtTrennzeichen->setEnabled(true);
        setSeparatorBackground(Qt::white);
        m_claim.bolDate = true;
    } else {
        m_claim.SNRText = m_claim.SNR;
        txtTrennzeichen->setEnabled(false);
        setSeparatorBackground(disabledSeparatorColor());
        m_claim.bolDate = false;
    }
    lblSNR->setText(m_claim.SNRText);
}

void frmSchadensNr::chkSNRdruckenClick()
{
    m_claim.bolSNR = chkSNRdrucken->isChecked();
}

void frmSchadensNr::cmdOKClick()
{
    m_claim.SNRText = ChkDatum->isChecked() ? withDate(txtSchadensNr->text()) : m_claim.SNR;
    m_claim.Trennzeichen = txtTrennzeichen->text();
    accept();
}

void frmSchadensNr::cmdSaveClick()
{
    if (MsgBox(this, "Wollen Sie die Einstellungen der Schadensnummer dauerhaft speichern?",
               MsgIcon::Question, MsgButtons::YesNo, m_appTitle) != MsgResult::Yes)
        return;
    // Stored one after the other; what was stored before a failure stays stored.
    const bool stored = m_store.save("SNR", m_claim.SNR) && m_store.saveBool("bolDate", m_claim.bolDate) &&
                        m_store.saveBool("bolSNR", m_claim.bolSNR) &&
                        m_store.save("Trennzeichen", m_claim.Trennzeichen);
    if (!stored) {
        MsgBox(this, "Es ist ein Fehler beim Speichern aufgetreten!", MsgIcon::Critical, MsgButtons::Ok,
               "Fehler");
        return;
    }
    // What is stored is in use: a later Esc keeps it, and the page prints it.
    m_before = m_claim;
    m_before.SNRText = ChkDatum->isChecked() ? withDate(txtSchadensNr->text()) : m_claim.SNR;
}
