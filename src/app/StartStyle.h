// The program's widget style: the desktop's own, except that the command bar's
// overflow arrows are read as PNG without asking every image format plugin
// whether it reads PNG (Qt's style asks them all, which loads all ten and their
// libraries before the main window's first frame). They load with the first photo.
#pragma once

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>

#include <array>

class StartStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        const bool horizontal = which == SP_ToolBarHorizontalExtensionButton;
        if ((!horizontal && which != SP_ToolBarVerticalExtensionButton) || QGuiApplication::isRightToLeft())
            return QProxyStyle::standardIcon(which, option, widget);
        // Qt's own pictures for these arrows, by their known format.
        QIcon icon;
        static constexpr std::array<int, 3> HorizontalSizes{8, 16, 32}, VerticalSizes{5, 10, 20};
        for (const int size : horizontal ? HorizontalSizes : VerticalSizes) {
            QImageReader reader(
                QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-%1-%2.png")
                    .arg(QLatin1String(horizontal ? "h" : "v"))
                    .arg(size),
                "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon.isNull() ? QProxyStyle::standardIcon(which, option, widget) : icon;
    }
};
