// frmSeitenansicht: the page preview. Shows the whole sheet of the chosen
// printer's paper with the page drawn by the same page routine as printing,
// with the printer's own text metrics, so lines break and pictures sit exactly
// where the printer puts them. Zoom, and a button that prints through the main
// window's print command. Previewing prints nothing and counts nothing: the
// page shows the "Bild n" numbers the next print gives.
#pragma once

#include "print/PrintPage.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QToolBar;
class QWidget;

class frmSeitenansicht : public QDialog
{
    Q_OBJECT
public:
    // `printer` (not owned) gives paper and metrics; `content` and `state` are
    // asked again whenever the page is composed anew.
    frmSeitenansicht(QPrinter& printer, std::function<PageContent()> content,
                     std::function<PageState()> state, QWidget* parent = nullptr);
    ~frmSeitenansicht() override;

    // The print button runs this (the print command with its question and
    // messages); true when a page went out, which closes the preview.
    std::function<bool()> printHandler;

    // Composes the page anew from the current content, state and printer.
    void refresh();
    const ComposedPage& page() const { return m_page; }
    // The whole sheet as the preview shows it, at `dpi` pixels per inch.
    QImage sheetImage(double dpi) const;

    // Several pages (a case): `count` pages, page `index` (from 0) composed by
    // `compose` with the printer's metrics (`note` may say why it cannot be
    // printed); previous and next page (Bild auf, Bild ab), "Seite k von n".
    // Without it the preview shows the one page of `content`.
    using PageComposer = std::function<ComposedPage(int index, const PrintTarget& metrics, QString* note)>;
    void setPages(int count, PageComposer compose);
    int pageCount() const { return m_pageCount; }
    int pageIndex() const { return m_pageIndex; }
    void showPage(int index);

    // 1.0 shows the sheet at its real size on the screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomToPage();
    void zoomToWidth();

    QToolBar* toolBar = nullptr;
    QAction* actPrint = nullptr;
    QAction* actPreviousPage = nullptr; // shown with several pages only
    QAction* actNextPage = nullptr;
    QLabel* lblPage = nullptr; // "Seite k von n"

    QAction* actZoomOut = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actWholePage = nullptr;
    QAction* actPageWidth = nullptr;
    QLabel* lblZoom = nullptr;
    QLabel* lblNote = nullptr; // what the page could not hold, or why it cannot be printed
    QScrollArea* area = nullptr;
    QLabel* sheet = nullptr;

    static constexpr double MinZoom = 0.1;
    static constexpr double MaxZoom = 4.0;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void print();
    void showSheet();
    double screenDpi() const;

    QPrinter& m_printer;
    std::function<PageContent()> m_content;
    std::function<PageState()> m_state;
    ComposedPage m_page;
    PageComposer m_compose;
    int m_pageCount = 0; // 0: the one page of m_content
    int m_pageIndex = 0;
    QAction* m_pageLabelAction = nullptr; // the toolbar's place of lblPage
    QAction* m_pageSeparator = nullptr;
    double m_zoom = 1.0;
    bool m_fitted = false; // zoomed to the whole page once shown
    QImage m_master;       // the sheet rendered at m_masterDpi; smaller zooms scale it down
    double m_masterDpi = 0;
};

// The note for descriptions the page shortens (empty when none is shortened).
QString CutDescriptionsNote(const PageNotes& notes);
// The notes for photos printed with fewer than page::SharpPpi pixels per inch,
// one line each (empty when there is none).
QString BlurredPicturesNote(const PageNotes& notes);
// The notes for photos whose file ends before the picture (cut off while it
// was copied), one line each (empty when there is none).
QString IncompletePicturesNote(const PageNotes& notes);
// Everything the page has to say: shortened descriptions, blurred photos, then cut-off ones.
QString PageNotesText(const PageNotes& notes);

// Before printing: tells the user when a description is longer than the page
// holds and will be printed shortened (ending with "…"), and when a photo is
// printed with so few pixels that it may look blurred. Uses `printer`'s metrics.
void TellPageNotes(QWidget* parent, QPrinter& printer, const PageContent& content, const PageState& state);
