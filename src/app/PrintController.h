// The main window's print commands: the one-page print with its questions,
// its page preview, the printer set-up, and the case's print and preview.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QPrinter;
class SlotEvidence;
class frmThumb;
struct PageContent;

// Prints what the main window's slots and case hold. Owns the run's printer
// (made on first use from the stored choice) and the slots' evidence (their
// originals, read as their photos come in). Lives on the interface thread.
class PrintController : public QObject
{
public:
    explicit PrintController(frmThumb& window);
    ~PrintController() override;

    // The printer that printing uses; printer set-up changes it for the run.
    QPrinter& printer();

    void PrintCommand();
    // Sends the page as confirmed; no event loop runs until it is out.
    void PrintPage();
    void PreviewCommand();
    void PrinterSetupCommand();
    void PrintCaseCommand();
    void PreviewCaseCommand();
    // What the page prints now: logo, claim number, both slots.
    PageContent pageContent() const;
    // Slot pictures still being decoded are waited for with the busy pointer.
    void waitForSlotPictures();

private:
    frmThumb& m_w;
    std::unique_ptr<QPrinter> m_printer;
    SlotEvidence* m_evidence; // child of this controller
    QString m_chosenPrinter;  // the printer chosen in the set-up or stored; "" the system's default
};
