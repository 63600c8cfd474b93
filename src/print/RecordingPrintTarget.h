// RecordingPrintTarget: keeps the pages it is given, with their twip positions,
// instead of drawing them; for tests and for checking pages without a device.
#pragma once

#include "print/PrintSurface.h"

#include <functional>

class RecordingPrintTarget : public PrintTarget
{
public:
    // Line height in twips for a font; by default 23 twips per point.
    std::function<double(const PrintFont&)> lineHeightFunction;
    // The error the next outputs report (None: pages go out).
    PrintError failWith = PrintError::None;

    double lineHeight(const PrintFont& font) const override
    {
        return lineHeightFunction ? lineHeightFunction(font) : font.size * 23.0;
    }
    PrintError output(const std::vector<PrintOp>& page) override
    {
        if (failWith != PrintError::None)
            return failWith;
        pages.push_back(page);
        return PrintError::None;
    }

    std::vector<std::vector<PrintOp>> pages; // every page that went out, in order
};
