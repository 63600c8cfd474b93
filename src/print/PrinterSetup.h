// Printer set-up: the printer the page goes to (a printer of the system or a
// PDF file) and its paper, chosen in the set-up dialog, kept in the settings
// and applied to the program's printer at every start.
#pragma once

#include "print/PageOptions.h"

#include <QDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class SettingsStore;

// The system's printers by name. Tests put their own list in place (an empty
// hook restores the system's).
QStringList AvailablePrinterNames();
void SetAvailablePrintersHook(std::function<QStringList()> hook);

struct PrinterChoice {
    QString printer;    // system printer name; "" = the default printer
    bool toPdf = false; // into a PDF file instead of a printer
    QString pdfFile;    // the PDF file when toPdf
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int copies = 1; // 1 ... MaxCopies
};
constexpr int MaxCopies = 99;

// Settings keys "Printer", "PrinterPdfFile", "PaperSize", "PaperOrientation",
// "Copies" (section "Settings"); missing or unknown values give the defaults
// above, a number of copies out of range the nearest allowed.
PrinterChoice LoadPrinterChoice(const SettingsStore& store);
bool SavePrinterChoice(SettingsStore& store, const PrinterChoice& choice);

// Settings keys "Bearbeitungen", "Bildnachweis", "PdfA" (Booleans) and
// "Sachbearbeiter" (section "Settings"); missing values give the defaults.
PageOptions LoadPageOptions(const SettingsStore& store);
bool SavePageOptions(SettingsStore& store, const PageOptions& options);

// Points `printer` at the choice. A printer that is not there (gone, or the
// print service down) gives way to the system's default printer for the page's
// measures only: CheckPrinter keeps the page from going there. A paper the
// printer does not know is left to the printer's own default.
void ApplyPrinterChoice(QPrinter& printer, const PrinterChoice& choice);
// Whether a page sent to `printer` goes anywhere: a PDF file with a name, or
// a printer of the system.
bool HasPrintTarget(const QPrinter& printer);
// The choice `printer` stands for now.
PrinterChoice CurrentPrinterChoice(const QPrinter& printer);

// What stands between a page and the printer it is for.
enum class PrinterProblem {
    None,
    NoPrinter,   // no printer of the system and no PDF file
    SpoolerDown, // a printer is chosen, but the print service does not answer
    PrinterGone, // the print service answers, but has no printer of that name (any more)
};
struct PrinterCheck {
    PrinterProblem problem = PrinterProblem::None;
    QString printer; // the printer it is about
};
// Whether a page can go to `printer` now. `chosen` is the printer chosen in the
// set-up or stored from an earlier run ("": whichever printer `printer` names):
// the page goes to that one or nowhere, never silently to another queue. Where
// it is there (again), `printer` is pointed at it.
PrinterCheck CheckPrinter(QPrinter& printer, const QString& chosen);
// What is said of a problem: "Es ist kein Drucker eingerichtet." and "Der
// Drucker „X“ ist nicht mehr eingerichtet." ask "Wollen Sie jetzt den Drucker
// einrichten?"; "Der Druckdienst ist nicht erreichbar." names the printer and
// asks nothing (the set-up is no cure for it).
QString PrinterProblemMessage(const PrinterCheck& check);

// The set-up dialog "Drucker einrichten": the printer (or a PDF file), the
// paper format, the orientation and the number of copies, with "OK" and
// "Abbrechen". It prints nothing; OK hands the choice to the printer.
class PrinterSetupDialog : public QDialog
{
    Q_OBJECT
public:
    PrinterSetupDialog(QPrinter& printer, QWidget* parent = nullptr);

    // Writes the dialog's choice into the printer (what OK does).
    void applyTo(QPrinter& printer) const;
    PrinterChoice choice() const;
    // What the page and the PDF file say beyond the pictures (shown and chosen here, kept by the caller).
    void setPageOptions(const PageOptions& options);
    PageOptions pageOptions() const;

    QComboBox* cboPrinter = nullptr;
    QLineEdit* txtPdfFile = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QComboBox* cboPaper = nullptr;
    QComboBox* cboOrientation = nullptr;
    QSpinBox* spnCopies = nullptr; // a PDF file gets one copy
    QCheckBox* chkDeclareEdits = nullptr;  // "Bearbeitungen auf der Seite angeben"
    QCheckBox* chkPictureRecord = nullptr; // "Bildnachweis unter jedem Bild"
    QCheckBox* chkPdfA = nullptr;          // "PDF/A für die Archivierung" (PDF file only)
    QLineEdit* txtAuthor = nullptr;        // "Sachbearbeiter"
    QDialogButtonBox* buttons = nullptr;

    static QString pdfEntryText() { return QString::fromUtf8("PDF-Datei"); }

private:
    void fillPapers();
    void updatePdfRow();
    QString pdfFile() const; // the PDF file chosen, by its bytes
    QLabel* m_pdfLabel = nullptr;
    QLabel* m_copiesLabel = nullptr;
    // The file last chosen (or given), by its bytes; txtPdfFile shows it with
    // "�" for the bytes that are not UTF-8.
    QString m_pdfFile;
};
