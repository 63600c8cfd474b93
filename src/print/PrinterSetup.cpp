// Printer set-up: stored choice, applying it to the printer, and the dialog.
#include "print/PrinterSetup.h"

#include "print/PrinterOutput.h"
#include "toolkit/FileNames.h"
#include "toolkit/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace
{

// The paper formats offered when the PDF entry is chosen or the printer reports none; fillPapers
// adds them in this order.
const QPageSize::PageSizeId CommonPapers[] = {QPageSize::A4, QPageSize::A5, QPageSize::A3, QPageSize::Letter,
                                              QPageSize::Legal};

// Function-local static, so the hook exists before first use; while it is empty
// AvailablePrinterNames asks Qt.
std::function<QStringList()>& printersHook()
{
    static std::function<QStringList()> hook;
    return hook;
}

} // namespace

// Returns the hook's list when a hook is set, else Qt's list of installed printers;
// ApplyPrinterChoice, HasPrintTarget, CheckPrinter and the dialog all read printers through here,
// so one hook set by tests governs all of them.
QStringList AvailablePrinterNames()
{
    return printersHook() ? printersHook()() : QPrinterInfo::availablePrinterNames();
}

// Passing an empty function makes AvailablePrinterNames ask Qt again.
void SetAvailablePrintersHook(std::function<QStringList()> hook)
{
    printersHook() = std::move(hook);
}

// Reads the stored choice back in the forms SavePrinterChoice writes: "PDF" selects file output
// with the stored file name, "Printer:" plus a queue name selects that queue (mid(8) drops the
// eight characters of the prefix, so "Printer:Büro" gives "Büro"), and any other value, empty
// included, leaves the printer fields as a fresh PrinterChoice has them.
PrinterChoice LoadPrinterChoice(const SettingsStore& store)
{
    PrinterChoice c;
    const QString printer = store.get("Printer", "");
    if (printer == "PDF") {
        c.toPdf = true;
        c.pdfFile = FileNameFromText(store.get("PrinterPdfFile", ""));
    } else if (printer.startsWith("Printer:")) {
        c.printer = printer.mid(8);
    }
    // The stored key is compared with the key of every page size id from 0 to LastPageSize; an
    // empty or unknown key matches none and the paper keeps its default.
    const QString paper = store.get("PaperSize", "");
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        if (QPageSize::key(QPageSize::PageSizeId(id)) == paper && !paper.isEmpty()) {
            c.paper = QPageSize::PageSizeId(id);
            break;
        }
    }
    // Only the exact text "Querformat" gives landscape; any other or missing value gives portrait.
    c.orientation =
        store.get("PaperOrientation", "") == "Querformat" ? QPageLayout::Landscape : QPageLayout::Portrait;
    // A value that is not a number gives 1 copy; a number is clamped, so "0" gives 1 and anything
    // above MaxCopies gives MaxCopies.
    bool number = false;
    const int copies = store.get("Copies", "1").toInt(&number);
    c.copies = number ? std::clamp(copies, 1, MaxCopies) : 1;
    return c;
}

// The && chain stops at the first save that fails, so later keys stay unwritten and false is
// returned. The printer is written as "PDF", "Printer:<name>" or empty, and the file key is
// cleared whenever the output is not PDF.
bool SavePrinterChoice(SettingsStore& store, const PrinterChoice& c)
{
    const QString printer = c.toPdf               ? QStringLiteral("PDF")
                            : c.printer.isEmpty() ? QString()
                                                  : "Printer:" + c.printer;
    return store.save("Printer", printer) &&
           store.save("PrinterPdfFile", c.toPdf ? FileNameToText(c.pdfFile) : QString()) &&
           store.save("PaperSize", QPageSize::key(c.paper)) &&
           store.save("PaperOrientation",
                      c.orientation == QPageLayout::Landscape ? "Querformat" : "Hochformat") &&
           store.save("Copies", QString::number(c.copies));
}

