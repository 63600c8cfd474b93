// The pages of a case as they are printed.
#include "case/CasePages.h"

#include "imaging/EditRender.h"

#include <QFileInfo>
#include <algorithm>
#include <system_error>
#include <thread>

namespace
{
QString shownName(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    // Falls back to the whole path when it has no file-name part, e.g. a path ending in '/'.
    return name.isEmpty() ? file : name;
}

// The photo of one place with its edit, at print size; a null picture when it cannot be read.
Picture printedPicture(const CasePicture& place, int slot, const QSizeF& printable)
{
    const LoadResult load = LoadPictureForPage(place.file, slot, printable);
    // A failed load or a zero width gives a null picture; LoadCasePage() reports any picture with
    // width ≤ 0 as missing.
    if (!load.ok() || load.picture.Width() <= 0)
        return {};
    if (place.edit.isEmpty())
        return load.picture;
    const Picture& picture = load.picture;
    // The edit is rendered at the pixels the photo is printed with.
    QSize size = picture.isVector()
                     ? RasterPixelsFor(PrintedSizeOnPaper(slot, picture.Width(), picture.Height(), printable),
                                       page::MaxRasterPpi)
                     : picture.pixelSize();
    const QImage edited = RenderEdit(picture, place.edit, size);
    if (edited.isNull())
        return {};
    // The edited image keeps the photo's Width and Height, so it is laid out like the unedited
    // photo.
    return Picture::fromImage(edited, picture.Width(), picture.Height());
}
} // namespace

std::vector<CasePhotoProblem> FindCasePhotoProblems(const CaseDocument& document)
{
    std::vector<CasePhotoProblem> problems;
    for (int p = 0; p < int(document.pages.size()); ++p) {
        for (int k = 0; k < 2; ++k) {
            const CasePicture& place = document.pages[size_t(p)].places[size_t(k)];
            if (!place.holdsPicture())
                continue;
            const PictureFileState state = CheckFileState(place);
            // Anything other than Same, such as a changed or missing file, is collected with its
            // page and place.
            if (state != PictureFileState::Same)
                problems.push_back({p, k, place.file, state});
        }
    }
    return problems;
}

QString CasePhotoProblemText(const CasePhotoProblem& problem)
{
    if (problem.state == PictureFileState::Changed)
        return QStringLiteral("Das Bild „%1“ auf Seite %2 wurde geändert, seit es in den Fall kam.")
            .arg(shownName(problem.file))
            .arg(problem.page + 1);
    return QStringLiteral("Das Bild „%1“ auf Seite %2 fehlt.")
        .arg(shownName(problem.file))
        .arg(problem.page + 1);
}

std::vector<int> CasePagesToPrint(const CaseDocument& document, const std::vector<CasePhotoProblem>& leftOut)
{
    std::vector<int> pages;
    for (int p = 0; p < int(document.pages.size()); ++p) {
        if (document.pages[size_t(p)].isEmpty())
            continue;
        // One problem on a page leaves the whole page out, as does a page that is empty.
        const bool out = std::any_of(leftOut.begin(), leftOut.end(),
                                     [p](const CasePhotoProblem& q) { return q.page == p; });
        if (!out)
            pages.push_back(p);
    }
    return pages;
}

int CasePicturesBefore(const CaseDocument& document, int page)
{
    int n = 0;
    // The second bound keeps a page past the end from indexing outside the pages.
    for (int p = 0; p < page && p < int(document.pages.size()); ++p)
        for (const CasePicture& place : document.pages[size_t(p)].places)
            n += place.holdsPicture() ? 1 : 0;
    return n;
}

int CasePictureCount(const CaseDocument& document, const std::vector<int>& pages)
{
    int n = 0;
    for (int p : pages)
        for (const CasePicture& place : document.pages[size_t(p)].places)
            n += place.holdsPicture() ? 1 : 0;
    return n;
}

LoadedCasePage LoadCasePage(const CaseDocument& document, int page, const QSizeF& printable,
                            const CasePageFrame& frame)
{
    LoadedCasePage loaded;
    loaded.page = page;
    const CasePage& source = document.pages[size_t(page)];
    PageContent& content = loaded.content;
    content.logo = frame.logo;
    content.bolSNR = frame.bolSNR;
    content.SNRText = frame.SNRText;
    // The number of pictures on earlier pages, capped at 32767 so that it fits into the qint16
    // counter.
    loaded.state.PrintCounter = qint16(std::min(CasePicturesBefore(document, page), 32767));

    // Both photos at the same time, each on a thread of its own.
    std::array<Picture, 2> pictures;
    std::thread lower;
    auto load = [&](int k) {
        const CasePicture& place = source.places[size_t(k)];
        if (place.holdsPicture())
            pictures[size_t(k)] = printedPicture(place, k, printable);
    };
    // A second thread is used only when both places hold a picture.
    if (source.places[0].holdsPicture() && source.places[1].holdsPicture()) {
        try {
            // The lambda writes into `pictures` by reference; the join below comes before the
            // array is read.
            lower = std::thread(load, 1);
        } catch (const std::system_error&) {
            // No thread to be had: one after the other.
        }
    }
    load(0);
    // If the thread could not be made, `lower` is not joinable, and place 1 is loaded here after
    // place 0.
    if (lower.joinable())
        lower.join();
    else
        load(1);

    for (int k = 0; k < 2; ++k) {
        const CasePicture& place = source.places[size_t(k)];
        // One unreadable picture discards the page's whole content, the frame included, and the
        // page carries only the problem text.
        if (place.holdsPicture() && pictures[size_t(k)].Width() <= 0) {
            loaded.problem =
                QStringLiteral("Das Bild „%1“ auf Seite %2 fehlt.").arg(shownName(place.file)).arg(page + 1);
            loaded.content = PageContent();
            return loaded;
        }
        content.pictures[size_t(k)] = pictures[size_t(k)];
        // A place without a picture gets an empty description, whatever text it holds.
        content.descriptions[size_t(k)] = place.holdsPicture() ? place.text : QString();
    }
    return loaded;
}
