// The about box: maker's details, the web link and the one-instance rule.
#include "views/frmAbout.h"

#include "toolkit/DataFolder.h"
#include "toolkit/Twips.h"
#include "views/ModFunktionen.h"
#include "views/modAPI.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

namespace
{

QPointer<frmAbout> s_instance; // the one about box while it is open

// "Verdana" where it is installed, a close sans-serif face elsewhere.
QFont verdana(double points, bool bold = false)
{
    static const QString family = [] {
        for (const QString& f : {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")}) {
            if (QFontDatabase::hasFamily(f))
                return f;
        }
        return QStringLiteral("Sans Serif");
    }();
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The maker's logo from the data folder at its own size (a picture box does not
// stretch); the program's icon filling the box when there is none.
QPixmap logoPixmap(const QString& logoFile, const QSize& box)
{
    if (!logoFile.isEmpty()) {
        QImageReader reader(ProgramDataFolder() + "/" + logoFile);
        reader.setAutoTransform(true);
        reader.setAllocationLimit(64);
        const QImage image = reader.read();
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    return QIcon(":/pictavon/icons/pictavon.svg").pixmap(box);
}

} // namespace

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    emit mouseMoved();
}

LineControl::LineControl(QWidget* parent, double x1Twips, double x2Twips, double yTwips, const QColor& color,
                         int width)
    : QWidget(parent), m_color(color), m_width(width)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int x1 = twips::toPxX(x1Twips);
    setGeometry(x1, twips::toPxY(yTwips) - width / 2, twips::toPxX(x2Twips) - x1, width);
}

void LineControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Not-xor: the result is the inverse of pen xor background, so a white pen
    // leaves the background as it is.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.fillRect(rect(), m_color);
}

frmAbout* frmAbout::instance()
{
    return s_instance.data();
}

frmAbout* frmAbout::Show(QWidget* mainWindow, const QString& appTitle, const MakerDetails& maker)
{
    if (!s_instance) {
        s_instance = new frmAbout(mainWindow, appTitle, maker);
        s_instance->setAttribute(Qt::WA_DeleteOnClose);
        s_instance->show();
    } else { // the open box comes to the front as it is
        s_instance->show();
        s_instance->raise();
        s_instance->activateWindow();
    }
    return s_instance;
}

frmAbout::frmAbout(QWidget* mainWindow, const QString& appTitle, const MakerDetails& maker)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_mainWindow(mainWindow), m_maker(maker)
{
    // No parent widget: the box stays open when the main window closes. While
    // the main window is shown it is the box's transient parent, which keeps
    // the box above it and out of the task bar.
    setObjectName("frmAbout");
    setWindowIcon(QIcon(":/pictavon/icons/pictavon.svg"));
    setFixedSize(twips::toPxX(6900), twips::toPxY(3225));

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName("Frame2");
    Frame2->setGeometry(twips::toPx(120, 120, 6675, 2535));

    Picture1 = new QLabel(Frame2);
    Picture1->setObjectName("Picture1");
    Picture1->setGeometry(twips::toPx(120, 195, 1770, 1770));
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setPixmap(logoPixmap(maker.logo, Picture1->size()));
    Picture1->setAccessibleName(QStringLiteral("Logo"));

    struct LabelDesign {
        int index;
        double left, top, width, height;
        QString text;
    };
    const LabelDesign labels[] = {
        {0, 2175, 195, 3990, 480, maker.name},  {3, 2205, 795, 3615, 255, maker.street},
        {2, 2205, 1005, 2175, 255, maker.town}, {4, 2205, 1395, 3135, 255, maker.phone},
        {1, 2205, 1665, 3135, 255, maker.fax},
    };
    for (const LabelDesign& l : labels) {
        auto* label = new QLabel(l.text, Frame2);
        label->setObjectName(QString("Label1_%1").arg(l.index));
        label->setTextFormat(Qt::PlainText);
        label->setFont(verdana(9.75));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(l.index == 0);
        label->setGeometry(twips::toPx(l.left, l.top, l.width, l.height));
        m_labels[l.index] = label;
    }

    www = new LinkLabel(Frame2);
    www->setObjectName("www");
    www->setTextFormat(Qt::PlainText);
    www->setText(maker.web);
    www->setFont(verdana(9.75, true));
    www->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette pal = www->palette();
    // &H00FF0000&; where the desktop writes light on dark (high contrast) its own link colour.
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    pal.setColor(QPalette::WindowText, dark ? pal.color(QPalette::Link) : QColor(0, 0, 255));
    www->setPalette(pal);
    www->setGeometry(twips::toPx(135, 2055, 3915, 375));
    connect(www, &LinkLabel::clicked, this, [this] { OpenWebPage(m_maker); });
    connect(www, &LinkLabel::mouseMoved, this, &frmAbout::wwwMouseMove);

    Line1 = new LineControl(Frame2, 105, 7200, 2460, QColor(255, 255, 255), 3);
    Line1->setObjectName("Line1_0");

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setFont(verdana(8.25));
    cmdOK->setGeometry(twips::toPx(5565, 2760, 1260, 345));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);

    // The program's version, on the OK button's line.
    lblVersion = new QLabel(QStringLiteral("Version %1").arg(QStringLiteral(PICTAVON_VERSION)), this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setTextFormat(Qt::PlainText);
    lblVersion->setFont(verdana(8.25));
    lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblVersion->setGeometry(twips::toPx(135, 2760, 3915, 345));

    if (mainWindow) {
        winId(); // the native window exists from here on, for the transient parent
        if (mainWindow->isVisible())
            windowHandle()->setTransientParent(mainWindow->window()->windowHandle());
        mainWindow->window()->installEventFilter(this);
    }
    loadHandler(appTitle);
}

void frmAbout::loadHandler(const QString& appTitle)
{
    setWindowTitle(appTitle);
    CenterForm(this, m_mainWindow);
}

void frmAbout::wwwMouseMove()
{
    QFont font = www->font();
    font.setUnderline(!font.underline());
    www->setFont(font);
}

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // Esc presses the cancel button, as Enter presses the default button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // A box with a transient parent would not keep the program running once the
    // main window has closed; it only stays attached while the main window shows.
    if (m_mainWindow && watched == m_mainWindow->window() && windowHandle()) {
        if (event->type() == QEvent::Hide)
            windowHandle()->setTransientParent(nullptr);
        else if (event->type() == QEvent::Show)
            windowHandle()->setTransientParent(m_mainWindow->window()->windowHandle());
    }
    return QDialog::eventFilter(watched, event);
}