// Each value read falls back to what a fresh PageOptions holds when the store has none.
PageOptions LoadPageOptions(const SettingsStore& store)
{
    PageOptions o;
    o.declareEdits = store.getBool("Bearbeitungen", o.declareEdits);
    o.pictureRecord = store.getBool("Bildnachweis", o.pictureRecord);
    o.pdfA = store.getBool("PdfA", o.pdfA);
    o.author = store.get("Sachbearbeiter", o.author);
    return o;
}

// As in SavePrinterChoice, the first failed save stops the rest and gives false.
bool SavePageOptions(SettingsStore& store, const PageOptions& o)
{
    return store.saveBool("Bearbeitungen", o.declareEdits) && store.saveBool("Bildnachweis", o.pictureRecord) &&
           store.saveBool("PdfA", o.pdfA) && store.save("Sachbearbeiter", o.author);
}

// Paper, orientation and copies are applied in every case; copies are clamped again because the
// choice may not come from LoadPrinterChoice or the dialog.
void ApplyPrinterChoice(QPrinter& printer, const PrinterChoice& c)
{
    if (c.toPdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.pdfFile);
    } else {
        // The stored printer; where it has gone, the system's default printer,
        // or the first there is when none is the default.
        const QStringList all = AvailablePrinterNames();
        // A stored printer is only used while it is still listed; otherwise the system's default
        // name is taken.
        QString name =
            !c.printer.isEmpty() && all.contains(c.printer) ? c.printer : QPrinterInfo::defaultPrinterName();
        if (name.isEmpty() && !all.isEmpty())
            name = all.first();
        // The file name is cleared for every printer choice, even where no printer name is found
        // and the output format is left as it was.
        printer.setOutputFileName(QString());
        if (!name.isEmpty()) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(name);
        }
    }
    printer.setPageSize(QPageSize(c.paper));
    printer.setPageOrientation(c.orientation);
    printer.setCopyCount(std::clamp(c.copies, 1, MaxCopies));
}

// For a printer the check is only that some printer is listed, not that the printer's own name is
// among them.
bool HasPrintTarget(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    return !AvailablePrinterNames().isEmpty();
}

// Returns no problem when the wanted printer (chosen, else the printer's current one) is listed,
// after switching the printer to it. The problem kinds are told apart in order: an empty name
// fails only when nothing is listed; then an unreachable spooler; then an empty list with nothing
// chosen; else the named printer is gone. Example: chosen empty, printer set to "Büro", no
// printers listed, spooler reachable: NoPrinter.
PrinterCheck CheckPrinter(QPrinter& printer, const QString& chosen)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return {}; // a PDF file: the printer is not asked
    const QStringList all = AvailablePrinterNames();
    const QString wanted = chosen.isEmpty() ? printer.printerName() : chosen;
    if (!wanted.isEmpty() && all.contains(wanted)) {
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName() != wanted) {
            // Layout and copy count are read before the switch and set again after it, so the
            // user's paper, orientation and copies survive a change of output or printer.
            const QPageLayout layout = printer.pageLayout();
            const int copies = printer.copyCount();
            printer.setOutputFileName(QString());
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(wanted);
            printer.setPageSize(layout.pageSize());
            printer.setPageOrientation(layout.orientation());
            printer.setCopyCount(copies);
        }
        return {};
    }
    if (wanted.isEmpty()) // the system's default, whichever it is
        return {all.isEmpty() ? PrinterProblem::NoPrinter : PrinterProblem::None, {}};
    // The printer is not listed: the spooler is down, or has no such queue.
    if (!SpoolerReachable())
        return {PrinterProblem::SpoolerDown, wanted};
    // With nothing chosen and nothing listed, the printer's own stale name is not reported as
    // gone; the user is asked to set up a printer instead.
    if (all.isEmpty() && chosen.isEmpty())
        return {PrinterProblem::NoPrinter, {}};
    return {PrinterProblem::PrinterGone, wanted};
}

