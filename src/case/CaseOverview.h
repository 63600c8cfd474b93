// CaseOverview: the window "Fallübersicht" beside the main window. The case's
// pages in print order, each with small pictures of both photos and the start
// of both descriptions; pages are reordered (drag and drop, Alt+Pfeil
// hoch/runter), removed (Entf) and opened back into the preview slots
// (double-click, Eingabetaste). It shows the session and sends it commands;
// it holds nothing of the case itself.
#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class Session;

class CaseOverview : public QWidget
{
    Q_OBJECT
public:
    // Width and height of a page's row picture, pixels.
    static constexpr int RowPictureWidth = 168;
    static constexpr int RowPictureHeight = 64;

    explicit CaseOverview(Session& session, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // Row k's text as the list shows it (page number and both descriptions' starts).
    QString rowText(int k) const;
    // The start of a description as a row shows it: its first line, at most
    // `length` characters, "…" when cut; "(ohne Beschreibung)" when empty.
    static QString descriptionStart(const QString& text, int length = 40);

signals:
    // The user asks for these; the main window carries them out.
    void addPageRequested();
    void printRequested();
    void previewRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateButtons();
    void moveCurrent(int by);
    void openCurrent();
    QImage pictureOf(int page, int place);
    void requestPreview(const QString& path);

    Session& m_session;
    QListWidget* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_writeBack = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_preview = nullptr;
    QHash<QString, QImage> m_previews; // small pictures of photos read for rows without one
    QSet<QString> m_requested;         // photos whose small picture is being read
    bool m_rebuilding = false;
};
