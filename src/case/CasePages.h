// The pages of a case as they are printed: which photos can be printed as they
// were added, which pages go out, and each page's content with its pictures
// decoded at print size and their edits applied. No widgets.
#pragma once

#include "print/PrintPage.h"
#include "session/CaseDocument.h"
#include "session/CaseFile.h"

#include <QSizeF>
#include <QString>
#include <vector>

// A photo of the case that is gone or changed since it was added.
struct CasePhotoProblem {
    int page = 0;  // 0-based index into the case's pages
    int place = 0; // 0 upper, 1 lower
    QString file;
    PictureFileState state = PictureFileState::Missing;
};

// The photos of the case that are missing (gone, unreadable) or changed (another
// size or modification time than recorded when they were added), in page order.
std::vector<CasePhotoProblem> FindCasePhotoProblems(const CaseDocument& document);

// "Das Bild „IMG_0001.JPG“ auf Seite 3 fehlt." or "Das Bild „…“ auf Seite 3
// wurde geändert, seit es in den Fall kam." (pages counted from 1).
QString CasePhotoProblemText(const CasePhotoProblem& problem);

// The pages that are printed, in order: every page holding a picture, except
// those with a photo in `leftOut`.
std::vector<int> CasePagesToPrint(const CaseDocument& document,
                                  const std::vector<CasePhotoProblem>& leftOut = {});

// How many pictures the pages before `page` hold: the page's first picture is
// "Bild" that number + 1.
int CasePicturesBefore(const CaseDocument& document, int page);
// How many pictures the pages `pages` hold together.
int CasePictureCount(const CaseDocument& document, const std::vector<int>& pages);

// What a case's pages share: the letterhead logo and the claim number as printed.
struct CasePageFrame {
    Picture logo;
    bool bolSNR = false;
    QString SNRText;
};

// One page of the case, ready for PrintPage.
struct LoadedCasePage {
    int page = -1;       // index into the case's pages
    PageContent content; // pictures at print size with their edits
    PageState state;     // PrintCounter: the pictures before it ("Bild n" counts on)
    QString problem;     // empty: loaded; else which photo could not be read
};

// Loads page `page` of `document` for a printable area `printable` twips large:
// each raster photo decoded with no more pixels than it is printed with at
// page::MaxRasterPpi (LoadPictureForPage), then its edit applied (RenderEdit);
// a drawing with an edit is rendered at that size first. Safe on any thread.
// A photo that cannot be read gives the problem "Das Bild „…“ auf Seite k
// fehlt." (k: the case's page, from 1) and no content.
LoadedCasePage LoadCasePage(const CaseDocument& document, int page, const QSizeF& printable,
                            const CasePageFrame& frame);