// NoPrinter and PrinterGone end with the question whether to set up a printer now; SpoolerDown
// asks the user to try later instead.
QString PrinterProblemMessage(const PrinterCheck& check)
{
    switch (check.problem) {
    case PrinterProblem::None:
        return {};
    case PrinterProblem::NoPrinter:
        return QStringLiteral(
            "Es ist kein Drucker eingerichtet.\n\nWollen Sie jetzt den Drucker einrichten?");
    case PrinterProblem::SpoolerDown:
        return QString::fromUtf8(
                   "Der Druckdienst ist nicht erreichbar.\n\nDie Seite kann nicht an den Drucker "
                   "„%1“ gesendet werden. Bitte versuchen Sie es später noch einmal.")
            .arg(check.printer);
    case PrinterProblem::PrinterGone:
        return QString::fromUtf8("Der Drucker „%1“ ist nicht mehr eingerichtet.\n\nWollen Sie jetzt den "
                                 "Drucker einrichten?")
            .arg(check.printer);
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// Reads the printer's state back into a choice, for the dialog to start from.
PrinterChoice CurrentPrinterChoice(const QPrinter& printer)
{
    PrinterChoice c;
    c.toPdf = printer.outputFormat() == QPrinter::PdfFormat;
    c.pdfFile = c.toPdf ? printer.outputFileName() : QString();
    c.printer = c.toPdf ? QString() : printer.printerName();
    c.paper = printer.pageLayout().pageSize().id();
    // fillPapers never lists Custom, so a custom size could not be selected in the dialog; A4
    // stands in for it.
    if (c.paper == QPageSize::Custom)
        c.paper = QPageSize::A4;
    c.orientation = printer.pageLayout().orientation();
    c.copies = std::clamp(printer.copyCount(), 1, MaxCopies);
    return c;
}

PrinterSetupDialog::PrinterSetupDialog(QPrinter& printer, QWidget* parent) : QDialog(parent)
{
    setObjectName("PrinterSetupDialog");
    setWindowTitle("Drucker einrichten");
    setModal(true);
    const PrinterChoice current = CurrentPrinterChoice(printer);

    cboPrinter = new QComboBox(this);
    cboPrinter->setObjectName("cboPrinter");
    cboPrinter->setAccessibleName("Drucker");
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    // The entry shows " (Standard)" after the default printer, but its data is the bare name,
    // which findData and choice() use.
    for (const QString& name : AvailablePrinterNames()) {
        const QString shown = name == defaultName ? name + " (Standard)" : name;
        cboPrinter->addItem(shown, name);
    }
    // The PDF entry is always the last one and carries empty data; fillPapers, updatePdfRow and
    // choice() recognise it by index count() - 1 alone.
    cboPrinter->addItem(pdfEntryText(), QString());
    const int at = current.toPdf ? cboPrinter->count() - 1 : cboPrinter->findData(current.printer);
    // A printer no longer listed selects the first entry, which is the PDF entry when no printer
    // is listed.
    cboPrinter->setCurrentIndex(at >= 0 ? at : 0);

    // m_pdfFile keeps the file name as held in the choice; the field shows DisplayFileName of it,
    // and pdfFile() compares the two.
    m_pdfFile = current.pdfFile.isEmpty() ? QDir::homePath() + "/Pictavon.pdf" : current.pdfFile;
    txtPdfFile = new QLineEdit(DisplayFileName(m_pdfFile), this);
    txtPdfFile->setObjectName("txtPdfFile");
    txtPdfFile->setAccessibleName("PDF-Datei");
    cmdBrowse = new QPushButton(QString::fromUtf8("Durch&suchen …"), this);
    cmdBrowse->setObjectName("cmdBrowse");
    cmdBrowse->setAccessibleDescription(QString::fromUtf8("Ort und Namen der PDF-Datei wählen"));
    auto* pdfRow = new QHBoxLayout;
    pdfRow->addWidget(txtPdfFile, 1);
    pdfRow->addWidget(cmdBrowse);

    cboPaper = new QComboBox(this);
    cboPaper->setObjectName("cboPaper");
    cboPaper->setAccessibleName("Papierformat");
    cboOrientation = new QComboBox(this);
    cboOrientation->setObjectName("cboOrientation");
    cboOrientation->setAccessibleName("Ausrichtung");
    cboOrientation->addItem("Hochformat", int(QPageLayout::Portrait));
    cboOrientation->addItem("Querformat", int(QPageLayout::Landscape));
    cboOrientation->setCurrentIndex(current.orientation == QPageLayout::Landscape ? 1 : 0);

    spnCopies = new QSpinBox(this);
    spnCopies->setObjectName("spnCopies");
    spnCopies->setAccessibleName("Kopien");
    spnCopies->setRange(1, MaxCopies);
    spnCopies->setValue(current.copies);

    chkPdfA = new QCheckBox(QString::fromUtf8("PDF/&A für die Archivierung"), this);
    chkPdfA->setObjectName("chkPdfA");
    chkDeclareEdits = new QCheckBox("B&earbeitungen auf der Seite angeben", this);
    chkDeclareEdits->setObjectName("chkDeclareEdits");
    chkPictureRecord =
        new QCheckBox(QString::fromUtf8("Bild&nachweis unter jedem Bild (Datei, Aufnahmedatum, SHA-256)"), this);
    chkPictureRecord->setObjectName("chkPictureRecord");
    txtAuthor = new QLineEdit(this);
    txtAuthor->setObjectName("txtAuthor");
    txtAuthor->setAccessibleName("Sachbearbeiter");
    // Starts from the defaults of PageOptions; stored options are put in with setPageOptions after
    // construction.
    setPageOptions(PageOptions());

    auto* form = new QFormLayout;
    form->addRow("&Drucker:", cboPrinter);
    m_pdfLabel = new QLabel("PDF-Da&tei:", this);
    m_pdfLabel->setBuddy(txtPdfFile);
    form->addRow(m_pdfLabel, pdfRow);
    form->addRow(QString(), chkPdfA);
    form->addRow("&Papierformat:", cboPaper);
    form->addRow("&Ausrichtung:", cboOrientation);
    m_copiesLabel = new QLabel("&Kopien:", this);
    m_copiesLabel->setBuddy(spnCopies);
    form->addRow(m_copiesLabel, spnCopies);
    form->addRow(QString(), chkDeclareEdits);
    form->addRow(QString(), chkPictureRecord);
    form->addRow("Sach&bearbeiter:", txtAuthor);
    // Where the desktop writes light on dark (high contrast) the style draws the
    // boxes dark on dark: an outline in the text colour, filled when ticked.
    if (palette().color(QPalette::Window).lightness() < 128)
        for (QCheckBox* box : {chkPdfA, chkDeclareEdits, chkPictureRecord})
            box->setStyleSheet(
                QStringLiteral("QCheckBox::indicator { width: 10px; height: 10px; "
                               "border: 2px solid palette(window-text); }"
                               "QCheckBox::indicator:checked { background: palette(highlight); }"
                               "QCheckBox::indicator:disabled { border-color: palette(mid); }"));

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Abbrechen");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The paper list is filled only after the printer entry is selected, since it depends on it; a
    // paper the printer does not offer leaves the first format selected.
    fillPapers();
    const int paperAt = cboPaper->findData(int(current.paper));
    cboPaper->setCurrentIndex(paperAt >= 0 ? paperAt : 0);
    updatePdfRow();
    // On a change of printer the list is rebuilt and the previous paper kept where the new list
    // has it; else the first format added stays selected.
    connect(cboPrinter, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant paper = cboPaper->currentData();
        fillPapers();
        const int again = cboPaper->findData(paper);
        if (again >= 0)
            cboPaper->setCurrentIndex(again);
        updatePdfRow();
    });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        // The dialog cannot go to a folder whose name is not UTF-8 and gives
        // such a name with "�": it starts beside it, and its answer's folder
        // is taken back to the folder's bytes.
        const QString shown = pdfFile();
        const qsizetype slash = shown.lastIndexOf(u'/');
        const QString start = shown.isEmpty()                  ? QDir::homePath()
                              : HasRawBytes(shown.left(slash)) ? FolderForDialog(shown.left(slash))
                                                               : DisplayFileName(shown);
        // No overwrite question is asked in the file dialog.
        const QString file = QFileDialog::getSaveFileName(this, "PDF-Datei", start, "PDF-Dateien (*.pdf)",
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty())
            return;
        const qsizetype at = file.lastIndexOf(u'/');
        // A name without a slash, or directly under "/", is taken as given; otherwise the folder
        // is converted back and the file name, with its slash, appended.
        m_pdfFile = at <= 0 ? file : FolderFromDialog(file.left(at)) + file.mid(at);
        txtPdfFile->setText(DisplayFileName(m_pdfFile));
    });
    cboPrinter->setFocus();
}

