// ClaimNumberSettings: the claim number printed at the top of the page, whether
// it is printed, whether today's date follows it, and the date's separator.
#pragma once

#include <QString>

struct ClaimNumberSettings {
    bool bolSNR = false;      // print the claim number ("bolSNR")
    QString SNR;              // the number as typed ("SNR")
    bool bolDate = false;     // the date follows the number ("bolDate")
    QString Trennzeichen;     // replaces every "." of the date ("Trennzeichen"); may be empty
    QString SNRText;          // the composed text that is printed; never stored

    bool operator==(const ClaimNumberSettings&) const = default;
};
