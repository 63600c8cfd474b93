// The case as a value: its claim number settings, its pages (each what the two
// preview slots hold: picture file, description and edit) and, for keeping the
// work across restarts, what the two slots hold now. What a case file stores;
// what the case print reads. No pixels: photos are referenced by their path.
#pragma once

#include "imaging/Adjustments.h"
#include "print/ClaimNumberSettings.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

// One place of a page (or one slot): a photo file, its description, its edit.
struct CasePicture {
    QString file;          // absolute path of the photo; empty: the place holds no picture
    QString text;          // the description as typed (may be empty)
    EditRecipe edit;       // applied to the photo as read from `file`; empty: unedited
    qint64 size = -1;      // the file's size in bytes when it was added; -1 unknown
    QDateTime modified;    // its modification time then (UTC); invalid unknown
    QString sha256;        // hex SHA-256 of the file then; empty unknown

    bool holdsPicture() const { return !file.isEmpty(); }
    bool operator==(const CasePicture&) const = default;
};

// One page: the upper (0) and lower (1) place, as the preview slots.
struct CasePage {
    std::array<CasePicture, 2> places;

    bool isEmpty() const { return !places[0].holdsPicture() && !places[1].holdsPicture(); }
    bool operator==(const CasePage&) const = default;
};

struct CaseDocument {
    ClaimNumberSettings claim;       // SNRText is not stored
    std::vector<CasePage> pages;     // in print order
    // What the preview slots hold (kept across restarts; not printed as a page).
    // Not called "slots": that is a keyword of Qt's signal syntax.
    CasePage slotPlaces;
    bool lowerNext = false;          // the slot the next thumbnail click fills
    QString folder;                  // the photo folder last shown; empty: none
    QDateTime created;               // when the case was started (UTC)

    bool operator==(const CaseDocument&) const = default;
};

// The number ("Bild n") of each picture of the case in print order: counts the
// places that hold a picture, page by page, upper before lower, from 1.
inline int CasePictureNumber(const CaseDocument& c, int page, int place)
{
    int n = 0;
    for (int p = 0; p < int(c.pages.size()); ++p) {
        for (int k = 0; k < 2; ++k) {
            if (c.pages[size_t(p)].places[size_t(k)].holdsPicture()) {
                ++n;
                if (p == page && k == place)
                    return n;
            }
        }
    }
    return 0;
}