// Formats are added once per page size id, and Custom sizes are left out.
void PrinterSetupDialog::fillPapers()
{
    // The formats the chosen printer offers; the common ones for a PDF file.
    cboPaper->clear();
    const bool pdf = cboPrinter->currentIndex() == cboPrinter->count() - 1;
    QList<QPageSize> sizes;
    if (!pdf)
        sizes = QPrinterInfo::printerInfo(cboPrinter->currentData().toString()).supportedPageSizes();
    if (sizes.isEmpty())
        for (QPageSize::PageSizeId id : CommonPapers)
            sizes << QPageSize(id);
    for (const QPageSize& size : sizes)
        if (size.id() != QPageSize::Custom && cboPaper->findData(int(size.id())) < 0)
            cboPaper->addItem(size.name(), int(size.id()));
}

// File field, browse button and PDF/A apply only to the PDF entry; the copy count only to
// printers.
void PrinterSetupDialog::updatePdfRow()
{
    const bool pdf = cboPrinter->currentIndex() == cboPrinter->count() - 1;
    m_pdfLabel->setEnabled(pdf);
    txtPdfFile->setEnabled(pdf);
    cmdBrowse->setEnabled(pdf);
    chkPdfA->setEnabled(pdf);
    // A file is written once; the number stays for the printers.
    m_copiesLabel->setEnabled(!pdf);
    spnCopies->setEnabled(!pdf);
}

