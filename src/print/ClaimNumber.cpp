// Claim-number text composition.
#include "print/ClaimNumber.h"

QDate Today(const TodayFunction& today)
{
    return today ? today() : QDate::currentDate();
}

QString GetDateText(const QString& separator, const QDate& date)
{
    // The format string is not locale dependent: numbers only.
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    text.replace(QLatin1Char('.'), separator);
    return text;
}

QString composeClaimText(const QString& number, bool withDate, const QString& separator, const QDate& date)
{
    if (!withDate)
        return number;
    // One space keeps the number and the date apart on paper, unless the number
    // already ends in a space or in the date's separator (or there is no number).
    const bool apart = number.isEmpty() || number.endsWith(QLatin1Char(' ')) ||
                       (!separator.isEmpty() && number.endsWith(separator));
    return number + (apart ? QString() : QStringLiteral(" ")) + GetDateText(separator, date);
}

QString startupSNRText(const ClaimNumberSettings& claim, const QDate& date)
{
    return composeClaimText(claim.SNR, claim.bolDate, claim.Trennzeichen, date);
}
