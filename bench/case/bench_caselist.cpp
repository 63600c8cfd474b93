// pictavon-bench-caselist [PAGES]: what the user waits for while collecting a
// case in the main window: one "Seite zum Fall hinzufügen" with the list
// "Fallübersicht" open, as the case grows to PAGES pages (default 100), and
// the work the keeping of the case puts on the interface thread after a
// change (the case taken as a value and handed to the io lane). Medians and
// the slowest, milliseconds; the photos are 24 MP pictures held in memory,
// as the slots hold them.
#include "case/CaseKeeper.h"
#include "case/CaseOverview.h"
#include "session/CaseFile.h"
#include "session/Session.h"
#include "work/Work.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    QTemporaryDir dir;
    Session session(dir.filePath("slots"));
    QImage photo(6000, 4000, QImage::Format_RGB32); // 24 MP
    photo.fill(QColor(120, 140, 160));
    const Picture picture = Picture::fromImage(photo);
    session.setPictureSource([&picture](const CasePicture&) { return picture; });
    CaseKeeper keeper(session, dir.filePath("data"));
    keeper.startNewFile();
    CaseOverview overview(session);
    overview.show();

    std::vector<double> add, keep;
    double slowestAdd = 0, slowestKeep = 0;
    QElapsedTimer t;
    for (int k = 0; k < pages; ++k) {
        session.placePicture(0, picture, QString("/fotos/IMG_%1.JPG").arg(2 * k), "Riss in der Fassade, Nordseite");
        session.placePicture(1, picture, QString("/fotos/IMG_%1.JPG").arg(2 * k + 1), "Wasserfleck an der Decke");
        t.start();
        session.addPage(); // the list follows the session at once
        QCoreApplication::processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        add.push_back(ms);
        slowestAdd = std::max(slowestAdd, ms);
        // What keeping the case takes on this thread: the case as a value, its write handed over.
        t.start();
        const CaseDocument doc = session.document();
        auto written = Work::run(Lane::Io, [doc, file = dir.filePath("probe.json")] { return WriteCaseFile(file, doc); });
        const double kms = t.nsecsElapsed() / 1e6;
        written.waitForFinished();
        keep.push_back(kms);
        slowestKeep = std::max(slowestKeep, kms);
    }
    std::printf("pages %d, list rows %d\n", pages, overview.list()->count());
    std::printf("add a page (list open): median %.2f ms, slowest %.2f ms (at up to %d pages)\n", median(add), slowestAdd,
                pages);
    std::printf("keeping after a change, interface thread: median %.3f ms, slowest %.3f ms\n", median(keep),
                slowestKeep);
    t.start();
    const QByteArray json = CaseToJson(session.document());
    std::printf("case file of %d pages: %lld bytes, made in %.2f ms (io lane)\n", pages, qlonglong(json.size()),
                t.nsecsElapsed() / 1e6);
    keeper.flush();
    Work::shutdown();
    return 0;
}