QString PrinterSetupDialog::pdfFile() const
{
    // The file chosen by its bytes while the field shows it so; else what was typed.
    return txtPdfFile->text() == DisplayFileName(m_pdfFile) ? m_pdfFile : txtPdfFile->text();
}

// Builds the choice from the widgets; the printer is the entry's data, so the " (Standard)" marker
// never reaches it.
PrinterChoice PrinterSetupDialog::choice() const
{
    PrinterChoice c;
    c.toPdf = cboPrinter->currentIndex() == cboPrinter->count() - 1;
    c.printer = c.toPdf ? QString() : cboPrinter->currentData().toString();
    c.pdfFile = c.toPdf ? pdfFile() : QString();
    c.paper = QPageSize::PageSizeId(cboPaper->currentData().toInt());
    c.orientation = QPageLayout::Orientation(cboOrientation->currentData().toInt());
    c.copies = spnCopies->value();
    return c;
}

void PrinterSetupDialog::setPageOptions(const PageOptions& o)
{
    chkDeclareEdits->setChecked(o.declareEdits);
    chkPictureRecord->setChecked(o.pictureRecord);
    chkPdfA->setChecked(o.pdfA);
    txtAuthor->setText(o.author);
}

// The author is trimmed here, not in setPageOptions, so a stored value comes back as stored.
PageOptions PrinterSetupDialog::pageOptions() const
{
    PageOptions o;
    o.declareEdits = chkDeclareEdits->isChecked();
    o.pictureRecord = chkPictureRecord->isChecked();
    o.pdfA = chkPdfA->isChecked();
    o.author = txtAuthor->text().trimmed();
    return o;
}

// Goes through ApplyPrinterChoice, so the same fallbacks to the default or first printer hold as
// for a loaded choice.
void PrinterSetupDialog::applyTo(QPrinter& printer) const
{
    ApplyPrinterChoice(printer, choice());
}
