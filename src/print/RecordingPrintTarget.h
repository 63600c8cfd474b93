// RecordingPrintTarget: keeps the pages it is given, with their twip positions,
// instead of drawing them; for tests and for checking pages without a device.
#pragma once

#include "print/PrintSurface.h"

#include <functional>

class RecordingPrintTarget : public PrintTarget
{
public:
    // A4 with a margin of 10 points all round, in twips.
    static constexpr double A4PrintableWidth = 210 / 25.4 * 1440 - 400;
    static constexpr double A4PrintableHeight = 297 / 25.4 * 1440 - 400;

    // Line height in twips for a font; by default 23 twips per point.
    std::function<double(const PrintFont&)> lineHeightFunction;
    // Text width in twips; by default 10 twips per point and character.
    std::function<double(const PrintFont&, const QString&)> textWidthFunction;
    // The printable area (twips).
    QSizeF printable{A4PrintableWidth, A4PrintableHeight};
    // The error the next outputs report (None: pages go out).
    PrintError failWith = PrintError::None;

    double lineHeight(const PrintFont& font) const override
    {
        return lineHeightFunction ? lineHeightFunction(font) : font.size * 23.0;
    }
    double textWidth(const PrintFont& font, const QString& text) const override
    {
        return textWidthFunction ? textWidthFunction(font, text) : font.size * 10.0 * double(text.size());
    }
    QSizeF printableSize() const override { return printable; }
    PrintError output(const std::vector<PrintOp>& page) override
    {
        if (failWith != PrintError::None)
            return failWith;
        pages.push_back(page);
        return PrintError::None;
    }

    std::vector<std::vector<PrintOp>> pages; // every page that went out, in order
};
