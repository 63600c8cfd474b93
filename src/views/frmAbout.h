// frmAbout: the about box with the maker's logo, name, address, telephone and
// fax numbers and a link to the maker's web page. There is one box; it does
// not block the main window and outlives it.
#pragma once

#include "views/MakerDetails.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <array>

class QGroupBox;
class QPushButton;

// A label that reports clicks and every pointer movement over it.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void clicked();
    void mouseMoved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// A straight line drawn with a pen colour and width in a raster mode over
// whatever lies beneath it (the not-xor mode of the about box's separator).
class LineControl : public QWidget
{
    Q_OBJECT
public:
    // From (x1, y) to (x2, y) in the parent's twips; `width` in pixels.
    LineControl(QWidget* parent, double x1Twips, double x2Twips, double yTwips, const QColor& color,
                int width);
    QColor color() const { return m_color; }
    int penWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_width;
};

class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // The about command: shows the one about box, loading it first when it is
    // not open. `mainWindow` places it (CenterForm) and is its transient parent
    // while it is open; `appTitle` becomes its caption.
    static frmAbout* Show(QWidget* mainWindow, const QString& appTitle, const MakerDetails& maker);
    // The open about box, or nullptr.
    static frmAbout* instance();

    QGroupBox* Frame2 = nullptr;
    QLabel* Picture1 = nullptr;
    QLabel* Label1(int i) const { return m_labels[i]; } // 0 name, 3 street, 2 town, 4 phone, 1 fax
    LinkLabel* www = nullptr;
    LineControl* Line1 = nullptr; // Line1(0)
    QPushButton* cmdOK = nullptr;
    QLabel* lblVersion = nullptr; // "Version 1.0.0", left of the OK button

    const MakerDetails& maker() const { return m_maker; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmAbout(QWidget* mainWindow, const QString& appTitle, const MakerDetails& maker);
    void loadHandler(const QString& appTitle);
    void wwwMouseMove();

    QPointer<QWidget> m_mainWindow;
    MakerDetails m_maker;
    std::array<QLabel*, 5> m_labels{};
};
