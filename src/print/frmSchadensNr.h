// frmSchadensNr: the modal claim-number dialog. The user types the number,
// chooses whether it is printed and whether today's date follows it, with which
// separator, sees the result and may store the settings. Its handlers change
// the shared ClaimNumberSettings at once; Esc and the close box put them back
// as they were when the dialog opened (or were last stored from it).
#pragma once

#include "print/ClaimNumber.h"
#include "print/ClaimNumberSettings.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStore;

class frmSchadensNr : public QDialog
{
    Q_OBJECT
public:
    // `claim` and `store` (not owned) outlive the dialog; `appTitle` is the
    // caption of the save question; `today` gives the date (empty: the clock).
    frmSchadensNr(ClaimNumberSettings& claim, SettingsStore& store, const QString& appTitle,
                  TodayFunction today = {}, QWidget* parent = nullptr);

    // The date text for the current separator box.
    QString dateText() const;
    // `number` followed by the date text (composeClaimText).
    QString withDate(const QString& number) const;

    void reject() override; // Esc and the close box

    QGroupBox* FrameSNR = nullptr;
    QCheckBox* chkSNRdrucken = nullptr;
    QCheckBox* ChkDatum = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtTrennzeichen = nullptr;
    QLabel* lblSchadensNr = nullptr;
    QLabel* lblSNR = nullptr;
    QLineEdit* txtSchadensNr = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSave = nullptr;

    // Background of the separator box while the date is off, and the preview's.
    static QColor disabledSeparatorColor() { return QColor(212, 208, 200); }
    static QColor previewColor() { return QColor(255, 255, 192); }

private:
    void createControls();
    void loadHandler();
    void txtSchadensNrChange();
    void txtTrennzeichenChange();
    void ChkDatumClick();
    void chkSNRdruckenClick();
    void cmdOKClick();
    void cmdSaveClick();
    void setSeparatorBackground(const QColor& color);

    ClaimNumberSettings& m_claim;
    ClaimNumberSettings m_before; // what Esc and the close box restore
    SettingsStore& m_store;
    QString m_appTitle;
    TodayFunction m_today;
};
